// The system block's leading words as the QC1200 and QC1600 controllers
// show them in registers from the block's base: geometry word at 0xC50
// (channels, CEs, -, planes from the low byte up), capacity at 0xC70, the
// NAND vendor word at 0xC78 and sixteen bank-mapping words from 0x790.
// The QC1300 line reads the same fields from the whole block in RAM.
#pragma once

#include <span>

#include <windows.h>

class DriveSession;
class MPTestOperation;
class QrxSSD;

struct SblkWords {
  DWORD vendor = 0;
  DWORD capacity = 0;
  DWORD geometry = 0;
  DWORD mapping[16] = {};
};

// A register a line reads after the leading words, in the same session.
struct SblkExtraRead {
  DWORD address;
  DWORD* value;
};

// The open of a system-block read, which belongs to no step: false, with
// text 31 under "Get flash Vendor Num!", when `session` could not open.
[[nodiscard]] bool SblkSessionOpened(MPTestOperation& op, const DriveSession& session);

// Logs the step's start under `where`, opens the drive (SblkSessionOpened),
// reads vendor, capacity, geometry, the mapping words, then `extra` in that
// order, stopping at the first read that fails, and closes the drive.
[[nodiscard]] bool ReadSblkWords(MPTestOperation& op, const wchar_t* where, DWORD base,
                                 SblkWords* words, std::span<const SblkExtraRead> extra = {});

// The words into the operation's system-block fields (channels, CEs,
// planes, capacity, vendor, bank mapping), each logged under `where`.
void TakeSblkWords(MPTestOperation& operation, const wchar_t* where, const SblkWords& words);
