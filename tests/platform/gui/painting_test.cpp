// What a window draws: a static that paints itself (WM_ERASEBKGND and
// WM_PAINT with CPaintDC, its font, colours and brush), icons from the
// program's icon files on statics and icon buttons, and the screenshot.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>

#include <array>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "BtnST.h"
#include "gui_test_support.h"
#include "platform/debug_sink.h"
#include "test_machine.h"

namespace gui_test {
namespace {

constexpr COLORREF kText = RGB(244, 20, 20);
constexpr COLORREF kBack = RGB(20, 20, 200);

// A static that paints its text in its own colours, font and background.
class PaintedStatic : public CStatic {
 public:
  PaintedStatic() : brush_(kBack) {}
  CFont font;
  UINT format = DT_LEFT | DT_WORDBREAK;
  int erases = 0;
  int paints = 0;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc) {
    ++erases;
    CRect client;
    GetClientRect(client);
    dc->FillRect(client, &brush_);
    return TRUE;
  }
  afx_msg void OnPaint() {
    ++paints;
    CPaintDC dc(this);
    const int saved = dc.SaveDC();
    dc.SetTextColor(kText);
    dc.SetBkColor(kBack);
    dc.SetBkMode(OPAQUE);
    dc.SelectObject(&brush_);
    if (font.m_hObject != nullptr) dc.SelectObject(&font);
    CString text;
    GetWindowText(text);
    CRect client;
    GetClientRect(client);
    dc.DrawText(text, client, format);
    dc.RestoreDC(saved);
  }
  DECLARE_MESSAGE_MAP()

 private:
  CBrush brush_;
};

BEGIN_MESSAGE_MAP(PaintedStatic, CStatic)
ON_WM_ERASEBKGND()
ON_WM_PAINT()
END_MESSAGE_MAP()

class PaintingDialog : public TestDialog {
 public:
  PaintedStatic status;
  CButtonST iconButton;

