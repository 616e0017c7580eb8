// What DriverOperation's installer and file side share: the image that fits
// the running Windows, the driver file's path and whether a file holds the
// image.
#pragma once

#include <afxstr.h>
#include <windows.h>

struct DriverImage {
  const BYTE* bytes;
  DWORD size;
  bool x64;
};

// The x64 image under WOW64, else the x86 image.
[[nodiscard]] DriverImage FittingDriverImage();
// <folder of the host program>\<name>.sys; false when the program's path
// does not fit the 500-character buffer or has no folder.
[[nodiscard]] bool DriverFilePath(const CString& name, CString& path);
// The file holds exactly the image.
[[nodiscard]] bool SysFileHoldsImage(const CString& path, const DriverImage& image);
