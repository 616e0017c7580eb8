// The drive operations the exports share, on an open slot: an ATA command,
// a vendor command, and a SCSI CDB, each false when the slot is not open or
// the drive refused.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

#include "AtaLink.h"

namespace qrxatad {

// The largest count or length that the ATA registers carry.
inline constexpr DWORD kMaxRegisterCount = 0xFFFF;
inline constexpr DWORD kBlockBytes = 512;

[[nodiscard]] bool AtaOnSlot(int slot, const AtaCommand& command, void* data, DWORD length);
[[nodiscard]] bool ScsiOnSlot(int slot, std::span<const BYTE> cdb, DataPhase phase, void* data,
                              DWORD length);
// A vendor read or write of `length` bytes; the transfer is padded to whole
// dwords, and only `length` bytes reach or leave the caller's buffer.
[[nodiscard]] bool VendorRead(int slot, AtaCommand command, void* buffer, DWORD length);
[[nodiscard]] bool VendorWrite(int slot, AtaCommand command, const void* buffer, DWORD length);
// A vendor control without data.
[[nodiscard]] bool VendorControl(int slot, BYTE subCommand, WORD parameter = 0,
                                 std::uint64_t address = 0);
// A vendor control whose result word comes back in a data-in dword.
[[nodiscard]] bool VendorControlResult(int slot, BYTE subCommand, DWORD* result);

}  // namespace qrxatad
