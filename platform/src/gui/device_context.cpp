// Device contexts and the drawing the program does (mfc/gdi.h).
#include "device_context.h"

#include <map>
#include <mutex>
#include <utility>

#include "font_table.h"
#include "icons.h"
#include "paint.h"
#include "text_conversion.h"

namespace platform::gui {
namespace {

// g_mutex guards the map from handles to contexts. The map is allocated once and never destroyed,
// so lookups still work during static destruction.
std::mutex g_mutex;
std::map<HDC, std::unique_ptr<DeviceContext>>& Contexts() {
  static auto* contexts = new std::map<HDC, std::unique_ptr<DeviceContext>>();
  return *contexts;
}

// RECT stores right and bottom edges while QRect stores width and height, so {10, 20, 110, 70}
// becomes QRect(10, 20, 100, 50). ToRect converts back.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT ToRect(const QRect& r) {
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Horizontally, DT_CENTER wins over DT_RIGHT, with left as the default. Vertical flags count only
// with DT_SINGLELINE; multi-line text is always top-aligned. Without DT_NOPREFIX, '&' marks a
// mnemonic.
int TextFlags(UINT format) {
  int flags = 0;
  if ((format & DT_CENTER) != 0) {
    flags |= Qt::AlignHCenter;
  } else if ((format & DT_RIGHT) != 0) {
    flags |= Qt::AlignRight;
  } else {
    flags |= Qt::AlignLeft;
  }
  if ((format & DT_SINGLELINE) != 0) {
    flags |= Qt::TextSingleLine;
    if ((format & DT_VCENTER) != 0) {
      flags |= Qt::AlignVCenter;
    } else if ((format & DT_BOTTOM) != 0) {
      flags |= Qt::AlignBottom;
    } else {
      flags |= Qt::AlignTop;
    }
  } else {
    flags |= Qt::AlignTop;
  }
  if ((format & DT_WORDBREAK) != 0) flags |= Qt::TextWordWrap;
  if ((format & DT_NOPREFIX) == 0) flags |= Qt::TextShowMnemonic;
  return flags;
}

}  // namespace

HDC NewContext(QPainter* painter, HFONT font) {
  auto context = std::make_unique<DeviceContext>();
  context->painter = painter;
  context->state.font = font;
  // The handle is the context's own address, so it is unique while the context lives; the map owns
  // the context.
  HDC handle = reinterpret_cast<HDC>(context.get());
  std::lock_guard lock(g_mutex);
  Contexts()[handle] = std::move(context);
  return handle;
}

// Unknown handles give null. The returned pointer stays usable until ReleaseContext removes that
// handle.
DeviceContext* ContextOf(HDC dc) {
  std::lock_guard lock(g_mutex);
  const auto it = Contexts().find(dc);
  return it == Contexts().end() ? nullptr : it->second.get();
}

void ReleaseContext(HDC dc) {
  std::unique_ptr<DeviceContext> context;
  {
    std::lock_guard lock(g_mutex);
    const auto it = Contexts().find(dc);
    if (it == Contexts().end()) return;
    // The context is moved out under the lock and destroyed only when this function returns, after
    // the lock is released.
    context = std::move(it->second);
    Contexts().erase(it);
  }
  // A CDC wrapper made by FromHandle loses its handle before the context, which owns it, is
  // destroyed.
  if (context->object) context->object->m_hDC = nullptr;
}

}  // namespace platform::gui

using platform::gui::ContextOf;
using platform::gui::DeviceContext;

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*) {
  // Only the "DISPLAY" driver is accepted. The context has no painter, so it answers GetDeviceCaps
  // but draws nothing.
  if (driver == nullptr || std::wstring_view(driver) != L"DISPLAY") return nullptr;
  return platform::gui::NewContext(nullptr, nullptr);
}

BOOL DeleteDC(HDC dc) {
  if (ContextOf(dc) == nullptr) return FALSE;
  platform::gui::ReleaseContext(dc);
  return TRUE;
}

