/*
 * Sends ATA commands as ATA PASS-THROUGH(16) CDBs, and plain SCSI CDBs, through one direct
 * pass-through request on a disk handle. SendAta checks that the data phase and the length agree,
 * builds the CDB with BuildAtaCdb and hands it to SendScsi. SendScsi fills the record, points it
 * at the sense area behind it, and counts only a GOOD status as success.
 */
#include "AtaLink.h"

#include <ntddscsi.h>

#include <algorithm>
#include <cstddef>

namespace qrxatad {
namespace {

constexpr BYTE kAtaPassThrough16 = 0x85;
constexpr BYTE kProtocolNonData = 3;
constexpr BYTE kProtocolPioIn = 4;
constexpr BYTE kProtocolPioOut = 5;
constexpr BYTE kProtocolDma = 6;
constexpr DWORD kTimeOutSeconds = 60;
constexpr BYTE kSenseBytes = 32;

// The record and its sense area, sent as one buffer.
struct PassThroughWithSense {
  SCSI_PASS_THROUGH_DIRECT record;
  BYTE sense[kSenseBytes];
};

BYTE DirectionOf(DataPhase phase) {
  switch (phase) {
    case DataPhase::In: return SCSI_IOCTL_DATA_IN;
    case DataPhase::Out: return SCSI_IOCTL_DATA_OUT;
    case DataPhase::None: break;
  }
  return SCSI_IOCTL_DATA_UNSPECIFIED;
}

}  // namespace

void BuildAtaCdb(const AtaCommand& command, BYTE (&cdb)[16]) {
  // Zeroing first leaves every byte not set below at 0, the control byte included.
  std::fill(std::begin(cdb), std::end(cdb), BYTE{0});
  BYTE protocol = kProtocolNonData;
  if (command.phase != DataPhase::None)
    protocol = command.dma ? kProtocolDma
                           : (command.phase == DataPhase::In ? kProtocolPioIn : kProtocolPioOut);
  cdb[0] = kAtaPassThrough16;
  // The protocol sits in bits 4..1 and the extend bit is set, so PIO data-in gives 4<<1|1 = 09h,
  // DMA 0Dh and non-data 07h.
  cdb[1] = static_cast<BYTE>(protocol << 1 | 0x01);  // 48-bit registers
  if (command.phase != DataPhase::None) {
    // Length in the sector count, counted in blocks; T_DIR for data-in.
    cdb[2] = static_cast<BYTE>((command.phase == DataPhase::In ? 0x08 : 0x00) | 0x04 | 0x02);
  }
  cdb[3] = static_cast<BYTE>(command.features >> 8);
  cdb[4] = static_cast<BYTE>(command.features);
  cdb[5] = static_cast<BYTE>(command.count >> 8);
  cdb[6] = static_cast<BYTE>(command.count);
  // Each register's extended (high) byte comes before its low byte: LBA 12345678h gives bytes
  // 7..12 as 12h, 78h, 00h, 56h, 00h, 34h.
  cdb[7] = static_cast<BYTE>(command.lba >> 24);
  cdb[8] = static_cast<BYTE>(command.lba);
  cdb[9] = static_cast<BYTE>(command.lba >> 32);
  cdb[10] = static_cast<BYTE>(command.lba >> 8);
  cdb[11] = static_cast<BYTE>(command.lba >> 40);
  cdb[12] = static_cast<BYTE>(command.lba >> 16);
  cdb[13] = 0x40;  // LBA mode
  cdb[14] = command.command;
}

bool SendScsi(HANDLE device, std::span<const BYTE> cdb, DataPhase phase, void* data, DWORD length) {
  // The record's Cdb array holds at most 16 bytes.
  if (device == INVALID_HANDLE_VALUE || device == nullptr || cdb.empty() || cdb.size() > 16)
    return false;
  // A buffer and a length must come together; either one without the other is refused.
  if ((length != 0) != (data != nullptr)) return false;
  PassThroughWithSense request{};
  request.record.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  request.record.CdbLength = static_cast<BYTE>(cdb.size());
  request.record.SenseInfoLength = kSenseBytes;
  // With no data the direction is unspecified, whatever the phase says.
  request.record.DataIn = length == 0 ? SCSI_IOCTL_DATA_UNSPECIFIED : DirectionOf(phase);
  request.record.DataTransferLength = length;
  request.record.TimeOutValue = kTimeOutSeconds;
  request.record.DataBuffer = data;
  // The sense bytes follow the record in the same buffer, so the offset counts from the record's
  // start. The buffer is both input and output, so the status comes back into it.
  request.record.SenseInfoOffset = offsetof(PassThroughWithSense, sense);
  std::copy(cdb.begin(), cdb.end(), request.record.Cdb);
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &request, sizeof(request), &request,
                       sizeof(request), &returned, nullptr))
    return false;
  // Sense data is gathered but not examined; any nonzero SCSI status is a failure.
  return request.record.ScsiStatus == 0;
}

bool SendAta(HANDLE device, const AtaCommand& command, void* data, DWORD length) {
  // A data phase needs a nonzero length and no phase needs zero; this is checked before any CDB is
  // built. COUNT carries the transfer in blocks, while `length` only sizes the buffer given to
  // Windows.
  if ((command.phase == DataPhase::None) != (length == 0)) return false;
  BYTE cdb[16];
  BuildAtaCdb(command, cdb);
  return SendScsi(device, cdb, command.phase, data, length);
}

AtaCommand Vendor(BYTE opcode, BYTE subCommand, WORD parameter, std::uint64_t address) {
  AtaCommand command;
  command.command = opcode;
  command.features = subCommand;
  command.count = parameter;
  // The address is cut to 48 bits, and FEATURES gets only the sub-command, so its high byte stays
  // 0.
  command.lba = address & 0xFFFFFFFFFFFFull;
  // The read opcode moves data in and the write opcode moves data out; any other opcode, such as
  // the control one, stays non-data PIO.
  if (opcode == kVendorRead) command.phase = DataPhase::In;
  if (opcode == kVendorWrite) command.phase = DataPhase::Out;
  return command;
}

}  // namespace qrxatad
