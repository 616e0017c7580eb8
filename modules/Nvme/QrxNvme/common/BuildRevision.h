// Which deliverable this translation unit is compiled for. The device library
// and the program share DeviceOperation, DiskOperation and CIniFile; the build
// defines QRX_PROGRAM_REVISION=1 for the program's copy.
#pragma once

#ifndef QRX_PROGRAM_REVISION
#define QRX_PROGRAM_REVISION 0
#endif

inline constexpr bool kProgramRevision = QRX_PROGRAM_REVISION != 0;