int GetDeviceCaps(HDC dc, int index) {
  if (ContextOf(dc) == nullptr) return 0;
  // Every known context reports kLogicalDpi for both axes and 0 for any other index.
  return index == LOGPIXELSX || index == LOGPIXELSY ? platform::gui::kLogicalDpi : 0;
}

CDC::~CDC() {
  // Only a handle this object created is deleted; wrapped and painting handles are left alone.
  if (ownsDC_) DeleteDC();
}

CDC* CDC::FromHandle(HDC dc) {
  DeviceContext* context = ContextOf(dc);
  if (context == nullptr) return nullptr;
  // One wrapper per handle, created on first request and owned by the context, so repeated calls
  // return the same CDC.
  if (!context->object) {
    context->object = std::make_unique<CDC>();
    context->object->m_hDC = dc;
  }
  return context->object.get();
}

BOOL CDC::CreateDC(LPCTSTR driver, LPCTSTR device, LPCTSTR output, const void* initData) {
  // An object that already holds a handle refuses to create a second one.
  if (m_hDC != nullptr) return FALSE;
  m_hDC = ::CreateDCW(driver, device, output, initData);
  ownsDC_ = m_hDC != nullptr;
  return ownsDC_ ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
  if (m_hDC == nullptr || !ownsDC_) return FALSE;
  const BOOL deleted = ::DeleteDC(m_hDC);
  m_hDC = nullptr;
  ownsDC_ = false;
  return deleted;
}

int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

int CDC::SaveDC() {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr) return 0;
  // The saved state and the painter's state are pushed together. The returned level is the new
  // stack depth, starting at 1.
  context->saved.push_back(context->state);
  if (context->painter != nullptr) context->painter->save();
  return static_cast<int>(context->saved.size());
}

BOOL CDC::RestoreDC(int savedDC) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr || context->saved.empty()) return FALSE;
  const int depth = static_cast<int>(context->saved.size());
  // A negative level counts back from the top: at depth 3, -1 means level 3. Every level down to
  // the target is popped, so RestoreDC(2) at depth 3 pops levels 3 and 2 and leaves the state
  // saved at level 2.
  const int target = savedDC < 0 ? depth + savedDC + 1 : savedDC;
  if (target < 1 || target > depth) return FALSE;
  while (static_cast<int>(context->saved.size()) >= target) {
    context->state = context->saved.back();
    context->saved.pop_back();
    if (context->painter != nullptr) context->painter->restore();
  }
  return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr) return 0;
  const COLORREF old = context->state.text;
  context->state.text = color;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr) return 0;
  const COLORREF old = context->state.back;
  context->state.back = color;
  return old;
}

int CDC::SetBkMode(int mode) {
  DeviceContext* context = ContextOf(m_hDC);
  // Any mode other than OPAQUE or TRANSPARENT is refused with 0, leaving the mode unchanged.
  if (context == nullptr || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  const int old = context->state.backMode;
  context->state.backMode = mode;
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr || font == nullptr) return nullptr;
  // When the current font was not selected through a CFont, the previous font is wrapped from its
  // handle.
  CFont* old = context->state.fontObject != nullptr ? context->state.fontObject
                                                    : CFont::FromHandle(context->state.font);
  context->state.font = static_cast<HFONT>(font->m_hObject);
  context->state.fontObject = font;
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr || brush == nullptr) return nullptr;
  // Null when no brush object was selected before.
  CBrush* old = context->state.brushObject;
  context->state.brush = static_cast<HBRUSH>(brush->m_hObject);
  context->state.brushObject = brush;
  return old;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  DeviceContext* context = ContextOf(m_hDC);
  const QImage image = platform::gui::IconImage(icon);
  // A context without a painter still reports success for a valid icon.
  if (context == nullptr || image.isNull()) return FALSE;
  if (context->painter != nullptr) context->painter->drawImage(QPoint(x, y), image);
  return TRUE;
}

