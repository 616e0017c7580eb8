// Firmware image files of the file downloads.
#include "command/FirmwareFile.h"

#include <afxstr.h>

#include "common/DeviceLog.h"

// A handle that Open obtained is closed here, even when a later check in Open failed;
// INVALID_HANDLE_VALUE means Open never got one.
FirmwareFile::~FirmwareFile() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool FirmwareFile::Open(const char* path, ULONGLONG offset, ULONGLONG span) {
  if (path == nullptr || path[0] == '\0') {
    QRX_LOG(L"\t FirmwareUpgrade - No firmware file specified.\n");
    return false;
  }
  // CString converts the 8-bit path to wide characters for CreateFileW.
  const CString widePath(path);
  // Read-only with FILE_SHARE_READ: other readers may share the image, but writers are refused
  // while it is open.
  handle_ = CreateFileW(widePath.GetString(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        0, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    QRX_LOG(L"\t FirmwareUpgrade - unable to open file \"%s\" for read.\n", widePath.GetString());
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_, &size)) {
    QRX_LOG(L"Get file size fail, getlasterror: %d!\n", GetLastError());
    return false;
  }
  // The file must hold everything the download sends, not only its start.
  const auto fileBytes = static_cast<ULONGLONG>(size.QuadPart);
  // Tested as span > fileBytes - offset, after offset < fileBytes, so nothing wraps. A 1000-byte
  // file with offset 200 passes span 800 and fails span 801; an empty file always fails.
  if (offset >= fileBytes || span > fileBytes - offset) {
    QRX_LOG(L"The request data extends the file\n");
    return false;
  }
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(handle_, position, nullptr, FILE_BEGIN)) {
    QRX_LOG(L"Set file pointer fail, getlasterror: %d\n", GetLastError());
    return false;
  }
  return true;
}

bool FirmwareFile::Read(void* destination, DWORD bytes) {
  DWORD read = 0;
  // A short read fails like a failed call, so a piece is never sent half-filled.
  if (!ReadFile(handle_, destination, bytes, &read, nullptr) || read != bytes) {
    QRX_LOG(L"Read firmware file fail, read %u of %u bytes, getlasterror: %d\n", read, bytes,
            GetLastError());
    return false;
  }
  return true;
}
