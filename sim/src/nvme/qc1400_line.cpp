/*
 * Adds the QC1400 line's parts to a family and answers the requests those parts enable.
 * Qc1400Family builds on WithQc1400LineParts, then replaces the LLF addresses while keeping the
 * same position block. AnswersReadIdByPosition gates AnswerPositionReadId, which writes one
 * position's ID into the family's position block and, when the family has an answer code, that
 * code into the response block. ErasesNorByQuarter likewise gates EraseNorQuarter, which fills the
 * chosen NOR range with 0xFF and notes it as changed.
 */
#include "qc1400_line.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "nand_array.h"

namespace sim::nvme {

namespace {

constexpr DWORD kPositionIdBlock = 0x80100000;
constexpr std::size_t kAnswerBytes = 512;
// A read-ID parameter whose low byte is 0xFF names all positions and is not answered by position.
constexpr BYTE kAllPositions = 0xFF;
constexpr int kIdBytes = 8;
// The NAND interface registers: per channel from 0xFF100000 (the read-ID
// set-up word at 0x76C + channel x 0x4000) and the interface's own at
// 0xFF1FC000.
constexpr DWORD kNandInterfaceRegisters = 0xFF100000;
constexpr DWORD kNandInterfaceBytes = 0x00100000;
constexpr BYTE kNorQuarters = 4;
constexpr DWORD kBankImageRam = 0xD0000000;
constexpr DWORD kBankImageRamBytes = 0x01000000;

// This returns the first listed chip matching the channel and CE; the die is not part of the
// match.
const NandChip* ChipAt(const NandGeometry& geometry, BYTE channel, BYTE ce) {
  for (const NandChip& chip : geometry.chips) {
    if (chip.channel == channel && chip.ce == ce) return &chip;
  }
  return nullptr;
}

}  // namespace

FamilyInfo WithQc1400LineParts(FamilyInfo family) {
  family.llf.positionIdBlock = kPositionIdBlock;
  family.norEraseByQuarter = true;
  family.regions.push_back({RegionKind::Registers, kNandInterfaceRegisters, kNandInterfaceBytes});
  return family;
}

FamilyInfo Qc1400Family(FamilyInfo lineFamily) {
  FamilyInfo family = WithQc1400LineParts(std::move(lineFamily));
  // The whole LLF block is replaced here, so positionIdBlock must be set again or the value set
  // above would be lost.
  family.llf = LlfAddresses{.responseBlock = 0xAFF00410,
                            .flashIdBlock = 0xAFF00420,
                            .failCount = 0xAFF0041C,
                            .failInfo = 0xAFF00420,
                            .spiStaging = 0,
                            .readIdAnswerCode = 0x202D,
                            .idCesPerChannel = 8,
                            .positionIdBlock = kPositionIdBlock};
  family.regions.push_back({RegionKind::Ram, kBankImageRam, kBankImageRamBytes});
  return family;
}

bool AnswersReadIdByPosition(const ControllerState& state, WORD parameter) {
  // Families with no position block never answer by position.
  return state.family.llf.positionIdBlock != 0 &&
         static_cast<BYTE>(parameter & 0xFF) != kAllPositions;
}

void AnswerPositionReadId(ControllerState& state, WORD parameter) {
  const BYTE named = static_cast<BYTE>(parameter & 0xFF);
  // The named byte packs the position as CE x 2 + channel, so only channels 0 and 1 can be named;
  // 5 is channel 1, CE 2.
  const auto channel = static_cast<BYTE>(named % 2);
  const auto ce = static_cast<BYTE>(named / 2);
  std::vector<BYTE> block(kAnswerBytes, 0);
  const NandGeometry& geometry = state.nand.Geometry();
  // A position outside the geometry leaves the 512-byte block all zeros, and the block is still
  // written.
  if (ce < geometry.cesPerChannel && channel < geometry.channels) {
    const auto id = state.nand.Id(NandPositionKey(channel, ce, 0));
    const NandChip* chip = ChipAt(geometry, channel, ce);
    const bool x16 = chip != nullptr && chip->x16;
    for (int i = 0; i < kIdBytes; ++i) {
      if (x16) {
        // An x16 chip's bytes are doubled, so its 8 ID bytes fill 16 bytes of the block.
        block[i * 2] = id[i];
        block[i * 2 + 1] = id[i];
      } else {
        block[i] = id[i];
      }
    }
  }
  (void)state.space.Write(state.family.llf.positionIdBlock, block);
  // The code is stored low byte first, two bytes into the response block: 0x202D becomes 2D 20.
  if (const WORD code = state.family.llf.readIdAnswerCode; code != 0) {
    const std::array<BYTE, 2> answer{static_cast<BYTE>(code), static_cast<BYTE>(code >> 8)};
    (void)state.space.Write(state.family.llf.responseBlock + 2, answer);
  }
}

bool ErasesNorByQuarter(const ControllerState& state) { return state.family.norEraseByQuarter; }

NvmeCompletion EraseNorQuarter(ControllerState& state, BYTE mode) {
  // Modes 0 to 4 are valid; 5 and above are refused.
  if (mode > kNorQuarters) return InvalidField();
  const std::size_t quarter = state.nor.size() / kNorQuarters;
  // Mode n erases quarter n-1. With a 256 KiB NOR, mode 2 clears bytes 65536 to 131071; bytes left
  // over by the division are cleared only by mode 0.
  const std::size_t begin = mode == 0 ? 0 : (mode - 1) * quarter;
  const std::size_t size = mode == 0 ? state.nor.size() : quarter;
  std::fill_n(state.nor.begin() + static_cast<std::ptrdiff_t>(begin), size, BYTE{0xFF});
  state.norChanged.Note(begin, size);
  return NvmeCompletion::Success();
}

}  // namespace sim::nvme
