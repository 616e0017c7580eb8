/*
 * Lets a window's WM_PAINT handler draw into the Qt widget that is painting. PaintThroughWindow
 * registers a PaintContext for the window in a per-thread map, sends WM_PAINT, then ends any
 * painter left open and moves the drawn texts onto the window's record. While that send runs,
 * BeginWindowPaint makes the QPainter and device context on first use and sends WM_ERASEBKGND
 * once, and EndWindowPaint ends them. PaintNatively ends any painter before running the widget's
 * own painting, because that painting makes its own painter. The map holds pointers to contexts on
 * PaintThroughWindow's stack and is restored when paints of one window nest.
 */
#include "paint.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

#include "device_context.h"
#include "widgets.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

// State of one paint; the map points at it only while PaintThroughWindow runs.
struct PaintContext {
  QWidget* widget = nullptr;
  std::function<void()> native;
  std::unique_ptr<QPainter> painter;
  HDC dc = nullptr;
  // Set once WM_ERASEBKGND has gone out, so a paint erases at most once even if its painter is
  // ended and started again.
  bool erased = false;
  std::vector<DrawnText> drawn;
};

// Paints in progress on this thread (a paint may start another window's).
thread_local std::map<HWND, PaintContext*> t_paints;

PaintContext* PaintOf(HWND window) {
  const auto it = t_paints.find(window);
  return it == t_paints.end() ? nullptr : it->second;
}

void EndPainter(PaintContext& paint) {
  // The context is released before its painter ends, and both are reset so the next StartPainter
  // makes a fresh pair.
  if (paint.dc != nullptr) ReleaseContext(paint.dc);
  paint.dc = nullptr;
  if (paint.painter) paint.painter->end();
  paint.painter.reset();
}

// The painter and its context, with the window's background erased
// (WM_ERASEBKGND) the first time.
HDC StartPainter(HWND window, PaintContext& paint) {
  // Later calls within the same paint return the same context.
  if (paint.dc != nullptr) return paint.dc;
  paint.painter = std::make_unique<QPainter>(paint.widget);
  const auto record = FindWindow(window);
  paint.dc = NewContext(paint.painter.get(), record ? record->font : nullptr);
  // Texts drawn through this context collect in the paint's list, which goes to the window record
  // when the paint ends.
  ContextOf(paint.dc)->drawn = &paint.drawn;
  if (!paint.erased) {
    paint.erased = true;
    ::SendMessageW(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint.dc), 0);
  }
  return paint.dc;
}

}  // namespace

void PaintThroughWindow(HWND window, QWidget* widget, QPaintEvent*,
                        const std::function<void()>& native) {
  PaintContext paint;
  paint.widget = widget;
  paint.native = native;
  // A paint of this same window already in progress on this thread; it is put back once this one
  // ends.
  PaintContext* outer = PaintOf(window);
  t_paints[window] = &paint;
  ::SendMessageW(window, WM_PAINT, 0, 0);
  // Closes a painter the handler began but never ended.
  EndPainter(paint);
  // The record may be gone if the handler destroyed the window.
  if (const auto record = FindWindow(window)) record->paintedTexts = std::move(paint.drawn);
  if (outer != nullptr) {
    t_paints[window] = outer;
  } else {
    t_paints.erase(window);
  }
}

HDC BeginWindowPaint(HWND window) {
  PaintContext* paint = PaintOf(window);
  return paint != nullptr ? StartPainter(window, *paint) : nullptr;
}

void EndWindowPaint(HWND window) {
  if (PaintContext* paint = PaintOf(window)) EndPainter(*paint);
}

void PaintNatively(HWND window) {
  PaintContext* paint = PaintOf(window);
  if (paint == nullptr) return;
  // If the handler never began a painter, the background is still erased here before the widget's
  // own painting.
  if (!paint->erased) {
    StartPainter(window, *paint);
  }
  // The widget's own painting makes its own painter.
  EndPainter(*paint);
  paint->native();
}

}  // namespace platform::gui
