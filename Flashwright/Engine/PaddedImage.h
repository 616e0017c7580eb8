// An image file as the downloads send it: read whole into a zero-filled
// buffer of its length rounded up to 512 bytes, so that every piece of the
// buffer is a whole block. Read straight into that buffer: one copy.
#pragma once

#include <afxstr.h>

#include <memory>

#include <windows.h>

class MPTestOperation;

inline constexpr DWORD kImageUnitBytes = 512;
// All a DWORD counts: no image, buffer or transfer length reaches it.
inline constexpr UINT64 kDwordRange = 0x100000000;

// The one rule for the size of a file read into memory: its `length`
// rounded up to whole `unit`s into *rounded when that fits `capacity` bytes
// (the window, buffer or count the file goes into; never more than a
// DWORD); false otherwise, *rounded unchanged.
[[nodiscard]] bool RoundUpWithin(UINT64 length, DWORD unit, UINT64 capacity, DWORD* rounded);

class PaddedImage {
 public:
  enum class Size { Missing, TooLarge, Fits };
  // Finds the length of the file at `path` and whether, padded, it fits
  // `capacity` bytes.
  [[nodiscard]] Size Find(MPTestOperation& operation, const CString& path,
                          UINT64 capacity = kDwordRange);
  // Reads the file found; false when the buffer cannot be had or the read
  // fails.
  [[nodiscard]] bool Read(MPTestOperation& operation);

  // A step's image in the step's order: its length found first (else text
  // 38 with the path; a file beyond `capacity` text 39, before any buffer
  // or command), then, once the drive is open, the file read (else text
  // 39). Each text carries the step's title.
  [[nodiscard]] bool Measure(MPTestOperation& operation, const CString& title, const CString& path,
                             UINT64 capacity = kDwordRange);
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
