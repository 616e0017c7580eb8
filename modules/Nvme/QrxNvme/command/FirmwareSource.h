// Where a firmware download takes its image from: the caller's memory or a
// file, read piece by piece straight into the request that carries it.
#pragma once

#include <windows.h>

#include "command/FirmwareFile.h"

class FirmwareSource {
 public:
  // The image in memory; `position` 0 is the download's first byte.
  [[nodiscard]] static FirmwareSource Memory(const void* image);
  // The image in an opened, checked file positioned at the download's first byte.
  [[nodiscard]] static FirmwareSource File(FirmwareFile& file);

  // Whether there is an image at all.
  [[nodiscard]] bool valid() const { return image_ != nullptr || file_ != nullptr; }
  // Puts the next `bytes` bytes (at `position` of the download) at `destination`.
  [[nodiscard]] bool Read(BYTE* destination, DWORD bytes, ULONGLONG position) const;

 private:
  const BYTE* image_ = nullptr;
  FirmwareFile* file_ = nullptr;
};
