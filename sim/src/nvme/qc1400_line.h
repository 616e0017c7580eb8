// The QC1400 line's controllers (QC1400, QC1600, QC1800) beside the rest of
// the QC1300 line: their ROM code answers a read-ID for one flash position
// in a RAM block, the NAND interface registers the host sets before it are
// mapped, and the NOR is erased by 64 KiB quarter.
#pragma once

#include "command_handlers.h"
#include "controller_state.h"
#include "sim/nvme/family.h"

namespace sim::nvme {

// The family with the line's parts added.
[[nodiscard]] FamilyInfo WithQc1400LineParts(FamilyInfo family);
// The QC1400 itself: the line's parts, the QC1300's LLF response and
// flash-ID block, and RAM at 0xD0000000 for the bank image.
[[nodiscard]] FamilyInfo Qc1400Family(FamilyInfo lineFamily);

// Whether a read-ID with `parameter` names one position on this drive.
[[nodiscard]] bool AnswersReadIdByPosition(const ControllerState& state, WORD parameter);
// The position's ID into the first 16 bytes of the answer block: an x8
// chip's bytes 0-7, an x16 chip's byte i on bytes 2i and 2i+1; zeros for
// an empty position.
void AnswerPositionReadId(ControllerState& state, WORD parameter);

[[nodiscard]] bool ErasesNorByQuarter(const ControllerState& state);
// Erase mode 0 the whole NOR, 1-4 its quarter; another mode is refused.
[[nodiscard]] NvmeCompletion EraseNorQuarter(ControllerState& state, BYTE mode);

}  // namespace sim::nvme
