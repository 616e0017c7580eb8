// The update record that the whole-system flow of the QC1200 line leaves in
// controller memory: 1024 bytes, the registry texts of the pending update in
// fixed fields, each cut to its field.
#pragma once

#include <afxstr.h>

#include <windef.h>

#include "KeptWork.h"

inline constexpr int kUpdateRecordBytes = 1024;
// The record's block in the NOR, as the SPI code (EA mode) and the ROM code
// map it; the block below it is the lower of the SPI steps' two record
// blocks.
inline constexpr DWORD kRecordAddressEa = 0xA003FA00;
inline constexpr DWORD kRecordAddressRom = 0xBFC7FA00;
inline constexpr DWORD kRecordLowerAddressRom = 0xBFC7F600;

// The record's texts are the LLF recovery texts the registry keeps.
using UpdateRecordTexts = KeptRecoveryTexts;

// Zeroes `record` and fills it: the ANSI texts without terminator at 0
// (serial number), 64 (driver), 128 (version of the file), 192 (version on
// the drive), 256 (NAND type), each at most 64 bytes, and 320 (configuration,
// at most 128 bytes); the package path in UTF-16LE at 512, at most 256
// characters.
void BuildUpdateRecord(const UpdateRecordTexts& texts, BYTE (&record)[kUpdateRecordBytes]);

// The texts of a record read back: each field up to its first zero byte or
// its whole width, trailing blanks removed; the package path up to its first
// zero character within its 256.
[[nodiscard]] UpdateRecordTexts ParseUpdateRecord(const BYTE (&record)[kUpdateRecordBytes]);
