// The bridge library's leveled debug log, sent to the debugger output, and the
// system-message texts of Windows errors used in its lines.
//
// Levels: 0 is never printed, 1 "[DEBUG]", 2 "[WARNING]", 3 "[CRITICAL]",
// 4 "[FATAL]", above 4 no tag. A line reads
//   [CRITICAL]SptiUsb_p::read_flash(136) Error: 0x2. (QKV_CMD = 0x92)
// (tag, qualified function name, line, one blank, message, newline).
#pragma once

#include <windows.h>

#include <string>

inline constexpr BYTE kLogTrace = 0;
inline constexpr BYTE kLogDebug = 1;
inline constexpr BYTE kLogWarning = 2;
inline constexpr BYTE kLogCritical = 3;
inline constexpr BYTE kLogFatal = 4;

// `function` is a qualified name ("SptiUsb_p::read_flash") or a compiler's
// pretty function signature, from which the qualified name is taken. The
// source file is accepted and not printed. Messages longer than the line
// buffer (4095 characters) are cut.
void bridge_log(BYTE level, const char* file, const char* function, int line, const char* format,
                ...);
void bridge_log_w(BYTE level, const char* file, const char* function, int line,
                  const wchar_t* format, ...);

// The qualified function name inside a pretty function signature:
// "int SptiUsb_p::read_flash(const dHandle&, ...)" -> "SptiUsb_p::read_flash".
[[nodiscard]] std::string qualified_function_name(const char* signature);

// The system's text for an error code (FormatMessage), in a static buffer
// valid until the next call; "Format message failed.Error: %d" when the
// system has no text.
[[nodiscard]] const wchar_t* format_error_w(DWORD code);
[[nodiscard]] const char* format_error(DWORD code);

#define BRIDGE_LOG(level, ...) \
  bridge_log((level), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define BRIDGE_LOG_W(level, ...) \
  bridge_log_w((level), __FILE__, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
