// The raw NAND sub-commands of the vendor opcodes, addressed by the
// NandAddress fields: CDW14 bits 7:0 the position (channel, CE, die),
// CDW12 the page row (or the first block of an erase), CDW13 bits 15:0 the
// count, bits 31:24 the extra byte. Also the defect table and the system-
// block reads addressed the same way.
#include <vector>

#include "command_handlers.h"
#include "common/byte_order.h"
#include "padded_text.h"

namespace sim::nvme {

namespace {

constexpr std::size_t kRecordBytes = 512;
constexpr std::size_t kIdBytes = 8;

BYTE Position(const NvmeCommand& c) { return static_cast<BYTE>(c.cdw14); }
std::size_t Count(const NvmeCommand& c) { return static_cast<WORD>(c.cdw13); }
BYTE Extra(const NvmeCommand& c) { return static_cast<BYTE>(c.cdw13 >> 24); }

NvmeCompletion FromNand(NandArray::Result result, bool reading) {
  switch (result) {
    case NandArray::Result::Ok: return NvmeCompletion::Success();
    case NandArray::Result::BadBlock:
      return NvmeCompletion::Error(StatusType::MediaError,
                                   reading ? NVME_SC_READ_ERROR : NVME_SC_WRITE_FAULT);
    case NandArray::Result::EmptyPosition:
    case NandArray::Result::OutOfRange: break;
  }
  return InvalidField();
}

NvmeCompletion NandRead(ControllerState& state, BYTE position, DWORD row, std::size_t bytes,
                        std::span<BYTE> data) {
  if (data.size() < bytes) return DataTransferError();
  return FromNand(state.nand.Read(position, row, data.first(bytes)), true);
}

NvmeCompletion NandWrite(ControllerState& state, BYTE position, DWORD row, std::size_t bytes,
                         std::span<BYTE> data) {
  if (data.size() < bytes) return DataTransferError();
  return FromNand(state.nand.Write(position, row, data.first(bytes)), false);
}

NvmeCompletion Record(std::span<const BYTE> record, std::size_t transfer, std::span<BYTE> data) {
  if (data.size() < transfer) return DataTransferError();
  ReturnData(data, record, transfer);
  return NvmeCompletion::Success();
}

// Defect table: a count, then per bad block its position and block number.
std::vector<BYTE> DefectTable(const NandArray& nand) {
  std::vector<BYTE> table(8, 0);
  PutLe(table, 0, nand.BadBlocks().size(), 4);
  for (const auto& [position, block] : nand.BadBlocks()) {
    const std::size_t at = table.size();
    table.resize(at + 8, 0);
    table[at] = position;
    PutLe(table, at + 4, block, 4);
  }
  return table;
}

// The parameter page: signature, the ID, and the geometry words.
std::vector<BYTE> ParameterPage(const NandArray& nand, BYTE position) {
  std::vector<BYTE> page(kRecordBytes, 0);
  PutPaddedText(std::span(page).first(4), "ONFI", 0);
  const auto id = nand.Id(position);
  std::copy(id.begin(), id.end(), page.begin() + 4);
  PutLe(page, 92, nand.Geometry().pagesPerBlock, 4);
  PutLe(page, 96, nand.Geometry().blocksPerDie, 4);
  PutLe(page, 100, nand.Geometry().diesPerCe, 1);
  return page;
}

}  // namespace

NvmeCompletion ExecuteNandVendor(ControllerState& state, const NvmeCommand& command,
                                 std::span<BYTE> data) {
  const BYTE position = Position(command);
  const std::size_t units = Count(command) * kBlockSize;
  const std::size_t dataArea = static_cast<std::size_t>(command.cdw10) * 4;
  switch (command.opcode) {
    case 0xFA:
      switch (command.SubCommand()) {
        case 0x42: return Record(DefectTable(state.nand), units, data);
        case 0x43:  // system block of a position, from its first page row
          return NandRead(state, position, 0, units, data);
        case 0x80:
        case 0x82:
        case 0x85: return NandRead(state, position, command.cdw12, units, data);
        case 0x81:
          if (!state.nand.Populated(position)) return InvalidField();
          return Record(ParameterPage(state.nand, position), dataArea, data);
        case 0x83: {
          const auto id = state.nand.Id(position);
          return Record(std::span<const BYTE>(id.data(), kIdBytes), dataArea, data);
        }
        case 0x84: {
          std::array<BYTE, 4> value{};
          PutLe(value, 0, state.nand.Feature(position, static_cast<BYTE>(command.cdw12)), 4);
          return Record(value, kRecordBytes, data);
        }
        default: return InvalidField();
      }
    case 0xFB:
      switch (command.SubCommand()) {
        case 0x80: return NandWrite(state, position, command.cdw12, units, data);
        case 0x81:  // the power-cut write is sized by its extra byte
          return NandWrite(state, position, command.cdw12, Extra(command) * kBlockSize, data);
        case 0x84:
          if (data.size() < kRecordBytes) return DataTransferError();
          if (!state.nand.Populated(position)) return InvalidField();
          state.nand.SetFeature(position, static_cast<BYTE>(command.cdw12),
                                static_cast<DWORD>(GetLe(data, 0, 4)));
          return NvmeCompletion::Success();
        default: return InvalidField();
      }
    case 0xFC:
      switch (command.SubCommand()) {
        case 0x80:
          return FromNand(state.nand.Erase(position, command.cdw12 & 0xFFFF,
                                           static_cast<DWORD>(Count(command))),
                          false);
        case 0x81:
        case 0x82:
        case 0x83:  // reset, test, configuration
          return NvmeCompletion::Success();
        default: return InvalidField();
      }
    default: return InvalidOpcode();
  }
}

}  // namespace sim::nvme
