// Expected request records of the Windows NVMe routes, written from their
// published layouts (offsets as numbers, not the library's definitions).
#pragma once

#include <windows.h>

#include <array>
#include <string_view>

#include "request_record.h"

namespace device_test {

using test_support::Record;
using test_support::RecordDifference;

// The command dwords 10 to 15 of an NVMe command.
using Cdws = std::array<DWORD, 6>;

// SRB_IO_CONTROL: header length 28, signature, time-out 30, control code,
// ReturnCode 0, length = total - 28.
Record MiniportRecord(std::size_t total, std::string_view signature, DWORD controlCode);

// The 64-byte NVMe command at `offset`: opcode, NSID, CDW10 to CDW15.
void PutCommand(Record& record, std::size_t offset, BYTE opcode, DWORD nsid, const Cdws& cdws);

// "NvmeMini": the command at 52, direction at 132, queue at 136, data length
// at 140, return length (the total) at 148.
Record OfaRecord(std::size_t total, BYTE opcode, DWORD nsid, const Cdws& cdws, DWORD direction,
                 DWORD queue, DWORD dataLength);
// "IntelNvm": the address {1, path id, 0, 0} at 28, the command at 32, the
// data offset 164 at 116 and the data length at 120.
Record IrstRecord(std::size_t total, BYTE pathId, BYTE opcode, DWORD nsid, const Cdws& cdws,
                  DWORD dataLength);
// The protocol-specific property query: property at 0, standard query,
// protocol NVMe, data type, request value and sub-value, data offset (40
// when there is data) and length.
Record QueryRecord(std::size_t total, DWORD property, DWORD dataType, DWORD value, DWORD subValue,
                   DWORD length);
// The inbox protocol command: version 1, length 84, NVMe, adapter request,
// command and error-information lengths 64, the data length and offset on
// the side of the direction (1 to the device, 2 from it), time-out 60,
// error information at 144, an admin command, the command at 80.
Record ProtocolCommandRecord(std::size_t total, BYTE opcode, DWORD nsid, const Cdws& cdws,
                             DWORD direction);
// The firmware requests: "FIRMWARE" (inbox; the request block at 28, data
// at 52) or "IntelFw " (Intel RST; the address at 28, the block at 32, data
// at 56). The block: version 1, size 24, function, flags, data offset, data
// length = total - data offset.
Record FirmwareRecord(std::size_t total, bool irst, BYTE pathId, DWORD function, DWORD flags);

}  // namespace device_test
