// A firmware image file that a download reads piece by piece: opened for
// reading, checked to hold every byte the download will send, positioned at
// the download's first byte. Closed when the object goes.
#pragma once

#include <windows.h>

class FirmwareFile {
 public:
  FirmwareFile() = default;
  ~FirmwareFile();
  FirmwareFile(const FirmwareFile&) = delete;
  FirmwareFile& operator=(const FirmwareFile&) = delete;

  // Opens the 8-bit path and checks that bytes [offset, offset + span) lie
  // inside the file; logs the reason and answers false otherwise.
  [[nodiscard]] bool Open(const char* path, ULONGLONG offset, ULONGLONG span);
  // Reads exactly `bytes` at the current position; a short read fails.
  [[nodiscard]] bool Read(void* destination, DWORD bytes);

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};
