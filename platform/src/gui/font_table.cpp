/*
 * Keeps a process-wide table from handles to font descriptions or brush colours under one mutex,
 * and turns LOGFONTs into Qt fonts. Handles come from a counter that only grows, so a deleted
 * handle is never handed out again. Lookups return nothing for an unknown handle or one of the
 * other kind.
 */
#include "font_table.h"

#include <QFontMetrics>

#include <algorithm>
#include <cwchar>
#include <map>
#include <mutex>
#include <variant>

#include "text_conversion.h"

namespace platform::gui {
namespace {

using GdiObject = std::variant<LOGFONTW, COLORREF>;

std::mutex g_mutex;
// Each new handle takes the next value, stepping by 4.
ULONG_PTR g_next = 0x30000;

std::map<HANDLE, GdiObject>& Objects() {
  // Allocated once and never freed, so the table stays usable through the whole of process exit.
  static auto* objects = new std::map<HANDLE, GdiObject>();
  return *objects;
}

HANDLE Add(GdiObject object) {
  std::lock_guard lock(g_mutex);
  HANDLE handle = reinterpret_cast<HANDLE>(g_next);
  g_next += 4;
  Objects().emplace(handle, object);
  return handle;
}

// Windows' face names as Qt should look for them: the face itself first,
// then a family of the same kind that this system has.
QFont::StyleHint HintFor(std::wstring_view face) {
  // Any face containing one of these names is hinted as fixed pitch; every other face as
  // sans-serif.
  const bool fixed = face.find(L"Courier") != std::wstring_view::npos ||
                     face.find(L"Consolas") != std::wstring_view::npos ||
                     face.find(L"Fixedsys") != std::wstring_view::npos;
  return fixed ? QFont::TypeWriter : QFont::SansSerif;
}

}  // namespace

HFONT NewFont(const LOGFONTW& font) { return Add(font); }
HBRUSH NewBrush(COLORREF color) { return Add(color); }

std::optional<LOGFONTW> FontDescription(HFONT font) {
  std::lock_guard lock(g_mutex);
  const auto it = Objects().find(font);
  // A brush handle passed as a font, or a deleted handle, gives nullopt.
  if (it == Objects().end() || !std::holds_alternative<LOGFONTW>(it->second)) return std::nullopt;
  return std::get<LOGFONTW>(it->second);
}

std::optional<COLORREF> BrushColor(HBRUSH brush) {
  std::lock_guard lock(g_mutex);
  const auto it = Objects().find(brush);
  if (it == Objects().end() || !std::holds_alternative<COLORREF>(it->second)) return std::nullopt;
  return std::get<COLORREF>(it->second);
}

bool DeleteGdiObject(HANDLE object) {
  std::lock_guard lock(g_mutex);
  // True only when the handle was in the table; deleting it a second time returns false.
  return Objects().erase(object) == 1;
}

LOGFONTW PointFont(std::wstring_view face, int points) {
  LOGFONTW font{};
  // For example, 8 points gives -MulDiv(8, 96, 72) = -11, a negative height meaning the em in
  // pixels.
  font.lfHeight = -MulDiv(points, kLogicalDpi, 72);
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  // Faces are cut to LF_FACESIZE - 1 characters and always terminated.
  const std::size_t count = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  std::wmemcpy(font.lfFaceName, face.data(), count);
  font.lfFaceName[count] = L'\0';
  return font;
}

QFont QtFont(const LOGFONTW& font) {
  const std::wstring_view face(font.lfFaceName, std::wcslen(font.lfFaceName));
  QFont qfont(face.empty() ? QStringLiteral("MS Shell Dlg") : ToQString(face));
  qfont.setStyleHint(HintFor(face));
  if (font.lfHeight < 0) {
    qfont.setPixelSize(-font.lfHeight);
  } else if (font.lfHeight > 0) {
    // A positive height is the character cell's: scale the em to fit it.
    qfont.setPixelSize(font.lfHeight);
    // For example, lfHeight 20 whose cell measures 24 pixels gives a pixel size of 20*20/24 = 16.
    const int cell = QFontMetrics(qfont).height();
    if (cell > 0) qfont.setPixelSize(std::max(1, font.lfHeight * font.lfHeight / cell));
  } else {
    // A zero height takes the 8 pt dialog size: MulDiv(8, 96, 72) = 11 pixels.
    qfont.setPixelSize(MulDiv(8, kLogicalDpi, 72));
  }
  if (font.lfWeight != FW_DONTCARE) {
    // FW_DONTCARE keeps Qt's default weight; other weights are clamped to 100..900 and cast to
    // QFont::Weight.
    qfont.setWeight(static_cast<QFont::Weight>(std::clamp<int>(font.lfWeight, 100, 900)));
  }
  qfont.setItalic(font.lfItalic != 0);
  qfont.setUnderline(font.lfUnderline != 0);
  qfont.setStrikeOut(font.lfStrikeOut != 0);
  return qfont;
}

QFont QtFontOf(HFONT font) {
  // Null or unknown handles fall back to the MS Shell Dlg 8 pt font.
  if (const auto description = FontDescription(font)) return QtFont(*description);
  return QtFont(PointFont(L"MS Shell Dlg", 8));
}

QColor QtColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace platform::gui
