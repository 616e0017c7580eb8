// Painting: while a widget paints, its window has a paint context that
// CPaintDC draws into (a QPainter made on first use) and that the default
// WM_PAINT hands back to the widget's own painting.
#pragma once

#include <functional>

#include "win/types.h"

class QWidget;

namespace platform::gui {

// The device context of the window's current paint, made on first call
// (the QPainter begins then); nullptr when the window is not painting.
[[nodiscard]] HDC BeginWindowPaint(HWND window);
// Ends the painter of the window's current paint, if one began.
void EndWindowPaint(HWND window);
// Runs the widget's own painting of the current paint (default WM_PAINT).
void PaintNatively(HWND window);

}  // namespace platform::gui
