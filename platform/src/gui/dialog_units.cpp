/*
 * Converts dialog units to pixels with MulDiv rounding, from base units that Qt font metrics
 * measure for the dialog's font.
 */
#include "dialog_units.h"

#include <QFontMetrics>

#include "font_table.h"
#include "win/gdi.h"

namespace platform::gui {

RECT DialogUnitsToPixels(const RECT& units, BaseUnits base) {
  return RECT{MulDiv(units.left, base.x, 4), MulDiv(units.top, base.y, 8),
              MulDiv(units.right, base.x, 4), MulDiv(units.bottom, base.y, 8)};
}

BaseUnits BaseUnitsFromMetrics(int lettersWidth, int height) {
  // The 52 letters' width over 26 is twice the average width; adding 1 and halving rounds it, e.g.
  // width 364: 364/26=14, (14+1)/2=7.
  return BaseUnits{(lettersWidth / 26 + 1) / 2, height};
}

BaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  return BaseUnitsFromMetrics(metrics.horizontalAdvance(QStringLiteral(
                                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                              metrics.height());
}

BaseUnits BaseUnitsOf(HFONT font) { return BaseUnitsOf(QtFontOf(font)); }

}  // namespace platform::gui
