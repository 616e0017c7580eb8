// The NVM command set on the one namespace: Flush, Write, Read, Write
// Uncorrectable, Compare and Dataset Management over the sparse block store.
#include <cstring>

#include "command_handlers.h"
#include "common/byte_order.h"

namespace sim::nvme {

namespace {

// Bit 2 of CDW11 is the deallocate attribute; without it, Dataset Management only checks its
// ranges.
constexpr BYTE kDsmDeallocate = 1 << 2;
// Each Dataset Management range is 16 bytes: a 4-byte length at byte 4 and an 8-byte starting LBA
// at byte 8.
constexpr std::size_t kDsmRangeBytes = 16;

// CDW11 holds the high half of the starting LBA and CDW10 the low half; cdw11 1 and cdw10 0x10
// give 0x100000010.
ULONGLONG StartLba(const NvmeCommand& command) {
  return (static_cast<ULONGLONG>(command.cdw11) << 32) | command.cdw10;
}

NvmeCompletion MediaError(BYTE sc) { return NvmeCompletion::Error(StatusType::MediaError, sc); }

// The first uncorrectable block ends the command with a read error, and no health counter advances
// then. A miscompare does not stop the loop, so every block is still checked for uncorrectable.
NvmeCompletion ReadOrCompare(ControllerState& state, const NvmeCommand& command,
                             std::span<BYTE> data, ULONGLONG lba, ULONGLONG count) {
  const bool compare = command.opcode == nvme_cmd_compare;
  std::array<BYTE, kBlockSize> block{};
  bool miscompare = false;
  for (ULONGLONG i = 0; i < count; ++i) {
    if (state.blocks.IsUncorrectable(lba + i)) {
      ++state.health.mediaErrors;
      return MediaError(NVME_SC_READ_ERROR);
    }
    state.blocks.Read(lba + i, block);
    BYTE* host = data.data() + i * kBlockSize;
    if (compare) {
      // Compare leaves the host buffer untouched; a mismatch is remembered and reported only after
      // all blocks are read.
      miscompare = miscompare || std::memcmp(host, block.data(), kBlockSize) != 0;
    } else {
      std::memcpy(host, block.data(), kBlockSize);
    }
  }
  // Compare reads the media as Read does: both count in the read commands and
  // the data units read.
  ++state.health.hostReadCommands;
  state.health.blocksRead += count;
  return miscompare ? MediaError(NVME_SC_COMPARE_FAILED) : NvmeCompletion::Success();
}

NvmeCompletion DatasetManagement(ControllerState& state, const NvmeCommand& command,
                                 std::span<BYTE> data) {
  // CDW10 bits 7:0 hold the range count minus one, so 0 is one range and 0xFF is 256 ranges (4096
  // bytes).
  const std::size_t ranges = (command.cdw10 & 0xFF) + 1;
  if (data.size() < ranges * kDsmRangeBytes) return DataTransferError();
  // Every range is checked before any is applied.
  for (std::size_t i = 0; i < ranges; ++i) {
    const ULONGLONG length = GetLe(data, i * kDsmRangeBytes + 4, 4);
    const ULONGLONG start = GetLe(data, i * kDsmRangeBytes + 8, 8);
    if (!state.InVisibleRange(start, length)) return Generic(NVME_SC_LBA_RANGE);
  }
  // Without deallocate, the ranges are only validated and write protection is not consulted.
  if (!(command.cdw11 & kDsmDeallocate)) return NvmeCompletion::Success();
  if (state.writeProtected) return Generic(NVME_SC_NS_WRITE_PROTECTED);
  for (std::size_t i = 0; i < ranges; ++i) {
    state.blocks.Deallocate(GetLe(data, i * kDsmRangeBytes + 8, 8),
                            GetLe(data, i * kDsmRangeBytes + 4, 4));
  }
  return NvmeCompletion::Success();
}

}  // namespace

NvmeCompletion ExecuteNvm(ControllerState& state, const NvmeCommand& command,
                          std::span<BYTE> data) {
  if (command.nsid != 1) return InvalidNamespace();
  // The sanitize check comes before the opcode switch, so even Flush fails while a sanitize runs.
  if (state.sanitize.running) return Generic(NVME_SC_SANITIZE_IN_PROGRESS);
  switch (command.opcode) {
    case nvme_cmd_flush: return NvmeCompletion::Success();
    case nvme_cmd_dsm: return DatasetManagement(state, command, data);
    case nvme_cmd_read:
    case nvme_cmd_write:
    case nvme_cmd_compare:
    case nvme_cmd_write_uncor: break;
    default: return InvalidOpcode();
  }
  const ULONGLONG lba = StartLba(command);
  // CDW12 bits 15:0 hold the block count minus one: 0 is one block and 0xFFFF is 65536 blocks.
  const ULONGLONG count = (command.cdw12 & 0xFFFF) + 1ULL;
  if (!state.InVisibleRange(lba, count)) return Generic(NVME_SC_LBA_RANGE);
  // Write Uncorrectable carries no data, so only the other opcodes need count x block size bytes
  // of buffer.
  const bool moves = command.opcode != nvme_cmd_write_uncor;
  if (moves && data.size() < count * kBlockSize) return DataTransferError();
  if (command.opcode == nvme_cmd_read || command.opcode == nvme_cmd_compare) {
    return ReadOrCompare(state, command, data, lba, count);
  }
  // Reads and compares pass under write protection; Write and Write Uncorrectable are refused
  // here.
  if (state.writeProtected) return Generic(NVME_SC_NS_WRITE_PROTECTED);
  if (command.opcode == nvme_cmd_write_uncor) {
    // Marking blocks uncorrectable leaves the health counters unchanged.
    state.blocks.MarkUncorrectable(lba, count);
    return NvmeCompletion::Success();
  }
  for (ULONGLONG i = 0; i < count; ++i) {
    state.blocks.Write(lba + i,
                       std::span<const BYTE, kBlockSize>(data.data() + i * kBlockSize, kBlockSize));
  }
  ++state.health.hostWriteCommands;
  state.health.blocksWritten += count;
  return NvmeCompletion::Success();
}

}  // namespace sim::nvme
