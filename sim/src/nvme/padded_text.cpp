/*
 * Copies text into a fixed-width field, cutting long text at the field's width and padding short
 * text with `pad`.
 */
#include "padded_text.h"

namespace sim::nvme {

void PutPaddedText(std::span<BYTE> field, std::string_view text, BYTE pad) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    field[i] = i < text.size() ? static_cast<BYTE>(text[i]) : pad;
  }
}

}  // namespace sim::nvme
