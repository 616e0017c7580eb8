// The framework's point, size and rectangle: the Windows records with the
// members the system uses.
#pragma once

#include "win/window_ui.h"

// Derives from tagPOINT, so a CPoint can be passed wherever the system takes a POINT pointer or
// reference.
class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
};

class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int width, int height) : tagSIZE{width, height} {}
};

class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  // Takes the four edges, not a size: CRect(10, 20, 110, 70) is 100 wide and 50 high.
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& rect) : tagRECT(rect) {}  // NOLINT: implicit as in MFC

  [[nodiscard]] int Width() const { return right - left; }
  [[nodiscard]] int Height() const { return bottom - top; }
  [[nodiscard]] CSize Size() const { return {Width(), Height()}; }
  [[nodiscard]] CPoint TopLeft() const { return {left, top}; }
  // Integer division rounds toward zero: edges 0 and 5 give 2; edges -5 and 0 give -2.
  [[nodiscard]] CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Zero or negative extent counts as empty, so a rectangle with left 10 and right 5 is empty.
  [[nodiscard]] BOOL IsRectEmpty() const { return Width() <= 0 || Height() <= 0; }
  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }
  bool operator==(const CRect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};
