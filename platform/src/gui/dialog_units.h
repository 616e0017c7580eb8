// Dialog units as Windows defines them: a horizontal unit is a quarter of
// the dialog font's average character width, a vertical unit an eighth of
// its character height. The average width is that of the 52 Latin letters,
// rounded as Windows rounds it.
#pragma once

#include "win/types.h"
#include "win/window_ui.h"

class QFont;

namespace platform::gui {

struct BaseUnits {
  int x = 0;  // average character width, pixels
  int y = 0;  // character height, pixels
};

// Pixels from dialog units: MulDiv(x, base.x, 4), MulDiv(y, base.y, 8).
[[nodiscard]] RECT DialogUnitsToPixels(const RECT& units, BaseUnits base);
// The base units from the width of "A..Za..z" and the height of a font.
[[nodiscard]] BaseUnits BaseUnitsFromMetrics(int lettersWidth, int height);
[[nodiscard]] BaseUnits BaseUnitsOf(const QFont& font);
[[nodiscard]] BaseUnits BaseUnitsOf(HFONT font);

}  // namespace platform::gui
