/*
 * Builds the expected byte images of the Windows requests that the builder and device tests
 * compare against. Each function starts from a Record of the total length and fills a fixed layout
 * at byte offsets with chained Put32, Put and Text calls. MiniportRecord writes the 28-byte
 * control header that OfaRecord, IrstRecord and FirmwareRecord extend, and PutCommand places the
 * NVMe command at each route's offset.
 */
#include "windows_records.h"

namespace device_test {

Record MiniportRecord(std::size_t total, std::string_view signature, DWORD controlCode) {
  Record record(total);
  // Header length 28 at offset 0, an eight-byte signature at 4, 30 at 12 and the control code at
  // 16.
  record.Put32(0, 28).Text(4, signature).Put32(12, 30).Put32(16, controlCode);
  // The length after the header: a total of 156 gives 128.
  record.Put32(24, static_cast<DWORD>(total - 28));
  return record;
}

void PutCommand(Record& record, std::size_t offset, BYTE opcode, DWORD nsid, const Cdws& cdws) {
  record.Put(offset, opcode, 1).Put32(offset + 4, nsid);
  // cdws[0] is CDW10, which starts 40 bytes into the command, so entry i sits at 40 + 4i.
  for (std::size_t i = 0; i < cdws.size(); ++i) record.Put32(offset + 40 + 4 * i, cdws[i]);
}

Record OfaRecord(std::size_t total, BYTE opcode, DWORD nsid, const Cdws& cdws, DWORD direction,
                 DWORD queue, DWORD dataLength) {
  Record record = MiniportRecord(total, "NvmeMini", 0xE0002000);
  PutCommand(record, 52, opcode, nsid, cdws);
  // The direction, queue and data length follow the command; the total length goes at 148.
  record.Put32(132, direction).Put32(136, queue).Put32(140, dataLength);
  record.Put32(148, static_cast<DWORD>(total));
  return record;
}

Record IrstRecord(std::size_t total, BYTE pathId, BYTE opcode, DWORD nsid, const Cdws& cdws,
                  DWORD dataLength) {
  Record record = MiniportRecord(total, "IntelNvm", 0xF0002808);
  // Bytes 28 and 29 hold 1 and the path id, ahead of the command at 32. Offset 116 holds 164, the
  // route's header size.
  record.Put(28, 1, 1).Put(29, pathId, 1);
  PutCommand(record, 32, opcode, nsid, cdws);
  record.Put32(116, 164).Put32(120, dataLength);
  return record;
}

Record QueryRecord(std::size_t total, DWORD property, DWORD dataType, DWORD value, DWORD subValue,
                   DWORD length) {
  Record record(total);
  record.Put32(0, property).Put32(4, 0).Put32(8, 3).Put32(12, dataType).Put32(16, value);
  // The offset at 24 is 40 when a length is given, and 0 otherwise.
  record.Put32(20, subValue).Put32(24, length != 0 ? 40 : 0).Put32(28, length);
  return record;
}

Record ProtocolCommandRecord(std::size_t total, BYTE opcode, DWORD nsid, const Cdws& cdws,
                             DWORD direction) {
  // The data area is whatever the total leaves after the 208-byte header.
  const auto data = static_cast<DWORD>(total - 208);
  Record record(total);
  record.Put32(0, 1).Put32(4, 84).Put32(8, 3).Put32(12, 0x80000000);
  record.Put32(24, 64).Put32(28, 64);
  // Direction 1 fills the length at 32 and offset 208 at 48, and direction 2 fills 36 and 52; any
  // other direction leaves all four at zero.
  record.Put32(32, direction == 1 ? data : 0).Put32(36, direction == 2 ? data : 0);
  record.Put32(40, 60).Put32(44, 144);
  record.Put32(48, direction == 1 ? 208 : 0).Put32(52, direction == 2 ? 208 : 0);
  record.Put32(56, 1);
  PutCommand(record, 80, opcode, nsid, cdws);
  return record;
}

Record FirmwareRecord(std::size_t total, bool irst, BYTE pathId, DWORD function, DWORD flags) {
  Record record = irst ? MiniportRecord(total, "IntelFw ", 0xF0000040)
                       : MiniportRecord(total, "FIRMWARE", 0x1B0780);
  // The Intel RST form starts its block and data four bytes later than the other form, past its
  // two bytes at 28.
  const std::size_t block = irst ? 32 : 28;
  const DWORD dataOffset = irst ? 56 : 52;
  if (irst) record.Put(28, 1, 1).Put(29, pathId, 1);
  record.Put32(block, 1).Put32(block + 4, 24).Put32(block + 8, function).Put32(block + 12, flags);
  record.Put32(block + 16, dataOffset).Put32(block + 20, static_cast<DWORD>(total - dataOffset));
  return record;
}

}  // namespace device_test
