// The system message table: the English texts of the error codes the system
// and the simulated devices report.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "win/base.h"
#include "win/message.h"
#include "winerror.h"

namespace {

// Pairs an error code with its message text; the texts are static wide literals, so the pointers
// handed out stay valid for the whole run.
struct SystemMessage {
  DWORD code;
  const wchar_t* text;
};

// Each text ends with \r\n, which is copied out and counted in the length FormatMessageW returns;
// order is free because the lookup scans every entry.
constexpr std::array kSystemMessages = {
    SystemMessage{ERROR_SUCCESS, L"The operation completed successfully.\r\n"},
    SystemMessage{ERROR_INVALID_FUNCTION, L"Incorrect function.\r\n"},
    SystemMessage{ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
    SystemMessage{ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified.\r\n"},
    SystemMessage{ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
    SystemMessage{ERROR_INVALID_HANDLE, L"The handle is invalid.\r\n"},
    SystemMessage{ERROR_NOT_ENOUGH_MEMORY,
                  L"Not enough memory resources are available to process this command.\r\n"},
    SystemMessage{ERROR_INVALID_DATA, L"The data is invalid.\r\n"},
    SystemMessage{ERROR_NOT_READY, L"The device is not ready.\r\n"},
    SystemMessage{ERROR_CRC, L"Data error (cyclic redundancy check).\r\n"},
    SystemMessage{ERROR_BAD_LENGTH,
                  L"The program issued a command but the command length is incorrect.\r\n"},
    SystemMessage{ERROR_GEN_FAILURE, L"A device attached to the system is not functioning.\r\n"},
    SystemMessage{
        ERROR_SHARING_VIOLATION,
        L"The process cannot access the file because it is being used by another process.\r\n"},
    SystemMessage{ERROR_NOT_SUPPORTED, L"The request is not supported.\r\n"},
    SystemMessage{ERROR_INVALID_PARAMETER, L"The parameter is incorrect.\r\n"},
    SystemMessage{ERROR_SEM_TIMEOUT, L"The semaphore timeout period has expired.\r\n"},
    SystemMessage{ERROR_INSUFFICIENT_BUFFER,
                  L"The data area passed to a system call is too small.\r\n"},
    SystemMessage{ERROR_BUSY, L"The requested resource is in use.\r\n"},
    SystemMessage{ERROR_MORE_DATA, L"More data is available.\r\n"},
    SystemMessage{ERROR_IO_DEVICE,
                  L"The request could not be performed because of an I/O device error.\r\n"},
    SystemMessage{ERROR_DEVICE_NOT_CONNECTED, L"The device is not connected.\r\n"},
    SystemMessage{ERROR_NOT_FOUND, L"Element not found.\r\n"},
    SystemMessage{ERROR_REVISION_MISMATCH, L"Indicates two revision levels are incompatible.\r\n"},
};

// Linear search by code; null when the code has no entry, which FormatMessageW reports as
// ERROR_MR_MID_NOT_FOUND.
const wchar_t* FindSystemMessage(DWORD code) {
  const auto* found = std::find_if(kSystemMessages.begin(), kSystemMessages.end(),
                                   [code](const SystemMessage& m) { return m.code == code; });
  return found == kSystemMessages.end() ? nullptr : found->text;
}

}  // namespace

// Only FORMAT_MESSAGE_FROM_SYSTEM into a caller buffer is handled; source, language and arguments
// go unused, so the text is copied as it stands. size counts wide characters including the
// terminator, and the return excludes it: "Incorrect function.\r\n" returns 21 and needs size 22.
// Every failure returns 0 with the reason in the last error.
DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/,
                     LPWSTR buffer, DWORD size, va_list* /*arguments*/) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0 ||
      buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const wchar_t* text = FindSystemMessage(messageId);
  if (text == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  const std::wstring_view view(text);
  // The +1 is the terminator; a buffer one character short fails as a whole rather than receiving
  // a cut text.
  if (view.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(view.begin(), view.end(), buffer);
  buffer[view.size()] = L'\0';
  return static_cast<DWORD>(view.size());
}

// Builds the wide text in a 512-character stack buffer, converts it with WideToAnsi, then checks
// size against the converted byte count, so the copy is all or nothing as in the wide version.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments) {
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WCHAR wide[512];
  if (FormatMessageW(flags, source, messageId, languageId, wide,
                     static_cast<DWORD>(std::size(wide)), arguments) == 0) {
    // The wide call has already set the last error.
    return 0;
  }
  const std::string narrow = platform::WideToAnsi(wide);
  if (narrow.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(narrow.begin(), narrow.end(), buffer);
  buffer[narrow.size()] = '\0';
  return static_cast<DWORD>(narrow.size());
}
