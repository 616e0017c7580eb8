// DrawText with DT_CALCRECT measures instead of drawing: the rectangle
// keeps its top left corner and takes the laid-out text's width and height
// (narrower than given for a short text, wider for a word longer than a
// line, as deep as the lines need), and the result is the height.
#include <gtest/gtest.h>

#include <array>
#include <cwchar>

#include "gui_test_support.h"

namespace gui_test {
namespace {

constexpr UINT kWrapped = DT_LEFT | DT_WORDBREAK;

std::array<LONG, 4> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

class Measure : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    ASSERT_TRUE(display_.CreateDC(L"DISPLAY", nullptr, nullptr, nullptr));
    LOGFONT bold{};
    bold.lfHeight = -20;
    bold.lfWeight = FW_BOLD;
    std::wcscpy(bold.lfFaceName, L"Courier New");
    ASSERT_TRUE(font_.CreateFontIndirect(&bold));
    display_.SelectObject(&font_);
  }
  // The rectangle DT_CALCRECT leaves of `given`, and DrawText's result.
  CRect Calc(const wchar_t* text, CRect given, UINT format, int* height = nullptr) {
    const int result = display_.DrawText(text, -1, &given, format | DT_CALCRECT);
    if (height != nullptr) *height = result;
    return given;
  }
  // One line's width and height, every character shown.
  struct Extent {
    int cx = 0;
    int cy = 0;
  };
  Extent Line(const wchar_t* text) {
    const CRect r = Calc(text, CRect(0, 0, 10000, 10000), DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    return {r.Width(), r.Height()};
  }

  CDC display_;
  CFont font_;
};

TEST_F(Measure, AShortTextNarrowsTheRectangleToItsOneLine) {
  int height = 0;
  const CRect r = Calc(L"No Device", CRect(10, 20, 400, 200), kWrapped, &height);
  const Extent line = Line(L"No Device");
  EXPECT_EQ(Corners(r), Corners({10, 20, 10 + line.cx, 20 + line.cy}));
  EXPECT_EQ(height, line.cy);
  EXPECT_GT(line.cx, 0);
  EXPECT_LT(line.cx, 390);
}

TEST_F(Measure, LineBreaksAndWrappedWordsDeepenIt) {
  const Extent line = Line(L"Device");
  const CRect two = Calc(L"Device\r\nDevice", CRect(0, 0, 400, 10), kWrapped);
  EXPECT_EQ(two.Width(), line.cx);
  EXPECT_GE(two.Height(), 2 * line.cy - 1);
  EXPECT_LE(two.Height(), 2 * line.cy + 1);
  // Four words in a line that holds one and a half of them: four lines,
  // none wider than the line.
  const CRect four =
      Calc(L"Device Device Device Device", CRect(0, 0, line.cx * 3 / 2, 10), kWrapped);
  EXPECT_LE(four.Width(), line.cx * 3 / 2);
  EXPECT_GE(four.Height(), 4 * line.cy - 2);
  EXPECT_LE(four.Height(), 4 * line.cy + 2);
}

TEST_F(Measure, AWordLongerThanTheLineWidensIt) {
  const wchar_t* place = L"(PCI\\VEN_1FAB&DEV_4C21&SUBSYS_00011FAB&REV_00\\4&1A2B3C4D&0&0300)";
  const Extent word = Line(place);
  const CRect r = Calc(place, CRect(0, 0, word.cx / 2, 10), kWrapped | DT_NOPREFIX);
  EXPECT_EQ(r.Width(), word.cx);
  EXPECT_EQ(r.Height(), word.cy);
}

TEST_F(Measure, APrefixMarkTakesNoRoomUnlessPrefixesAreOff) {
  const Extent plain = Line(L"Update");
  EXPECT_EQ(Calc(L"&Update", CRect(0, 0, 400, 10), kWrapped).Width(), plain.cx);
  EXPECT_GT(Calc(L"&Update", CRect(0, 0, 400, 10), kWrapped | DT_NOPREFIX).Width(), plain.cx);
  EXPECT_GT(Calc(L"A&&B", CRect(0, 0, 400, 10), kWrapped).Width(), Line(L"AB").cx);
}

}  // namespace
}  // namespace gui_test
