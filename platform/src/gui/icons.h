// Icons by handle: images loaded from the program's icon files.
#pragma once

#include <QImage>

#include <string>

#include "win/types.h"

namespace platform::gui {

inline constexpr int kIconSize = 32;

// The icon's image; a null image for an unknown handle.
[[nodiscard]] QImage IconImage(HICON icon);
[[nodiscard]] HICON NewIcon(const QImage& image);
// The name of the icon file the icon was loaded from, without its
// extension ("fail"); empty for an icon made from an image.
[[nodiscard]] std::wstring IconName(HICON icon);

}  // namespace platform::gui

namespace platform::gui {

// The image a static or a button shows (CStatic/CButton::SetIcon).
void SetControlIcon(HWND window, HICON icon);
[[nodiscard]] HICON ControlIcon(HWND window);

}  // namespace platform::gui
