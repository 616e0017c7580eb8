/*
 * Builds one debugger-output line per call from a level tag, the qualified function name, the line
 * number and the printf-style message. The narrow and wide forms differ only in character type.
 * Trace-level calls and null formats produce nothing. The wide form widens the tag and name
 * through the ANSI code page before joining them. The error-text helpers fill a static buffer from
 * the system's message table, or with a fallback text when the system has none.
 */
#include "bridge_log.h"

#include <cstdarg>
#include <cstring>

#include "format_text.h"

namespace {

// A message may hold kLineChars - 1 characters, 4095, as if a terminator took the last slot.
constexpr std::size_t kLineChars = 4096;

// Levels outside 1..4 get an empty tag; level 0 never reaches here.
const char* LevelTag(BYTE level) {
  switch (level) {
    case kLogDebug: return "[DEBUG]";
    case kLogWarning: return "[WARNING]";
    case kLogCritical: return "[CRITICAL]";
    case kLogFatal: return "[FATAL]";
    default: return "";
  }
}

// ASCII tags and names, widened through the ANSI code page.
std::wstring Widen(const std::string& text) {
  // Works in two passes: the first asks for the wide length, the second fills a string of that
  // length.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int count = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (count <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(count), L'\0');
  (void)MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), count);
  return wide;
}

template <typename Text>
void CutToLine(Text& message) {
  if (message.size() > kLineChars - 1) message.resize(kLineChars - 1);
}

}  // namespace

// Cuts at the first '(', keeps what follows the last blank and drops leading '*' or '&'. For
// example, "char *foo(int)" becomes "char *foo", then "*foo", then "foo". A text with neither
// character yields itself.
std::string qualified_function_name(const char* signature) {
  if (signature == nullptr) return {};
  std::string_view text(signature);
  const std::size_t open = text.find('(');
  if (open != std::string_view::npos) text = text.substr(0, open);
  const std::size_t space = text.rfind(' ');
  if (space != std::string_view::npos) text = text.substr(space + 1);
  while (!text.empty() && (text.front() == '*' || text.front() == '&')) text.remove_prefix(1);
  return std::string(text);
}

void bridge_log(BYTE level, const char* /*file*/, const char* function, int line,
                const char* format, ...) {
  if (level == kLogTrace || format == nullptr) return;
  std::string message;
  va_list args;
  va_start(args, format);
  // A negative length marks a format that could not be expanded.
  const int length = format_text_v(message, format, args);
  va_end(args);
  if (length < 0) message = format;  // an unusable format still leaves a trace of the call
  CutToLine(message);
  const std::string text = std::string(LevelTag(level)) + qualified_function_name(function) + "(" +
                           std::to_string(line) + ") " + message + "\n";
  OutputDebugStringA(text.c_str());
}

void bridge_log_w(BYTE level, const char* /*file*/, const char* function, int line,
                  const wchar_t* format, ...) {
  if (level == kLogTrace || format == nullptr) return;
  std::wstring message;
  va_list args;
  va_start(args, format);
  const int length = format_text_v(message, format, args);
  va_end(args);
  if (length < 0) message = format;
  CutToLine(message);
  const std::wstring text = Widen(LevelTag(level)) + Widen(qualified_function_name(function)) +
                            L"(" + std::to_wstring(line) + L") " + message + L"\n";
  OutputDebugStringW(text.c_str());
}

const wchar_t* format_error_w(DWORD code) {
  // FormatMessageW takes the buffer size in WCHARs; the fallback text is cut to 255 characters
  // plus the terminator.
  static WCHAR buffer[256];
  std::memset(buffer, 0, sizeof buffer);
  if (FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer,
                     static_cast<DWORD>(std::size(buffer)), nullptr) == 0) {
    const std::wstring failed =
        format_text(L"Format message failed.Error: %d", static_cast<int>(GetLastError()));
    const std::size_t count = std::min(failed.size(), std::size(buffer) - 1);
    std::wmemcpy(buffer, failed.data(), count);
    buffer[count] = L'\0';
  }
  return buffer;
}

const char* format_error(DWORD code) {
  static char buffer[256];
  // Cleared on every call so no tail of the previous text survives; the size here is in bytes.
  std::memset(buffer, 0, sizeof buffer);
  if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer,
                     static_cast<DWORD>(sizeof buffer), nullptr) == 0) {
    const std::string failed =
        format_text("Format message failed.Error: %d", static_cast<int>(GetLastError()));
    const std::size_t count = std::min(failed.size(), sizeof buffer - 1);
    std::memcpy(buffer, failed.data(), count);
    buffer[count] = '\0';
  }
  return buffer;
}
