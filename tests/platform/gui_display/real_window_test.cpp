// With a display (Xvfb in the test run), the GUI layer opens real windows:
// a dialog with English and Chinese texts is shown by the X server and a
// screenshot taken from the screen shows both; an unanswered message box
// is put in front of a person.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QSet>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "afxcmn.h"
#include "afxdialogex.h"
#include "kept_picture.h"
#include "platform/clock.h"
#include "platform/debug_sink.h"
#include "platform/gui_testing.h"
#include "platform/resources.h"
#include "test_machine.h"

namespace {

using platform::resources::kButtonClass;
using platform::resources::kComboBoxClass;
using platform::resources::kProgressClass;
using platform::resources::kStaticClass;

constexpr UINT kDialog = 102;
constexpr int kEnglish = 1003;
constexpr int kChinese = 1004;
constexpr int kCombo = 1001;
constexpr int kProgress = 1002;

const std::filesystem::path machine = test_support::SelectMachine("default");

const platform::resources::Registration script(
    {{{kDialog,
       0,
       0,
       347,
       96,
       L"Flashwright 显示测试",
       WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT,
       WS_EX_APPWINDOW,
       L"MS Shell Dlg",
       8,
       {
           {kStaticClass, L"Device List:", kEnglish, 3, 9, 64, 16, WS_VISIBLE | SS_RIGHT},
           {kComboBoxClass, L"", kCombo, 70, 8, 224, 151, WS_VISIBLE | CBS_DROPDOWNLIST},
           {kStaticClass, L"固件更新成功。\r\n请关机并重新开机。", kChinese, 70, 29, 224, 30,
            WS_VISIBLE},
           {kProgressClass, L"", kProgress, 70, 64, 224, 12, WS_VISIBLE},
           {kButtonClass, L"设备列表", IDCANCEL, 302, 8, 36, 30, WS_VISIBLE},
       }}},
     {},
     {}});

int DistinctColours(const QImage& image, const QRect& area) {
  QSet<QRgb> colours;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y));
  }
  return static_cast<int>(colours.size());
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

bool WaitFor(const std::function<bool()>& done) {
  const ULONGLONG start = platform::clock::MillisecondsSinceBoot();
  while (!done()) {
    if (platform::clock::MillisecondsSinceBoot() - start > 20000) return false;
    Sleep(5);
  }
  return true;
}

class ScriptedDialog : public CDialogEx {
 public:
  ScriptedDialog() : CDialogEx(kDialog) {}
  ~ScriptedDialog() override {
    if (script_.joinable()) script_.join();
  }
  std::function<void(HWND)> script;
  CComboBox combo;
  CProgressCtrl progress;

 protected:
  void DoDataExchange(CDataExchange* exchange) override {
    DDX_Control(exchange, kCombo, combo);
    DDX_Control(exchange, kProgress, progress);
  }
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    combo.AddString(L"QUENRIX QN200 1TB 0001");
    combo.AddString(L"中文设备 2TB");
    combo.SetCurSel(1);
    progress.SetPos(60);
    script_ = std::thread([this, window = m_hWnd] {
      script(window);
      ::PostMessageW(window, WM_CLOSE, 0, 0);
    });
    return TRUE;
  }

 private:
  std::thread script_;
};

TEST(RealWindow, DialogWithEnglishAndChineseTextIsOnTheScreenAndInItsScreenshot) {
  ASSERT_TRUE(platform::gui::HasDisplay()) << "run under Xvfb (xvfb-run)";
  const test_support::KeptPicture picture("gui_real_window");
  const std::filesystem::path& png = picture.Taken();
  std::filesystem::remove(png);
  platform::gui::WindowState state;
  bool grabbed = false;
  ScriptedDialog dialog;
  dialog.script = [&](HWND window) {
    ASSERT_TRUE(WaitFor([&] { return platform::gui::ReadWindow(window).visible; }));
    grabbed = platform::gui::GrabWindow(window, png);
    state = platform::gui::ReadWindow(window);
  };
  // No OnClose handler: the close ends the dialog as Cancel.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  ASSERT_FALSE(QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
      << "no font with Chinese glyphs: run scripts/setup";
  ASSERT_TRUE(grabbed);

  const QImage image(QString::fromStdString(png.string()));
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.width(), state.rect.right);
  EXPECT_EQ(image.height(), state.rect.bottom);
  EXPECT_GT(DistinctColours(image, image.rect()), 8);
  for (const auto& control : state.controls) {
    if (control.id != kEnglish && control.id != kChinese) continue;
    // Text was drawn in the label: its area is far from one flat colour.
    EXPECT_GT(DistinctColours(image, ToQRect(control.rect)), 4) << control.id;
  }
  EXPECT_EQ(state.caption, L"Flashwright 显示测试");
}

TEST(RealWindow, UnansweredBoxIsShownToAPersonWhoAnswersIt) {
  ScriptedDialog dialog;
  int answer = 0;
  dialog.script = [&](HWND window) {
    std::thread worker([&] {
      answer = ::MessageBoxW(window, L"必须重置设备电源， 现在关机?", L"FlashwrightOp操作",
                             MB_YESNO | MB_ICONWARNING);
    });
    EXPECT_TRUE(WaitFor([] { return !platform::gui::OpenMessageBoxes().empty(); }));
    EXPECT_TRUE(platform::gui::PressMessageBoxButton(IDYES));
    worker.join();
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(answer, IDYES);
  ASSERT_FALSE(platform::gui::MessageBoxLog().empty());
  EXPECT_EQ(platform::gui::MessageBoxLog().back().source, platform::gui::AnswerSource::Person);
}

// On the screen as offscreen, what a label comes to show is a line of the
// debugger output, so that a reader of the output reads the window's result
// in both modes.
TEST(RealWindow, ALabelsNewTextGoesToTheDebuggerOutput) {
  ScriptedDialog dialog;
  dialog.script = [&](HWND window) {
    ASSERT_TRUE(WaitFor([&] { return platform::gui::ReadWindow(window).visible; }));
    platform::debug::ClearCaptured();
    const HWND label = ::GetDlgItem(window, kChinese);
    ::SetWindowTextW(label, L"FW on device is already up to date!");
    ::SetWindowTextW(label, L"此设备固件已是最新版本,\r\n无需更新!");
  };
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_TRUE(platform::gui::HasDisplay());
  std::vector<std::wstring> lines;
  for (const auto& record : platform::debug::Captured()) {
    if (record.text.starts_with(L"Label ")) lines.push_back(record.text);
  }
  EXPECT_EQ(lines,
            (std::vector<std::wstring>{L"Label 1004: \"FW on device is already up to date!\"\n",
                                       L"Label 1004: \"此设备固件已是最新版本, 无需更新!\"\n"}));
}

}  // namespace

// Fontconfig keeps its caches until FcFini, which Qt does not call, and
// D-Bus (Qt's accessibility bridge on a display) keeps its connection data:
// not leaks of ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
