#include "PaddedImage.h"

#include <new>

#include "MPTestOperation.h"
#include "MessageText.h"
#include "OperationOwner.h"
#include "StepTextIds.h"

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

bool PaddedImage::Measure(MPTestOperation& operation, const CString& title, const CString& path) {
  path_ = path;
  if (operation.GetFileLen(path, &length_)) return true;
  operation.SetDeviceInfo(GetMessageText(kTextCheckFileFail), title.GetString(), path.GetString());
  return false;
}

bool PaddedImage::Load(MPTestOperation& operation, const CString& title) {
  if (Read(operation, path_, length_)) return true;
  RefuseData(operation, title);
  return false;
}

void PaddedImage::RefuseData(MPTestOperation& operation, const CString& title) const {
  operation.SetDeviceInfo(GetMessageText(kTextFileDataFail), title.GetString(), path_.GetString());
}

CString PackageFolder(const MPTestOperation& operation) {
  const OperationOwner* dialog = operation.Owner();
  return dialog == nullptr ? CString() : dialog->m_strFwPath;
}
