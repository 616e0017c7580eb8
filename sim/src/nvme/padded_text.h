// Text in the fixed fields of the controller's records (Identify, logs):
// padded to the field's width.
#pragma once

#include <span>
#include <string_view>

#include "win/types.h"

namespace sim::nvme {

// Copies text into a fixed field padded with `pad` (cut at the field's width).
void PutPaddedText(std::span<BYTE> field, std::string_view text, BYTE pad = ' ');

}  // namespace sim::nvme
