#include "PaddedImage.h"

#include <new>

#include "MPTestOperation.h"
#include "OperationOwner.h"

DWORD PaddedLength(DWORD length) {
  if (length > 0xFFFFFFFFu - (kImageUnitBytes - 1)) return 0;
  return (length + kImageUnitBytes - 1) / kImageUnitBytes * kImageUnitBytes;
}

bool PaddedImage::Read(MPTestOperation& operation, const CString& path, DWORD length) {
  const DWORD padded = PaddedLength(length);
  if (padded < length) return false;
  // One byte at least, so that an empty file still has a buffer.
  data_.reset(new (std::nothrow) BYTE[padded == 0 ? 1 : padded]());
  if (!data_) return false;
  length_ = length;
  padded_ = padded;
  return operation.ReadFileToBuffer(path, data_.get(), length) != 0;
}

CString PackageFolder(const MPTestOperation& operation) {
  const OperationOwner* dialog = operation.Owner();
  return dialog == nullptr ? CString() : dialog->m_strFwPath;
}
