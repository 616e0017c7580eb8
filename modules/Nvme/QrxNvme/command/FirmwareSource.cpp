/*
 * Puts a memory image or an opened FirmwareFile behind one Read. Memory reads index by position; a
 * file read ignores position and depends on the pieces coming in order.
 */
#include "command/FirmwareSource.h"

#include <cstring>

FirmwareSource FirmwareSource::Memory(const void* image) {
  FirmwareSource source;
  source.image_ = static_cast<const BYTE*>(image);
  return source;
}

FirmwareSource FirmwareSource::File(FirmwareFile& file) {
  FirmwareSource source;
  source.file_ = &file;
  return source;
}

bool FirmwareSource::Read(BYTE* destination, DWORD bytes, ULONGLONG position) const {
  if (image_ != nullptr) {
    std::memcpy(destination, image_ + position, bytes);
    return true;
  }
  return file_ != nullptr && file_->Read(destination, bytes);
}
