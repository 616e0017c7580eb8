// The proxy driver's two images, which the library carries as data
// (QrxProxy/QrxPpx builds them) and DriverOperation writes out.
#pragma once

#include <windef.h>

extern const BYTE kQrxPpxImageX64[];
extern const DWORD kQrxPpxImageX64Size;
extern const BYTE kQrxPpxImageX86[];
extern const DWORD kQrxPpxImageX86Size;