int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr || text == nullptr || rect == nullptr) return 0;
  const std::wstring_view all(text);
  // A negative count means the whole null-terminated string; otherwise at most `count` characters
  // are used, never past the terminator.
  const std::wstring_view shown =
      count < 0 ? all
                : all.substr(0, std::min<std::size_t>(all.size(), static_cast<std::size_t>(count)));
  const QString qtext = platform::gui::ToDisplayText(shown, false);
  const QFont font = platform::gui::QtFontOf(context->state.font);
  const QRect area = platform::gui::ToQRect(*rect);
  const int flags = platform::gui::TextFlags(format);
  // Measured with the same font and flags as the drawing, this box is both the DT_CALCRECT result
  // and the area filled in OPAQUE mode.
  const QRect bounds = QFontMetrics(font).boundingRect(area, flags, qtext);
  if ((format & DT_CALCRECT) != 0) {
    // Measured, not drawn: the rectangle becomes the laid-out text's from
    // its top left corner, wider than given for a word longer than a line.
    rect->right = rect->left + bounds.width();
    rect->bottom = rect->top + bounds.height();
    return bounds.height();
  }
  if (QPainter* painter = context->painter) {
    painter->setFont(font);
    // OPAQUE fills only the text's bounding box with the back colour, not the whole given
    // rectangle.
    if (context->state.backMode == OPAQUE) {
      painter->fillRect(bounds, platform::gui::QtColor(context->state.back));
    }
    painter->setPen(platform::gui::QtColor(context->state.text));
    painter->drawText(area, flags, qtext);
    // When a list is attached, each drawn string is recorded with its given rectangle, laid-out
    // extent and font height. The recorded text keeps prefix handling unless DT_NOPREFIX is set.
    if (context->drawn != nullptr) {
      platform::gui::DrawnText drawn;
      drawn.text = platform::gui::FromQString(
          platform::gui::ToDisplayText(shown, (format & DT_NOPREFIX) == 0));
      drawn.rect = *rect;
      drawn.extent = platform::gui::ToRect(bounds);
      const auto description = platform::gui::FontDescription(context->state.font);
      drawn.fontHeight = description ? description->lfHeight : 0;
      context->drawn->push_back(std::move(drawn));
    }
  }
  // The laid-out height is returned even when there is no painter to draw with.
  return bounds.height();
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  // The CString's length is passed as the count.
  return DrawText(text.GetString(), text.GetLength(), rect, format);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr || rect == nullptr || brush == nullptr) return;
  // Only a brush for which BrushColor yields a colour is painted; any other brush draws nothing.
  const auto color = platform::gui::BrushColor(static_cast<HBRUSH>(brush->m_hObject));
  if (color && context->painter != nullptr) {
    context->painter->fillRect(platform::gui::ToQRect(*rect), platform::gui::QtColor(*color));
  }
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  DeviceContext* context = ContextOf(m_hDC);
  if (context == nullptr || rect == nullptr || context->painter == nullptr) return;
  context->painter->fillRect(platform::gui::ToQRect(*rect), platform::gui::QtColor(color));
}

CPaintDC::CPaintDC(CWnd* window) : window_(window != nullptr ? window->m_hWnd : nullptr) {
  // During a paint, the window's painting context is taken without owning it.
  m_hDC = platform::gui::BeginWindowPaint(window_);
  if (m_hDC == nullptr) {
    // Outside painting: a context that draws nothing.
    m_hDC = platform::gui::NewContext(nullptr, nullptr);
    // The fallback is owned, so ~CDC deletes it. window_ is cleared so the destructor calls no
    // EndWindowPaint.
    ownsDC_ = true;
    window_ = nullptr;
  }
}

CPaintDC::~CPaintDC() {
  if (window_ != nullptr) platform::gui::EndWindowPaint(window_);
  // The borrowed painting handle is dropped before ~CDC runs, so only an owned fallback ever gets
  // deleted.
  if (!ownsDC_) m_hDC = nullptr;
}
