// The parts of a controller's state folder (state/shared_state.h), each
// reloaded when another process changed it and written when this one did:
//   state.json + slot<N>.bin  slots, counters, error log, self-test results,
//                             sanitize, switches, a lost power (kept across
//                             power loss)
//   nor.bin                   the SPI NOR
//   efuse.bin, otp.bin        the one-time-programmable fuses
//   blocks.bin + uncorrectable.bin  the namespace (block_store.h)
//   nand.bin + nand_bad.bin   the raw NAND
//   ram_pages.bin             the written RAM pages (ram_page_file.h)
//   powered.json + features.json    registers, mode, LLF job, running
//                             self-test, features (kept while powered)
//   download.bin              the firmware image downloaded, not committed
//   download_ranges.json      what its pieces filled, while it has a gap
// A file that is not there leaves the state a new drive has; one that
// cannot be read is an error that names it.
#pragma once

#include "controller_state.h"

namespace sim::nvme {

// Makes the parts and adds them to state.shared, in the order every process keeps.
void AddStateParts(ControllerState& state);

// The parts' own makers (state_meta.cpp, state_powered.cpp, state_media.cpp).
[[nodiscard]] std::unique_ptr<StatePart> MakeMetaPart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakePoweredPart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakeNorPart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakeFusePart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakeBlocksPart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakeNandPart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakeDownloadPart(ControllerState& state);
[[nodiscard]] std::unique_ptr<StatePart> MakeRamPart(ControllerState& state);

// "<file>: <fault>" for a part's error.
[[nodiscard]] bool FileFault(const std::filesystem::path& file, const std::string& fault,
                             std::string* error);

}  // namespace sim::nvme
