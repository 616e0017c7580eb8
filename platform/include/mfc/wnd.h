// CWnd: a window of the program. Every window (dialog or control) has a
// handle; a CWnd is attached to it, by the program's own class or by a
// temporary the framework keeps for the window's life (FromHandle,
// GetDlgItem). Messages reach WindowProc on the window's own thread, which
// runs the message map and, for what the map does not handle, the window's
// default behaviour (DefWindowProc). Calls from another thread that change a
// window are carried out on the window's thread, as Windows sends them.
#pragma once

#include "platform/api.h"

#include "afxstr.h"
#include "mfc/gdi.h"
#include "mfc/geometry.h"
#include "mfc/message_map.h"
#include "win/types.h"
#include "win/window_messages.h"
#include "win/window_ui.h"

#define WM_ICONERASEBKGND 0x0027

class CMenu;
class CDataExchange;

namespace platform::gui {
class WindowAccess;
}

class PLATFORM_API CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)

 public:
  CWnd() = default;
  // Destroys a window that still exists.
  ~CWnd() override;

  [[nodiscard]] static CWnd* FromHandle(HWND window);
  // The program's own object of the window, or nullptr when it has none.
  [[nodiscard]] static CWnd* FromHandlePermanent(HWND window);
  [[nodiscard]] HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // Binds this object to the control `id` of `parent`; FALSE when the
  // parent has no such control or it is bound already.
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  BOOL Attach(HWND window);
  HWND Detach();

  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Shows or hides as ShowWindow: the window is first asked with
  // WM_SHOWWINDOW and WM_WINDOWPOSCHANGING, whose handler may clear
  // SWP_SHOWWINDOW; returns whether it was visible before.
  BOOL ShowWindow(int command);
  [[nodiscard]] BOOL IsWindowVisible() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  [[nodiscard]] BOOL IsWindowEnabled() const;
  [[nodiscard]] BOOL IsIconic() const;
  void SetWindowText(LPCTSTR text);
  int GetWindowText(LPTSTR buffer, int size) const;
  void GetWindowText(CString& text) const;
  [[nodiscard]] int GetWindowTextLength() const;
  [[nodiscard]] CWnd* GetDlgItem(int id) const;
  [[nodiscard]] int GetDlgCtrlID() const;
  [[nodiscard]] CWnd* GetParent() const;
  [[nodiscard]] DWORD GetStyle() const;
  [[nodiscard]] DWORD GetExStyle() const;

  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  BOOL SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags);
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, void* region = nullptr,
                    UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

  HICON SetIcon(HICON icon, BOOL bigIcon);
  [[nodiscard]] HICON GetIcon(BOOL bigIcon) const;
  void SetFont(CFont* font, BOOL redraw = TRUE);
  [[nodiscard]] CFont* GetFont() const;
  // The window's system menu (WM_SYSCOMMAND carries the command of the item
  // chosen); with revert TRUE the menu is reset and nullptr returned.
  CMenu* GetSystemMenu(BOOL revert) const;

  int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);
  virtual BOOL DestroyWindow();

  HWND m_hWnd = nullptr;

 protected:
  virtual void DoDataExchange(CDataExchange* exchange);
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The window's own behaviour for a message the map did not handle.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // DefWindowProc for the message being handled.
  LRESULT Default();
  // Called after the window is gone; the object is not used by the
  // framework afterwards.
  virtual void PostNcDestroy();

  afx_msg void OnPaint();
  afx_msg void OnClose();
  afx_msg void OnSysCommand(UINT id, LPARAM lParam);
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnWindowPosChanging(WINDOWPOS* position);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HCURSOR OnQueryDragIcon();

  DECLARE_MESSAGE_MAP()

 private:
  friend class platform::gui::WindowAccess;
};

// The exchange between a dialog's members and its controls; the dialog's
// DoDataExchange binds controls with DDX_Control.
class PLATFORM_API CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate)
      : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Binds `control` to the dialog's control `id` the first time (a control
// already bound stays as it is).
PLATFORM_API void DDX_Control(CDataExchange* exchange, int id, CWnd& control);
