// The program's resources: the main dialog (102) and the About box (100),
// the icons (files beside the program) and the string table.
#include <afxwin.h>
#include <commctrl.h>

#include "Resource.h"
#include "ResourceScript.h"
#include "platform/resources.h"

namespace {

using platform::resources::DialogControl;
using platform::resources::kButtonClass;
using platform::resources::kComboBoxClass;
using platform::resources::kProgressClass;
using platform::resources::kStaticClass;

// Both dialogs share this style. DS_SHELLFONT uses the face name and the size 8 that each template
// supplies.
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT;

platform::resources::DialogTemplate MainDialog() {
  // Sizes are in dialog units: 347 by 96 at the origin. WS_THICKFRAME makes the dialog resizable
  // and WS_EX_APPWINDOW gives it its own taskbar button. The status text and the progress bar both
  // start at x 70 with width 224 and overlap, both transparent.
  return {IDD_FLASHWRIGHT_DIALOG,
          0,
          0,
          347,
          96,
          L"Flashwright",
          kDialogStyle | WS_THICKFRAME,
          WS_EX_APPWINDOW,
          L"MS Shell Dlg",
          8,
          {
              {kStaticClass, L"Static", IDC_STATIC_TITLE, 3, 9, 64, 16, WS_VISIBLE | SS_RIGHT},
              {kComboBoxClass, L"", IDC_COMBO_DEVICE, 70, 8, 224, 151,
               WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
              {kButtonClass, L"", IDC_BTN_RESCAN, 302, 8, 36, 30, WS_VISIBLE | WS_TABSTOP},
              {kButtonClass, L"", IDC_BTN_STATUS, 21, 27, 36, 30, WS_VISIBLE},
              {kStaticClass, L"", IDC_STATIC_STATUS, 70, 29, 224, 30, WS_VISIBLE | SS_LEFT,
               WS_EX_TRANSPARENT},
              {kProgressClass, L"", IDC_PROGRESS, 70, 31, 224, 21, WS_VISIBLE, WS_EX_TRANSPARENT},
              {kButtonClass, L"", IDC_BTN_UPDATE, 91, 64, 36, 30, WS_VISIBLE | WS_TABSTOP},
              {kButtonClass, L"", IDCANCEL, 187, 64, 36, 30, WS_VISIBLE | WS_TABSTOP},
          }};
}

// A fixed 170 by 62 modal frame. The icon static's text "#128" names resource 128, IDR_MAINFRAME,
// which is registered below.
platform::resources::DialogTemplate AboutBox() {
  return {
      IDD_ABOUTBOX,
      0,
      0,
      170,
      62,
      L"About Flashwright",
      kDialogStyle | DS_MODALFRAME,
      0,
      L"MS Shell Dlg",
      8,
      {
          {kStaticClass, L"#128", -1, 14, 14, 21, 20, WS_VISIBLE | SS_ICON},
          {kStaticClass, L"Flashwright, Version 1.0", -1, 42, 14, 114, 8, WS_VISIBLE},
          {kButtonClass, L"OK", IDOK, 113, 41, 50, 14, WS_VISIBLE | WS_GROUP | BS_DEFPUSHBUTTON},
      }};
}

platform::resources::Script ProgramScript() {
  platform::resources::Script script;
  script.dialogs = {MainDialog(), AboutBox()};
  // IDR_MAINFRAME and each IDI_ id in Resource.h have exactly one entry here.
  script.icons = {
      {IDR_MAINFRAME, "icons/app.png"},
      {IDI_READY, "icons/ready.png"},
      {IDI_PASS, "icons/pass.png"},
      {IDI_FAIL, "icons/fail.png"},
      {IDI_WARNING, "icons/warning.png"},
      {IDI_SEARCH, "icons/search.png"},
      {IDI_UPDATE_EN, "icons/update_en.png"},
      {IDI_UPDATE_CN, "icons/update_cn.png"},
      {IDI_UPDATE_DISABLE_EN, "icons/update_disable_en.png"},
      {IDI_UPDATE_DISABLE_CN, "icons/update_disable_cn.png"},
      {IDI_QUIT_EN, "icons/quit_en.png"},
      {IDI_QUIT_CN, "icons/quit_cn.png"},
      {IDI_YES_EN, "icons/yes_en.png"},
      {IDI_YES_CN, "icons/yes_cn.png"},
      {IDI_NO_EN, "icons/no_en.png"},
      {IDI_NO_CN, "icons/no_cn.png"},
  };
  // AFX_IDS_APP_TITLE is MFC's string id for the application title.
  script.strings = {{IDS_ABOUTBOX, L"&About Flashwright..."}, {AFX_IDS_APP_TITLE, L"Flashwright"}};
  return script;
}

}  // namespace

void RegisterFlashwrightResources() {
  // A function-local static is built once, on the first call, with thread-safe initialisation, so
  // later calls do nothing; the registration lives until the program exits.
  static const platform::resources::Registration registration(ProgramScript());
}
