// Fonts and brushes (mfc/gdi.h, win/gdi.h).
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "afxwin.h"
#include "font_table.h"

using platform::gui::BrushColor;
using platform::gui::FontDescription;

// A null description gives a null handle and adds nothing to the table.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) return nullptr;
  return platform::gui::NewFont(*font);
}

HBRUSH CreateSolidBrush(COLORREF color) { return platform::gui::NewBrush(color); }

// TRUE only when the handle was in the table and has now been erased.
BOOL DeleteObject(HGDIOBJ object) { return platform::gui::DeleteGdiObject(object) ? TRUE : FALSE; }

// Answers only for fonts: a brush, an unknown handle, a null buffer or a size below
// sizeof(LOGFONTW) returns 0 and leaves the buffer untouched.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  const auto font = FontDescription(object);
  if (!font || buffer == nullptr || size < static_cast<int>(sizeof(LOGFONTW))) return 0;
  std::memcpy(buffer, &*font, sizeof(LOGFONTW));
  return static_cast<int>(sizeof(LOGFONTW));
}

// Any index not listed, and both text colours, give black.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_BTNTEXT:
    case COLOR_WINDOWTEXT:
    default: return RGB(0, 0, 0);
  }
}

// Multiplies in 64 bits, then rounds half away from zero: MulDiv(10,7,4) = (70+2)/4 = 18 and
// MulDiv(-10,7,4) = -18. A zero denominator returns -1.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long product = static_cast<long long>(number) * numerator;
  const long long half = (denominator < 0 ? -denominator : denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  const long long magnitude =
      ((product < 0 ? -product : product) + half) / (denominator < 0 ? -denominator : denominator);
  return static_cast<int>(negative ? -magnitude : magnitude);
}

// An attached handle is deleted with the object; Detach first to keep it.
CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::DeleteObject() {
  if (m_hObject == nullptr) return FALSE;
  const BOOL deleted = ::DeleteObject(m_hObject);
  m_hObject = nullptr;
  return deleted;
}

// Fails on a null handle or when a handle is already held.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (object == nullptr || m_hObject != nullptr) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ object = m_hObject;
  m_hObject = nullptr;
  return object;
}

BOOL CFont::CreateFontIndirect(const LOGFONT* font) { return Attach(::CreateFontIndirectW(font)); }

// pointSize is in tenths of a point: 90 gives -MulDiv(90, 96, 720) = -12. PointFont only fills the
// face; its height is overwritten.
BOOL CFont::CreatePointFont(int pointSize, LPCTSTR faceName, CDC*) {
  LOGFONTW font = platform::gui::PointFont(faceName != nullptr ? faceName : L"", 1);
  font.lfHeight = -MulDiv(pointSize, platform::gui::kLogicalDpi, 720);
  return CreateFontIndirect(&font);
}

int CFont::GetLogFont(LOGFONT* font) const {
  return ::GetObjectW(m_hObject, sizeof(LOGFONT), font);
}

// One wrapper per handle, made on first use and returned again on later calls. The map is never
// freed, so the wrappers' destructors never run.
CFont* CFont::FromHandle(HFONT font) {
  if (font == nullptr) return nullptr;
  // Objects that stand for fonts owned elsewhere; kept for the process's life
  // and never delete their font.
  static std::mutex mutex;
  static auto* objects = new std::map<HFONT, std::unique_ptr<CFont>>();
  std::lock_guard lock(mutex);
  auto& object = (*objects)[font];
  if (!object) {
    object = std::make_unique<CFont>();
    object->m_hObject = font;
  }
  return object.get();
}

CBrush::CBrush(COLORREF color) { CreateSolidBrush(color); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
