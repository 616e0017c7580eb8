// Where each controller family's loaders take what the host sends them and
// leave what it reads back: one record per family, applied as a whole to an
// operation (MPTestOperation::UseAddresses). A 0 is an address the family's
// steps never use.
#pragma once

#include <windows.h>

// The operation's address members, in their order.
struct ControllerAddresses {
  DWORD llfParam;
  DWORD config;
  DWORD banka1;
  DWORD fcTable;
  DWORD bankImage;
  DWORD llfRespState;
  DWORD flashId;
  DWORD failInfoCount;
  DWORD failInfo;
  DWORD spiStaging;
  DWORD dlSpiLoader;
};

// The QC1200 line keeps its loaders' tables in SRAM when the drive is
// DRAM-less, else in DRAM. The QC1600's record serves the QC1800 too.
// clang-format off
//                                                    llfParam    config      banka1      fcTable     bankImage   llfRespState flashId     failInfoCount failInfo  spiStaging  dlSpiLoader
inline constexpr ControllerAddresses kQc1100Addresses         = {0,          0x8021F000, 0x80100000, 0,          0x00100000, 0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860, 0,          0};
inline constexpr ControllerAddresses kQc1200DramLessAddresses = {0,          0x8810C000, 0x80100000, 0x88102040, 0x88002040, 0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860, 0xA8000000, 0x80100000};
inline constexpr ControllerAddresses kQc1200DramAddresses     = {0,          0x8021F000, 0x80100000, 0x8011E000, 0x00100000, 0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860, 0xA8000000, 0x80100000};
inline constexpr ControllerAddresses kQc1300Addresses         = {0,          0xAFF06000, 0x80100000, 0x8011E000, 0xC0002040, 0xAFF00410, 0xAFF00420, 0xAFF0041C, 0xAFF00420, 0xC0000000, 0x80100000};
inline constexpr ControllerAddresses kQc1400Addresses         = {0,          0x8021F000, 0x80100000, 0x8011E000, 0xD0000000, 0xAFF00410, 0xAFF00420, 0xAFF0041C, 0xAFF00420, 0xC0000000, 0x80100000};
inline constexpr ControllerAddresses kQc1500Addresses         = {0xA0122040, 0xAC003520, 0x80100000, 0xAC000000, 0xACFD4000, 0xAC00D550, 0xAC00D560, 0xAC00D55C, 0xAC00D560, 0xAD000000, 0x80100000};
inline constexpr ControllerAddresses kQc1600Addresses         = {0xC000ED00, 0xC000FDA0, 0x80100000, 0xC000C800, 0xCFFF0000, 0xC0006810, 0xC0006820, 0xC000681C, 0xC0006820, 0xD0000000, 0x80100000};
inline constexpr ControllerAddresses kQc1700Addresses         = {0xA00E0600, 0xA10035A0, 0x80200000, 0xA1000000, 0xA2000000, 0xA103C010, 0xA103C020, 0xA103C01C, 0xA103C020, 0xA2000000, 0x80100000};
// clang-format on

// Where a banka1 of two sections puts its second (QC1500 and QC1600 on):
// the first goes to the banka1 address.
inline constexpr DWORD kBanka1SecondSectionAddress = 0x80220000;

// Where the SATA lines keep the system block's copy in controller memory.
inline constexpr DWORD kQc1300SblkAddress = 0xAFF05000;  // QC1300 and QC1400
inline constexpr DWORD kQc1600SblkAddress = 0xA0245000;  // QC1600 and QC1800
