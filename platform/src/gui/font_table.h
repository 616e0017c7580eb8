// The GDI objects of the process: fonts (their LOGFONT) and solid brushes
// (their colour), by handle.
#pragma once

#include <QColor>
#include <QFont>

#include <optional>
#include <string_view>

#include "win/gdi.h"
#include "win/types.h"

namespace platform::gui {

inline constexpr int kLogicalDpi = 96;

[[nodiscard]] HFONT NewFont(const LOGFONTW& font);
[[nodiscard]] HBRUSH NewBrush(COLORREF color);
[[nodiscard]] std::optional<LOGFONTW> FontDescription(HFONT font);
[[nodiscard]] std::optional<COLORREF> BrushColor(HBRUSH brush);
bool DeleteGdiObject(HANDLE object);

// The LOGFONT of a face at a point size (height -MulDiv(points, 96, 72)).
[[nodiscard]] LOGFONTW PointFont(std::wstring_view face, int points);
// The Qt font that draws a LOGFONT; the dialog font (MS Shell Dlg, 8 pt)
// for a null or unknown handle.
[[nodiscard]] QFont QtFont(const LOGFONTW& font);
[[nodiscard]] QFont QtFontOf(HFONT font);
[[nodiscard]] QColor QtColor(COLORREF color);

}  // namespace platform::gui
