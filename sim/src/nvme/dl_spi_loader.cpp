// The DL-SPI loader: the host puts the loader at the RAM loader address,
// stages the SPI image at the family's staging address and starts the
// loader with an LLF init whose two parameter bytes are the image's length
// in 32-bit words (low byte first). The loader's job reports through the
// LLF response like every LLF job; when it finishes, the image is in the NOR
// from its first byte. The banka1 loader's own init (255, 255) and the
// QC1300 line's SPI release (238, 238) are no word counts.
#include <algorithm>
#include <array>

#include "command_handlers.h"

namespace sim::nvme {

namespace {

constexpr WORD kBanka1Init = 0xFFFF;
constexpr WORD kSpiRelease = 0xEEEE;

// Whether anything was written at the loader address since power-on.
bool LoaderPresent(ControllerState& state) {
  std::array<BYTE, 512> head{};
  if (!state.space.Read(kRamLoaderAddress, head)) return false;
  return std::any_of(head.begin(), head.end(), [](BYTE b) { return b != 0; });
}

}  // namespace

bool IsDlSpiRequest(WORD parameter) { return parameter != kBanka1Init && parameter != kSpiRelease; }

NvmeCompletion CheckDlSpiStart(ControllerState& state, WORD /*words*/) {
  // A family without a staging buffer in this map (the QC1100 line, the
  // SATA lines but the QC1200) runs the init as any other LLF init: its
  // loader copies nothing here.
  if (state.family.llf.spiStaging == 0) return NvmeCompletion::Success();
  // 16 bits of words always fit the NOR. A locked NOR: the loader cannot
  // copy. Without a loader in RAM nothing would run.
  if (state.norLocked) return InvalidField();
  if (!LoaderPresent(state)) return CommandSequenceError();
  return NvmeCompletion::Success();
}

void FinishDlSpi(ControllerState& state, WORD words) {
  if (state.family.llf.spiStaging == 0) return;
  // A NOR locked while the loader ran keeps its content; the host's check
  // of the NOR finds it.
  (void)CopyIntoNor(state, state.family.llf.spiStaging, 0, static_cast<std::size_t>(words) * 4);
}

}  // namespace sim::nvme
