// Dialog units: the template's positions and sizes become pixels by the
// dialog font's base units, as Windows computes them (MulDiv, rounding half
// away from zero).
#include <gtest/gtest.h>

#include "gui_test_support.h"

namespace gui_test {
namespace {

struct MulDivCase {
  int number;
  int numerator;
  int denominator;
  int expected;
};

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
  // Each row is number, numerator, denominator, expected: 3 * 6 / 4 = 4.5 rounds to 5 and -4.5 to
  // -5, 5 * 1 / -2 = -2.5 gives -3, a zero denominator gives -1, and 8 * 96 / 72 = 10.67 gives 11.
  const MulDivCase cases[] = {
      {3, 6, 4, 5},   {-3, 6, 4, -5}, {9, 13, 8, 15},  {7, 1, 2, 4},     {-7, 1, 2, -4},
      {5, 1, -2, -3}, {1, 1, 0, -1},  {8, 96, 72, 11}, {10, 96, 72, 13}, {15, 96, 72, 20},
  };
  for (const MulDivCase& c : cases) {
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << c.number << " * " << c.numerator << " / " << c.denominator;
  }
}

// The base units a dialog uses: the pixels of 4 x 8 dialog units.
SIZE BaseUnits(HWND dialog) {
  RECT unit{0, 0, 4, 8};
  // MapDialogRect turns 4 horizontal and 8 vertical dialog units into pixels, so cx and cy are the
  // base units that every later conversion divides by 4 and 8.
  EXPECT_TRUE(::MapDialogRect(dialog, &unit));
  return SIZE{unit.right, unit.bottom};
}

TEST(DialogUnits, TemplateRectsBecomePixelsOfTheDialogFont) {
  TestDialog dialog;
  SIZE base{};
  platform::gui::WindowState state;
  // The label's template rectangle (x 3, y 9, 64 x 16) as left, top, right, bottom in dialog
  // units.
  RECT mapped{3, 9, 3 + 64, 9 + 16};
  // Measured inside init, while the window exists on the UI thread; the empty script only lets the
  // dialog end with IDOK.
  dialog.onInit = [&](TestDialog& self) {
    base = BaseUnits(self.m_hWnd);
    state = platform::gui::ReadWindow(self.m_hWnd);
    self.MapDialogRect(&mapped);
  };
  dialog.script = [](TestDialog&) {};
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // If init never ran, the base units stay zero and every expectation below would compare zeros.
  ASSERT_GT(base.cx, 2);
  ASSERT_GT(base.cy, 8);
  // The template's 200 x 100 size, mapped with the same base units: with cx = 7, 200 * 7 / 4 = 350
  // pixels.
  EXPECT_EQ(state.rect.right, MulDiv(200, base.cx, 4));
  EXPECT_EQ(state.rect.bottom, MulDiv(100, base.cy, 8));
  EXPECT_EQ(mapped.left, MulDiv(3, base.cx, 4));
  EXPECT_EQ(mapped.top, MulDiv(9, base.cy, 8));
  EXPECT_EQ(mapped.right, MulDiv(67, base.cx, 4));
  EXPECT_EQ(mapped.bottom, MulDiv(25, base.cy, 8));
  // The controls stand where their template puts them.
  for (const auto& control : state.controls) {
    // Only these three controls are checked; their template rectangles are restated on the next
    // lines.
    if (control.id != kLabel && control.id != kProgress && control.id != kUpdate) continue;
    const auto& c = control.rect;
    SCOPED_TRACE(control.id);
    // Each value repeats the control's template entry: label (3, 9, 64, 16), progress (70, 31,
    // 100, 21), update (20, 64, 36, 30).
    const int x = control.id == kLabel ? 3 : control.id == kProgress ? 70 : 20;
    const int y = control.id == kLabel ? 9 : control.id == kProgress ? 31 : 64;
    const int cx = control.id == kLabel ? 64 : control.id == kProgress ? 100 : 36;
    const int cy = control.id == kLabel ? 16 : control.id == kProgress ? 21 : 30;
    EXPECT_EQ(c.left, MulDiv(x, base.cx, 4));
    EXPECT_EQ(c.top, MulDiv(y, base.cy, 8));
    // The right and bottom edges are mapped from x + cx and y + cy, not from the mapped width, so
    // rounding happens once per edge.
    EXPECT_EQ(c.right, MulDiv(x + cx, base.cx, 4));
    EXPECT_EQ(c.bottom, MulDiv(y + cy, base.cy, 8));
  }
}

TEST(DialogUnits, ALargerDialogFontMakesLargerUnits) {
  constexpr UINT kLargeFontDialog = 502;
  platform::resources::Script script;
  // A template without controls in the same dialog face as the main one but at 16 points instead
  // of 8.
  script.dialogs.push_back({kLargeFontDialog,
                            0,
                            0,
                            100,
                            50,
                            L"Large",
                            WS_POPUP | WS_CAPTION,
                            0,
                            L"MS Shell Dlg",
                            16,
                            {}});
  // Must be registered before the large dialog is constructed and run, or its template would be
  // unknown.
  platform::resources::Register(script);
  TestDialog small;
  TestDialog large(kLargeFontDialog);
  SIZE smallBase{};
  SIZE largeBase{};
  small.onInit = [&](TestDialog& self) { smallBase = BaseUnits(self.m_hWnd); };
  large.onInit = [&](TestDialog& self) { largeBase = BaseUnits(self.m_hWnd); };
  small.script = [](TestDialog&) {};
  large.script = [](TestDialog&) {};
  // The dialogs run one after the other, each measuring its own base units in init.
  ASSERT_EQ(small.DoModal(), IDOK);
  ASSERT_EQ(large.DoModal(), IDOK);
  EXPECT_GT(largeBase.cx, smallBase.cx);
  EXPECT_GT(largeBase.cy, smallBase.cy);
}

}  // namespace
}  // namespace gui_test
