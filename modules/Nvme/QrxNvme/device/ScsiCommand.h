// One SCSI command on a drive's disk handle, for the SCSI operations of
// NvmeSSD: the zeroed 16-byte CDB the operation fills, its length, the data
// direction and the data. The disk handle's driver (or the USB bridge below
// it) carries it to the drive; Send gives the pass-through sender's result.
#pragma once

#include <windows.h>

#include <array>

#include "discovery/DeviceOperation.h"
#include "discovery/ScsiRequest.h"

namespace scsi {

inline constexpr BYTE kDataOut = 0;
inline constexpr BYTE kDataIn = 1;
inline constexpr BYTE kNoData = 2;
inline constexpr DWORD kBlockBytes = 512;

// Which of the two pass-through senders carries a command.
enum class Sender { Buffered, Direct };

struct Command {
  std::array<BYTE, 16> cdb{};
  BYTE cdbLength = 0;
  BYTE direction = kNoData;
  void* data = nullptr;
  DWORD length = 0;

  // Big-endian fields, as SCSI numbers them.
  void PutBe(std::size_t at, ULONGLONG value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
      cdb[at + i] = static_cast<BYTE>(value >> (8 * (bytes - 1 - i)));
  }

  [[nodiscard]] int Send(HANDLE disk, Sender sender) {
    ScsiRequest request;
    request.cdbLength = cdbLength;
    request.dataIn = direction;
    request.cdb = cdb.data();
    request.buffer = data;
    request.dataLength = length;
    request.lun = 0;
    request.device = disk;
    const BOOL sent = sender == Sender::Buffered ? DeviceOperation::ScsiPassThrough(request)
                                                 : DeviceOperation::SendSCSICommandDirect(request);
    return sent != FALSE ? 1 : 0;
  }
};

}  // namespace scsi