 protected:
  void DoDataExchange(CDataExchange* exchange) override {
    TestDialog::DoDataExchange(exchange);
    DDX_Control(exchange, kStatus, status);
    DDX_Control(exchange, IDCANCEL, iconButton);
  }
};

bool HasColour(const QImage& image, const QRect& area, QColor colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (image.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
std::array<LONG, 4> Corners(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// Icon files of the test program, made once: red PNG (140), green ICO
// (141), and an id whose file is missing (142).
const std::filesystem::path& IconFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = test_support::ProcessTempFolder("gui-icons");
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(QColor(255, 0, 0));
    red.save(QString::fromStdString((made / "red.png").string()), "PNG");
    QImage green(48, 48, QImage::Format_ARGB32);
    green.fill(QColor(0, 255, 0));
    green.save(QString::fromStdString((made / "green.ico").string()), "ICO");
    platform::resources::Script script;
    script.icons = {{140, made / "red.png"}, {141, made / "green.ico"}, {142, made / "gone.ico"}};
    platform::resources::Register(script);
    return made;
  }();
  return folder;
}

TEST(Painting, IconsLoadFromTheProgramsIconFilesAtIconSize) {
  ASSERT_FALSE(IconFolder().empty());
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
  HICON png = ::LoadIconW(nullptr, MAKEINTRESOURCEW(140));
  HICON ico = ::LoadIconW(nullptr, MAKEINTRESOURCEW(141));
  EXPECT_NE(png, nullptr);
  EXPECT_NE(ico, nullptr);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(::LoadIconW(nullptr, MAKEINTRESOURCEW(999)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(::LoadIconW(nullptr, MAKEINTRESOURCEW(142)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DestroyIcon(png));
  EXPECT_FALSE(DestroyIcon(png));
  EXPECT_TRUE(DestroyIcon(ico));
}

// What icon a control comes to show is written to the debugger output by
// its file's name, once per change, as a label's text is: a reader of the
// output sees the fail icon beside a failure.
TEST(Painting, AControlsNewIconGoesToTheDebuggerOutputByItsFileName) {
  ASSERT_FALSE(IconFolder().empty());
  PaintingDialog dialog;
  HICON red = ::LoadIconW(nullptr, MAKEINTRESOURCEW(140));
  HICON green = ::LoadIconW(nullptr, MAKEINTRESOURCEW(141));
  ASSERT_NE(red, nullptr);
  ASSERT_NE(green, nullptr);
  dialog.onInit = [&](TestDialog& base) {
    auto& self = static_cast<PaintingDialog&>(base);
    platform::debug::ClearCaptured();
    self.iconButton.SetIcon(red);
    self.iconButton.SetIcon(red);
    self.iconButton.SetIcon(green);
    self.iconButton.SetIcon(red, green);  // the icon shown away from the pointer
  };
  dialog.script = [](TestDialog&) {};
  ASSERT_EQ(dialog.DoModal(), IDOK);
  std::vector<std::wstring> lines;
  for (const auto& record : platform::debug::Captured()) {
    if (record.text.starts_with(L"Icon ")) lines.push_back(record.text);
  }
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"Icon 2: \"red\"\n", L"Icon 2: \"green\"\n"}));
  EXPECT_TRUE(DestroyIcon(red));
  EXPECT_TRUE(DestroyIcon(green));
}

TEST(Painting, FontsFollowPointSizesAtNinetySixDotsPerInch) {
  CDC display;
  ASSERT_TRUE(display.CreateDC(L"DISPLAY", nullptr, nullptr, nullptr));
  EXPECT_EQ(display.GetDeviceCaps(LOGPIXELSY), 96);
  const std::pair<int, LONG> cases[] = {{150, -20}, {100, -13}, {80, -11}};
  for (const auto& [tenths, height] : cases) {
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(tenths, L"Courier New"));
    LOGFONT description{};
    ASSERT_EQ(font.GetLogFont(&description), static_cast<int>(sizeof(LOGFONT)));
    EXPECT_EQ(description.lfHeight, height) << tenths;
    EXPECT_STREQ(description.lfFaceName, L"Courier New");
  }
}

TEST(Painting, SelfPaintedStaticDrawsItsTextColourOnItsBrushAndTheScreenshotShowsIt) {
  ASSERT_FALSE(IconFolder().empty());
  PaintingDialog dialog;
  const std::filesystem::path png =
      test_support::ProcessTempFolder("gui-shot") / "painted_static.png";
  bool grabbed = false;
  LOGFONT windowFont{};
  platform::gui::WindowState state;
  dialog.onInit = [&](TestDialog& base) {
    auto& self = static_cast<PaintingDialog&>(base);
    // The control's own font is the dialog's: the bold font starts from it.
    ASSERT_NE(self.status.GetFont(), nullptr);
    self.status.GetFont()->GetLogFont(&windowFont);
    LOGFONT bold = windowFont;
    bold.lfWeight = FW_BOLD;
    bold.lfHeight = -20;
    self.status.font.CreateFontIndirect(&bold);
    self.status.SetWindowText(L"Device operation fail");
    self.status.ShowWindow(SW_SHOW);
    HICON quit = ::LoadIconW(nullptr, MAKEINTRESOURCEW(140));
    self.iconButton.SetIcon(quit);
    self.iconButton.DrawTransparent();
    self.iconButton.SizeToContent();
    self.iconButton.EnableWindow(FALSE);
  };
  dialog.script = [&](TestDialog& self) {
    ASSERT_TRUE(WaitFor([&] { return platform::gui::ReadWindow(self.m_hWnd).visible; }));
    grabbed = platform::gui::GrabWindow(self.m_hWnd, png);
    state = platform::gui::ReadWindow(self.m_hWnd);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ASSERT_TRUE(grabbed);
  EXPECT_EQ(windowFont.lfHeight, -11);  // MS Shell Dlg, 8 points
  EXPECT_GT(dialog.status.paints, 0);
  EXPECT_GT(dialog.status.erases, 0);

  const QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  QRect status;
  QRect button;
  QRect iconStatic;
  for (const auto& control : state.controls) {
    if (control.id == kStatus) status = ToQRect(control.rect);
    if (control.id == IDCANCEL) button = ToQRect(control.rect);
    if (control.id == kIconStatic) iconStatic = ToQRect(control.rect);
    if (control.id == IDCANCEL) {
      EXPECT_TRUE(control.hasIcon);
      EXPECT_FALSE(control.enabled);
    }
  }
  // The brush filled the static and the text is in its colour.
  EXPECT_TRUE(HasColour(image, status, QColor(20, 20, 200)));
  EXPECT_TRUE(HasColour(image, status, QColor(244, 20, 20)));
  // The icon button fits its 32-pixel icon with a 2-pixel margin.
  EXPECT_EQ(button.size(), QSize(36, 36));
  // The template's icon static shows icon 140 (red).
  EXPECT_TRUE(HasColour(image, iconStatic, QColor(255, 0, 0)));
}

// What a painting drew is read back as it was laid out: its characters
// (a prefix mark taken out unless prefixes are off), the rectangle it was
// given, the one its lines take - the same that DT_CALCRECT measures - and
// its font; a text too long for its rectangle shows as reaching out of it.
TEST(Painting, APaintsTextsAreReadAsTheyWereLaidOut) {
  PaintingDialog dialog;
  const wchar_t* place = L"(PCI\\VEN_1FAB&DEV_4C21&SUBSYS_00011FAB&REV_00\\4&1A2B3C4D&0&0300)";
  std::vector<platform::gui::DrawnText> fitting;
  std::vector<platform::gui::DrawnText> cut;
  CRect measured;
  CRect client;
  dialog.onInit = [&](TestDialog& base) {
    auto& self = static_cast<PaintingDialog&>(base);
    LOGFONT bold{};
    bold.lfHeight = -20;
    bold.lfWeight = FW_BOLD;
    std::wcscpy(bold.lfFaceName, L"Courier New");
    self.status.font.CreateFontIndirect(&bold);
    self.status.SetWindowText(L"Read &device");
    self.status.ShowWindow(SW_SHOW);
  };
  dialog.script = [&](TestDialog& base) {
    auto& self = static_cast<PaintingDialog&>(base);
    ASSERT_TRUE(WaitFor([&] { return platform::gui::ReadWindow(self.m_hWnd).visible; }));
    HWND status = self.status.GetSafeHwnd();
    fitting = platform::gui::PaintWindow(status);
    platform::gui::RunOnUiThread([&] {
      self.status.GetClientRect(client);
      CDC display;
      display.CreateDC(L"DISPLAY", nullptr, nullptr, nullptr);
      display.SelectObject(&self.status.font);
      measured = client;
      display.DrawText(L"Read &device", -1, &measured, self.status.format | DT_CALCRECT);
      self.status.format |= DT_NOPREFIX;
      self.status.SetWindowText(place);
    });
    cut = platform::gui::PaintWindow(status);
  };
  ASSERT_EQ(dialog.DoModal(), IDOK);
  ASSERT_EQ(fitting.size(), 1u);
  EXPECT_EQ(fitting[0].text, L"Read device");
  EXPECT_EQ(Corners(fitting[0].rect), Corners(client));
  EXPECT_EQ(Corners(fitting[0].extent), Corners(measured));
  EXPECT_LT(measured.right, client.right);
  EXPECT_EQ(fitting[0].fontHeight, -20);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].text, place);
  EXPECT_GT(cut[0].extent.right, client.right);
}

TEST(Painting, WindowIconsAreKeptPerSize) {
  ASSERT_FALSE(IconFolder().empty());
  TestDialog dialog;
  HICON big = nullptr;
  HICON small = nullptr;
  HICON icon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(141));
  dialog.onInit = [&](TestDialog& self) {
    EXPECT_EQ(self.SetIcon(icon, TRUE), nullptr);
    self.SetIcon(icon, FALSE);
    big = self.GetIcon(TRUE);
    small = self.GetIcon(FALSE);
  };
  dialog.script = [](TestDialog&) {};
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(big, icon);
  EXPECT_EQ(small, icon);
  DestroyIcon(icon);
}

}  // namespace
}  // namespace gui_test
