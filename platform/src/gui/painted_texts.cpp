// The texts a window's painting drew, read back for the tests
// (platform/gui_testing.h).
#include <QWidget>

#include "platform/gui_testing.h"
#include "window_registry.h"

namespace platform::gui {

std::vector<DrawnText> PaintWindow(HWND window) {
  std::vector<DrawnText> drawn;
  RunOnUiThread([&] {
    const auto record = FindWindow(window);
    if (!record || !record->widget) return;
    // The widget paints itself into the picture as it would on the screen.
    (void)record->widget->grab();
    drawn = record->paintedTexts;
  });
  return drawn;
}

}  // namespace platform::gui
