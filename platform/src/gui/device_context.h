// A device context: the drawing state GDI keeps (colours, background mode,
// selected font and brush) over the QPainter of the window being painted.
#pragma once

#include <QPainter>

#include <memory>
#include <vector>

#include "afxwin.h"
#include "platform/gui_testing.h"

namespace platform::gui {

struct DrawingState {
  COLORREF text = RGB(0, 0, 0);
  COLORREF back = RGB(255, 255, 255);
  int backMode = OPAQUE;
  HFONT font = nullptr;
  HBRUSH brush = nullptr;
  CFont* fontObject = nullptr;
  CBrush* brushObject = nullptr;
};

struct DeviceContext {
  QPainter* painter = nullptr;  // null: the context draws nothing
  DrawingState state;
  std::vector<DrawingState> saved;
  std::unique_ptr<CDC> object;  // CDC::FromHandle's object
  // While a window paints: the texts its painting drew, for the tests.
  std::vector<DrawnText>* drawn = nullptr;
};

// A new context; its handle stays valid until ReleaseContext.
[[nodiscard]] HDC NewContext(QPainter* painter, HFONT font);
[[nodiscard]] DeviceContext* ContextOf(HDC dc);
void ReleaseContext(HDC dc);

}  // namespace platform::gui
