/*
 * Runs ATA commands and SCSI CDBs on the handle a drive slot holds, and fails without any call
 * when the slot is empty. The vendor read and write wrappers set the data direction. They round a
 * ragged byte count up to whole dwords through a zeroed scratch buffer and move only the requested
 * bytes to or from the caller. Controls send no data, and the result form reads back one
 * little-endian dword.
 */
#include "SlotCommands.h"

#include <cstring>
#include <vector>

#include "DeviceSlots.h"

namespace qrxatad {
namespace {

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
DWORD PaddedToDwords(DWORD length) { return (length + 3) & ~3u; }

}  // namespace

bool AtaOnSlot(int slot, const AtaCommand& command, void* data, DWORD length) {
  // The handle is read under the table lock and then sent without it.
  const HANDLE handle = SlotHandle(slot);
  return handle != INVALID_HANDLE_VALUE && SendAta(handle, command, data, length);
}

bool ScsiOnSlot(int slot, std::span<const BYTE> cdb, DataPhase phase, void* data, DWORD length) {
  const HANDLE handle = SlotHandle(slot);
  return handle != INVALID_HANDLE_VALUE && SendScsi(handle, cdb, phase, data, length);
}

bool VendorRead(int slot, AtaCommand command, void* buffer, DWORD length) {
  if (buffer == nullptr || length == 0) return false;
  command.phase = DataPhase::In;
  if (length % 4 == 0) return AtaOnSlot(slot, command, buffer, length);
  std::vector<BYTE> padded(PaddedToDwords(length), 0);
  if (!AtaOnSlot(slot, command, padded.data(), static_cast<DWORD>(padded.size()))) return false;
  // Only the caller's length is copied back, and the pad bytes are dropped.
  std::memcpy(buffer, padded.data(), length);
  return true;
}

bool VendorWrite(int slot, AtaCommand command, const void* buffer, DWORD length) {
  if (buffer == nullptr || length == 0) return false;
  command.phase = DataPhase::Out;
  // Whole dwords go as they are; only a ragged tail needs a padded copy.
  if (length % 4 == 0) return AtaOnSlot(slot, command, const_cast<void*>(buffer), length);
  std::vector<BYTE> padded(PaddedToDwords(length), 0);
  std::memcpy(padded.data(), buffer, length);
  return AtaOnSlot(slot, command, padded.data(), static_cast<DWORD>(padded.size()));
}

bool VendorControl(int slot, BYTE subCommand, WORD parameter, std::uint64_t address) {
  return AtaOnSlot(slot, Vendor(kVendorControl, subCommand, parameter, address), nullptr, 0);
}

bool VendorControlResult(int slot, BYTE subCommand, DWORD* result) {
  if (result == nullptr) return false;
  AtaCommand command = Vendor(kVendorControl, subCommand);
  command.phase = DataPhase::In;
  BYTE reply[4] = {};
  if (!AtaOnSlot(slot, command, reply, sizeof reply)) return false;
  *result = static_cast<DWORD>(reply[0] | reply[1] << 8 | reply[2] << 16 | reply[3] << 24);
  return true;
}

}  // namespace qrxatad
