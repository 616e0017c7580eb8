// Control-code arithmetic and the device types the system's control codes use.
#pragma once

#include "win/types.h"

typedef DWORD DEVICE_TYPE;

// Packs the four fields into one DWORD: device type in bits 16-31, access in bits 14-15, function
// in bits 2-13 and method in bits 0-1. Each field is cast to DWORD before it is shifted.
#define CTL_CODE(DeviceType, Function, Method, Access)                           \
  ((static_cast<DWORD>(DeviceType) << 16) | (static_cast<DWORD>(Access) << 14) | \
   (static_cast<DWORD>(Function) << 2) | static_cast<DWORD>(Method))
// Reverses the type field by keeping the top 16 bits and shifting them down, so 0x4D004 gives 4.
#define DEVICE_TYPE_FROM_CTL_CODE(code) ((static_cast<DWORD>(code) & 0xffff0000u) >> 16)
// The method is the low two bits, so 0x4D004 gives 0, which is METHOD_BUFFERED.
#define METHOD_FROM_CTL_CODE(code) (static_cast<DWORD>(code) & 3u)

#define METHOD_BUFFERED 0
#define METHOD_IN_DIRECT 1
#define METHOD_OUT_DIRECT 2
#define METHOD_NEITHER 3

#define FILE_ANY_ACCESS 0
#define FILE_SPECIAL_ACCESS FILE_ANY_ACCESS
#define FILE_READ_ACCESS 0x0001
#define FILE_WRITE_ACCESS 0x0002

#define FILE_DEVICE_CONTROLLER 0x00000004
#define FILE_DEVICE_DISK 0x00000007
#define FILE_DEVICE_FILE_SYSTEM 0x00000009
#define FILE_DEVICE_MASS_STORAGE 0x0000002d
#define FILE_DEVICE_SCSI 0x0000001b
#define FILE_DEVICE_UNKNOWN 0x00000022
// USB shares the unknown type's value, so DEVICE_TYPE_FROM_CTL_CODE cannot tell their codes apart.
#define FILE_DEVICE_USB FILE_DEVICE_UNKNOWN

// Worked example: (4 << 16) | (3 << 14) | (0x401 << 2) | 0 = 0x40000 + 0xC000 + 0x1004 = 0x4D004.
static_assert(CTL_CODE(FILE_DEVICE_CONTROLLER, 0x0401, METHOD_BUFFERED,
                       FILE_READ_ACCESS | FILE_WRITE_ACCESS) == 0x4D004);
