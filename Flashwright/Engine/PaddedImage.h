// An image file as the downloads send it: read whole into a zero-filled
// buffer of its length rounded up to 512 bytes, so that every piece of the
// buffer is a whole block. Read straight into that buffer: one copy.
#pragma once

#include <afxstr.h>

#include <memory>

#include <windows.h>

class MPTestOperation;

inline constexpr DWORD kImageUnitBytes = 512;

// The length rounded up to 512 bytes; 0 for a length whose rounding would
// not fit a DWORD.
[[nodiscard]] DWORD PaddedLength(DWORD length);

class PaddedImage {
 public:
  // Reads the `length` bytes of the file at `path` (the length its caller
  // found); false when the buffer cannot be had or the read fails.
  [[nodiscard]] bool Read(MPTestOperation& operation, const CString& path, DWORD length);

  // A step's image in the step's order: its length found first (else text
  // 38 with the path), then, once the drive is open, the file read (else
  // text 39). Each text carries the step's title.
  [[nodiscard]] bool Measure(MPTestOperation& operation, const CString& title, const CString& path);
  [[nodiscard]] bool Load(MPTestOperation& operation, const CString& title);
  // Text 39 for the measured file: its data cannot go to the drive.
  void RefuseData(MPTestOperation& operation, const CString& title) const;
  [[nodiscard]] BYTE* Data() { return data_.get(); }
  [[nodiscard]] const BYTE* Data() const { return data_.get(); }
  [[nodiscard]] DWORD Length() const { return length_; }  // the file's own
  [[nodiscard]] DWORD Padded() const { return padded_; }

 private:
  std::unique_ptr<BYTE[]> data_;
  CString path_;
  DWORD length_ = 0;
  DWORD padded_ = 0;
};

// The dialog's package folder of the selected drive (ending in a
// backslash), where the downloads find their images; empty for an object
// without an owner.
[[nodiscard]] CString PackageFolder(const MPTestOperation& operation);
