// The windows of the process: each handle's record holds the window's kind,
// id, styles, text and the Qt widget that draws it. Records are made and
// changed on the window's thread; the registry's lock only guards lookups,
// so other threads may find a window's thread (PostMessage) at any time.
#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "afxwin.h"
#include "platform/gui_testing.h"

class QEventLoop;

namespace platform::gui {

enum class WindowKind { Dialog, Static, Button, ComboBox, Progress };

struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::wstring text;
};

struct ModalState {
  QEventLoop* loop = nullptr;  // the running modal loop, if any
  bool ended = false;
  int result = -1;
};

struct WindowRecord {
  HWND handle = nullptr;
  DWORD threadId = 0;
  WindowKind kind = WindowKind::Static;
  HWND parent = nullptr;
  int id = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::wstring text;
  QPointer<QWidget> widget;
  CWnd* attached = nullptr;         // the program's object
  std::unique_ptr<CWnd> temporary;  // FromHandle's object when none is attached
  std::vector<HWND> children;       // in creation order
  HFONT font = nullptr;
  bool ownsFont = false;
  HICON icons[2] = {nullptr, nullptr};  // ICON_SMALL, ICON_BIG
  HICON controlIcon = nullptr;          // a static's or a button's image
  std::vector<MenuItem> systemMenu;
  std::unique_ptr<CMenu> systemMenuObject;
  ModalState modal;
  int rangeLower = 0;  // progress bar
  int rangeUpper = 100;
  std::vector<DrawnText> paintedTexts;  // by the window's last paint
};

// Registers a new window of the calling thread and returns its record.
[[nodiscard]] std::shared_ptr<WindowRecord> NewWindow(WindowKind kind);
[[nodiscard]] std::shared_ptr<WindowRecord> FindWindow(HWND window);
void ForgetWindowRecord(HWND window);
// The first control, in creation order, with this ID on a dialog that is
// shown; nullptr when none. On the UI thread.
[[nodiscard]] HWND FindShownControl(int id);
// The CWnd that handles the window's messages (made on first use).
[[nodiscard]] CWnd* WindowObject(WindowRecord& record);

}  // namespace platform::gui
