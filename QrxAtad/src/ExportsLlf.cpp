// The LLF steps: vendor controls that start the controller's LLF jobs, and
// the reads of the LLF response and SSD information records.
#include "CallTrace.h"
#include "QrxAtad.h"
#include "SlotCommands.h"

using namespace qrxatad;

namespace {

// Sub-command values overlap across kinds: 0x40 and 0x41 are each used once as a control and once
// as a read. The vendor command passed to Vendor tells them apart.
constexpr BYTE kSubFwUpdate = 0x40;
constexpr BYTE kSubOdbt = 0x41;
constexpr BYTE kSubEraseNand = 0x42;
constexpr BYTE kSubExecute = 0x44;
constexpr BYTE kSubCalibrate = 0x45;
constexpr BYTE kSubAll = 0x46;
constexpr BYTE kSubInit = 0x47;
constexpr BYTE kSubReadId = 0x50;
constexpr BYTE kSubSsdInfo = 0x40;
constexpr BYTE kSubResponse = 0x41;

// A step's two parameter bytes travel in the parameter word, low byte first.
int Step(int slot, BYTE subCommand, BYTE p0 = 0, BYTE p1 = 0, DWORD address = 0) {
  return VendorControl(slot, subCommand, static_cast<WORD>(p0 | p1 << 8), address) ? 1 : 0;
}

}  // namespace

int QaLLFInit(BYTE p0, BYTE p1, int slot) {
  return Traced("QaLLFInit", Step(slot, kSubInit, p0, p1), p0, p1, slot);
}

int QaLLFReadId(BYTE p0, BYTE p1, int slot) {
  return Traced("QaLLFReadId", Step(slot, kSubReadId, p0, p1), p0, p1, slot);
}

int QaLLFEraseNand(BYTE p0, int slot) {
  return Traced("QaLLFEraseNand", Step(slot, kSubEraseNand, p0), p0, slot);
}

int QaLLFODBT(BYTE p0, int slot) { return Traced("QaLLFODBT", Step(slot, kSubOdbt, p0), p0, slot); }

int QaLLFCalibrate(BYTE p0, BYTE p1, int slot) {
  return Traced("QaLLFCalibrate", Step(slot, kSubCalibrate, p0, p1), p0, p1, slot);
}

int QaLLFExecute(BYTE p0, BYTE p1, DWORD p2, int slot) {
  // Only Execute passes a 32-bit value, and it travels in the address argument.
  return Traced("QaLLFExecute", Step(slot, kSubExecute, p0, p1, p2), p0, p1, p2, slot);
}

// The All and firmware-update steps send zero parameters and a zero address.
int QaLLFAll(int slot) { return Traced("QaLLFAll", Step(slot, kSubAll), slot); }

int QaLLFFWUpdate(int slot) { return Traced("QaLLFFWUpdate", Step(slot, kSubFwUpdate), slot); }

int QaLLFResponse(WORD length, void* buffer, int slot) {
  // The response read sends no parameter and moves length bytes; VendorRead refuses a zero length
  // or a null buffer.
  const bool read = VendorRead(slot, Vendor(kVendorRead, kSubResponse), buffer, length);
  return Traced("QaLLFResponse", read ? 1 : 0, length, Bytes{buffer, length}, slot);
}

int QaLLFSSDInfo(WORD param, WORD length, void* buffer, int slot) {
  // param goes in the position where other vendor reads put their count, while the transfer size
  // comes from length alone.
  const bool read = VendorRead(slot, Vendor(kVendorRead, kSubSsdInfo, param), buffer, length);
  return Traced("QaLLFSSDInfo", read ? 1 : 0, param, length, Bytes{buffer, length}, slot);
}
