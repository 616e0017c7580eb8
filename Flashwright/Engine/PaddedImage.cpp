/*
 * Sizes and loads the image files the downloads send. Find stores the path and uses RoundUpWithin
 * to get the padded length, and Read then allocates a buffer of that size and fills it. Measure
 * and Load wrap those two steps and turn each failure into a device message that carries the
 * step's title. Find must run before Read, because Read uses the path and lengths that Find
 * stored.
 */
#include "PaddedImage.h"

#include <new>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "MessageText.h"
#include "OperationOwner.h"
#include "StepTextIds.h"

bool RoundUpWithin(UINT64 length, DWORD unit, UINT64 capacity, DWORD* rounded) {
  // Checked before the round-up, so that it cannot wrap: a length within a
  // DWORD leaves room for the unit in 64 bits.
  const UINT64 limit = capacity < kDwordRange ? capacity : kDwordRange - 1;
  // A unit of 0 is refused here before it can be used as a divisor.
  if (unit == 0 || length > limit) return false;
  const UINT64 bytes = (length + unit - 1) / unit * unit;
  if (bytes > limit) return false;
  *rounded = static_cast<DWORD>(bytes);
  return true;
}

PaddedImage::Size PaddedImage::Find(MPTestOperation& operation, const CString& path,
                                    UINT64 capacity) {
  path_ = path;
  UINT64 length = 0;
  if (!operation.GetFileLen(path, &length)) return Size::Missing;
  if (!RoundUpWithin(length, kImageUnitBytes, capacity, &padded_)) {
    DebugPrint(L"%s -> [DUT %d] %s: %I64u bytes, more than the %I64u its target takes\n",
               L"PaddedImage::Find", operation.m_nDut, path.GetString(), length, capacity);
    return Size::TooLarge;
  }
  // The length cannot exceed padded_, which is at most limit, so this cast keeps the whole value.
  length_ = static_cast<DWORD>(length);
  return Size::Fits;
}

bool PaddedImage::Read(MPTestOperation& operation) {
  // One byte at least, so that an empty file still has a buffer.
  data_.reset(new (std::nothrow) BYTE[padded_ == 0 ? 1 : padded_]());
  if (!data_) return false;
  return operation.ReadFileToBuffer(path_, data_.get(), length_) != 0;
}

bool PaddedImage::Measure(MPTestOperation& operation, const CString& title, const CString& path,
                          UINT64 capacity) {
  switch (Find(operation, path, capacity)) {
    case Size::Fits: return true;
    case Size::TooLarge: RefuseData(operation, title); return false;
    case Size::Missing: break;
  }
  // Only a Missing file reaches here, and its message names the path alongside the title.
  operation.SetDeviceInfo(GetMessageText(kTextCheckFileFail), title.GetString(), path.GetString());
  return false;
}

bool PaddedImage::Load(MPTestOperation& operation, const CString& title) {
  if (Read(operation)) return true;
  RefuseData(operation, title);
  return false;
}

void PaddedImage::RefuseData(MPTestOperation& operation, const CString& title) const {
  operation.SetDeviceInfo(GetMessageText(kTextFileDataFail), title.GetString(), path_.GetString());
}

CString PackageFolder(const MPTestOperation& operation) {
  const OperationOwner* dialog = operation.Owner();
  // An operation without an owner yields an empty folder rather than a dereference.
  return dialog == nullptr ? CString() : dialog->m_strFwPath;
}
