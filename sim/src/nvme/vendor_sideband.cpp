// The vendor sub-commands beside memory, NOR, LLF and NAND: configuration
// pages (0xFA/0x04), the branch record (0xFA/0xC2), system-block items
// (0xFB/0x04), the manual SPI download (0xFC/0x07), eMMC (0xFC/0x08, 0x09),
// ENE/I2C (0x10) and QNM (0x11). Everything else goes on to the NAND
// sub-commands.
#include <algorithm>
#include <vector>

#include "command_handlers.h"
#include "padded_text.h"
#include "vendor_areas.h"

namespace sim::nvme {

namespace {

namespace areas = vendor_areas;

constexpr std::size_t kRecordBytes = 512;
constexpr DWORD kOffsetItem = 0xFF;

WORD ParameterWord(const NvmeCommand& c) { return static_cast<WORD>(c.cdw13); }
std::size_t DataAreaBytes(const NvmeCommand& c) { return static_cast<std::size_t>(c.cdw10) * 4; }

NvmeCompletion FromSpace(bool done) { return done ? NvmeCompletion::Success() : InvalidField(); }

// Count (bits 7:0) pages of 512 bytes of configuration `id` (bits 15:8).
NvmeCompletion ReadConfig(const ControllerState& state, const NvmeCommand& command,
                          std::span<BYTE> data) {
  const DWORD id = (command.cdw13 >> 8) & 0xFF;
  const std::size_t bytes = (command.cdw13 & 0xFF) * kRecordBytes;
  if (id >= areas::kConfigPages || bytes > areas::kConfigPageBytes) return InvalidField();
  if (data.size() < bytes) return DataTransferError();
  const auto page = state.nor.begin() + areas::kConfigNorOffset + id * areas::kConfigPageBytes;
  std::copy_n(page, bytes, data.begin());
  return NvmeCompletion::Success();
}

// The branch the running firmware was built from: the family's code name
// and the active revision.
NvmeCompletion ReadBranch(const ControllerState& state, const NvmeCommand& command,
                          std::span<BYTE> data) {
  std::vector<BYTE> record(kRecordBytes, 0);
  PutPaddedText(std::span(record).first(16), state.family.name, 0);
  PutPaddedText(std::span(record).subspan(16, 8), state.firmware.ActiveRevision(), ' ');
  if (data.size() < DataAreaBytes(command)) return DataTransferError();
  ReturnData(data, record, DataAreaBytes(command));
  return NvmeCompletion::Success();
}

// An item of CDW13 bits 15:0 bytes (at most 512): item CDW12 of the staging
// area, or at byte offset CDW12 of it in the offset form (CDW14 = 0xFF).
NvmeCompletion SetSblkItem(ControllerState& state, const NvmeCommand& command,
                           std::span<BYTE> data) {
  const std::size_t bytes = ParameterWord(command);
  const ULONGLONG offset = command.cdw14 == kOffsetItem
                               ? command.cdw12
                               : static_cast<ULONGLONG>(command.cdw12) * areas::kSblkItemBytes;
  if (bytes > areas::kSblkItemBytes || offset + bytes > areas::kSblkAreaBytes)
    return InvalidField();
  if (data.size() < bytes) return DataTransferError();
  return FromSpace(
      state.space.Write(areas::kSblkItemBase + static_cast<DWORD>(offset), data.first(bytes)));
}

// Copies CDW13 bits 15:0 bytes from address CDW12 into the NOR at offset
// CDW14.
NvmeCompletion ManualSpiDownload(ControllerState& state, const NvmeCommand& command) {
  return FromSpace(CopyIntoNor(state, command.cdw12, command.cdw14, ParameterWord(command)));
}

// Moves CDW13 bits 15:0 bytes between eMMC offset CDW12 and address CDW14.
NvmeCompletion Emmc(ControllerState& state, const NvmeCommand& command, bool toEmmc) {
  const std::size_t bytes = ParameterWord(command);
  if (command.cdw12 > areas::kEmmcBytes || bytes > areas::kEmmcBytes - command.cdw12)
    return InvalidField();
  const DWORD emmc = areas::kEmmcBase + command.cdw12;
  std::vector<BYTE> staged(bytes);
  if (!state.space.Read(toEmmc ? command.cdw14 : emmc, staged)) return InvalidField();
  return FromSpace(state.space.Write(toEmmc ? emmc : command.cdw14, staged));
}

// A bus window: `bytes` at `offset` of the window, read into or written from
// the host's data.
NvmeCompletion Bus(ControllerState& state, DWORD base, DWORD size, DWORD offset, std::size_t bytes,
                   std::span<BYTE> data, bool write) {
  if (offset > size || bytes > size - offset) return InvalidField();
  if (data.size() < bytes) return DataTransferError();
  return FromSpace(write ? state.space.Write(base + offset, data.first(bytes))
                         : state.space.Read(base + offset, data.first(bytes)));
}

// ENE and I2C share the bus: CDW12 addresses it, CDW13 bits 15:0 the length.
NvmeCompletion SideBus(ControllerState& state, const NvmeCommand& command, std::span<BYTE> data,
                       bool write) {
  return Bus(state, areas::kSideBusBase, areas::kSideBusBytes, command.cdw12 % areas::kSideBusBytes,
             ParameterWord(command), data, write);
}

// QNM: CDW12 bits 15:0 the address; a read moves the data area, a write the
// length in CDW12 bits 31:16.
NvmeCompletion Qnm(ControllerState& state, const NvmeCommand& command, std::span<BYTE> data,
                   bool write) {
  const std::size_t bytes = write ? command.cdw12 >> 16 : DataAreaBytes(command);
  return Bus(state, areas::kQnmBase, areas::kQnmBytes, command.cdw12 & 0xFFFF, bytes, data, write);
}

}  // namespace

bool CopyIntoNor(ControllerState& state, DWORD from, std::size_t norOffset, std::size_t bytes) {
  if (state.norLocked || norOffset > state.nor.size() || bytes > state.nor.size() - norOffset)
    return false;
  std::vector<BYTE> staged(bytes);
  if (!state.space.Read(from, staged)) return false;
  std::copy(staged.begin(), staged.end(),
            state.nor.begin() + static_cast<std::ptrdiff_t>(norOffset));
  state.norChanged.Note(norOffset, bytes);
  return true;
}

NvmeCompletion ExecuteSideBandVendor(ControllerState& state, const NvmeCommand& command,
                                     std::span<BYTE> data) {
  const BYTE sub = command.SubCommand();
  switch (command.opcode) {
    case 0xFA:
      if (sub == 0x04) return ReadConfig(state, command, data);
      if (sub == 0x10) return SideBus(state, command, data, false);
      if (sub == 0x11) return Qnm(state, command, data, false);
      if (sub == 0xC2) return ReadBranch(state, command, data);
      break;
    case 0xFB:
      if (sub == 0x04) return SetSblkItem(state, command, data);
      if (sub == 0x10) return SideBus(state, command, data, true);
      if (sub == 0x11) return Qnm(state, command, data, true);
      break;
    case 0xFC:
      if (sub == 0x07) return ManualSpiDownload(state, command);
      if (sub == 0x08 || sub == 0x09) return Emmc(state, command, sub == 0x09);
      if (sub == 0x11) return NvmeCompletion::Success();  // QNM reset
      break;
    default: break;
  }
  return ExecuteNandVendor(state, command, data);
}

}  // namespace sim::nvme
