// CWnd (mfc/wnd.h): the program's object of a window, forwarding to the
// window functions, and the window's default behaviour.
#include <QIcon>
#include <QPixmap>

#include "app_caption.h"
#include "font_table.h"
#include "icons.h"
#include "paint.h"
#include "window_access.h"
#include "window_dispatch.h"
#include "window_registry.h"

using platform::gui::FindWindow;

namespace {

// Reads a window's record on the window's thread; `fallback` when the
// window does not exist.
template <typename T, typename Read>
T ReadRecord(HWND window, T fallback, Read read) {
  T result = fallback;
  // The lambda writes into result by reference, so fallback is returned unchanged when the window
  // has no record.
  platform::gui::OnWindowThread(window, [&] {
    if (const auto record = FindWindow(window)) result = read(*record);
  });
  return result;
}

}  // namespace

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // An object without a handle, such as a temporary whose handle Attach cleared, returns here
  // without looking up the registry.
  if (m_hWnd == nullptr) return;
  const auto record = FindWindow(m_hWnd);
  // Only the program's attached object takes the window down with it; the record's temporary only
  // drops its handle.
  if (record && record->attached == this) {
    ::DestroyWindow(m_hWnd);
  } else if (record && record->temporary.get() == this) {
    m_hWnd = nullptr;
  }
}

// Returns the attached object, or else the record's temporary, which is made on first use; returns
// nullptr only for an unknown handle.
CWnd* CWnd::FromHandle(HWND window) {
  const auto record = FindWindow(window);
  return record ? platform::gui::WindowObject(*record) : nullptr;
}

// Unlike FromHandle, this never makes a temporary: it returns nullptr when the window has only a
// temporary object.
CWnd* CWnd::FromHandlePermanent(HWND window) {
  const auto record = FindWindow(window);
  return record ? record->attached : nullptr;
}

BOOL CWnd::Attach(HWND window) {
  const auto record = FindWindow(window);
  // Fails for an unknown window, for a window that already has a program object, or when this
  // object already holds a handle.
  if (!record || record->attached != nullptr || m_hWnd != nullptr) return FALSE;
  record->attached = this;
  // The handle is cleared before the reset so that the temporary's destructor returns at its null
  // check instead of looking the window up.
  if (record->temporary) record->temporary->m_hWnd = nullptr;
  record->temporary.reset();
  m_hWnd = window;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  // The record is unlinked only when this object is the one attached; m_hWnd is cleared and the
  // old handle returned either way.
  if (const auto record = FindWindow(window); record && record->attached == this) {
    record->attached = nullptr;
  }
  m_hWnd = nullptr;
  return window;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) return FALSE;
  // A null parent or a missing control fails before Attach; otherwise the result is Attach's.
  HWND control = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return control != nullptr ? Attach(control) : FALSE;
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowTextW(m_hWnd, text); }
int CWnd::GetWindowText(LPTSTR buffer, int size) const {
  return ::GetWindowTextW(m_hWnd, buffer, size);
}

void CWnd::GetWindowText(CString& text) const {
  const int length = ::GetWindowTextLengthW(m_hWnd);
  // One extra slot for the terminator: with the text "OK", length is 2, so the buffer holds 3 and
  // up to 3 is passed as the size.
  std::wstring buffer(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(m_hWnd, buffer.data(), length + 1);
  // Trimmed to the count actually copied, which drops the terminator and any slack if the text got
  // shorter between the two calls.
  buffer.resize(static_cast<std::size_t>(copied));
  text = buffer.c_str();
}

int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthW(m_hWnd); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

CWnd* CWnd::GetParent() const {
  const auto record = FindWindow(m_hWnd);
  // A top-level window's parent is null, and FromHandle(nullptr) finds no record and returns
  // nullptr.
  return record ? FromHandle(record->parent) : nullptr;
}

DWORD CWnd::GetStyle() const {
  // Read on the window's thread; an unknown window reads as style 0.
  return ReadRecord(m_hWnd, DWORD{0}, [](const platform::gui::WindowRecord& r) { return r.style; });
}

DWORD CWnd::GetExStyle() const {
  return ReadRecord(m_hWnd, DWORD{0},
                    [](const platform::gui::WindowRecord& r) { return r.exStyle; });
}

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  // The repaint flag is ignored; the z-order and activation are left as they are.
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  // The insert-after window is ignored. The result is OnWindowThread's, so a window with a record
  // but no widget still gets TRUE.
  return platform::gui::OnWindowThread(m_hWnd,
                                       [&] {
                                         const auto record = FindWindow(m_hWnd);
                                         if (!record || !record->widget) return;
                                         if ((flags & SWP_NOMOVE) == 0) record->widget->move(x, y);
                                         if ((flags & SWP_NOSIZE) == 0)
                                           record->widget->resize(cx, cy);
                                         // SW_SHOWNA shows the window without activating it. Hide
                                         // is applied after show, so with both flags set the
                                         // window ends up hidden.
                                         if ((flags & SWP_SHOWWINDOW) != 0)
                                           ::ShowWindow(m_hWnd, SW_SHOWNA);
                                         if ((flags & SWP_HIDEWINDOW) != 0)
                                           ::ShowWindow(m_hWnd, SW_HIDE);
                                       })
             ? TRUE
             : FALSE;
}

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::RedrawWindow(LPCRECT rect, void*, UINT flags) {
  return ::RedrawWindow(m_hWnd, rect, nullptr, flags);
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  HICON old = nullptr;
  platform::gui::OnWindowThread(m_hWnd, [&] {
    const auto record = FindWindow(m_hWnd);
    if (!record) return;
    // Each size has its own slot, and the icon previously in it is returned.
    HICON& slot = record->icons[bigIcon ? ICON_BIG : ICON_SMALL];
    old = slot;
    slot = icon;
    // Only the big icon becomes the Qt window icon; the small one is only stored.
    if (record->widget && bigIcon) {
      record->widget->setWindowIcon(QIcon(QPixmap::fromImage(platform::gui::IconImage(icon))));
    }
  });
  return old;
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  return ReadRecord(m_hWnd, HICON{nullptr}, [&](const platform::gui::WindowRecord& r) {
    return r.icons[bigIcon ? ICON_BIG : ICON_SMALL];
  });
}

void CWnd::SetFont(CFont* font, BOOL) {
  platform::gui::OnWindowThread(m_hWnd, [&] {
    const auto record = FindWindow(m_hWnd);
    // A null font leaves the current font in place. Only the handle is stored, and ownsFont is not
    // changed.
    if (!record || font == nullptr) return;
    record->font = static_cast<HFONT>(font->m_hObject);
    if (record->widget) record->widget->setFont(platform::gui::QtFontOf(record->font));
  });
}

CFont* CWnd::GetFont() const {
  // With no font set, nullptr is passed to CFont::FromHandle.
  return CFont::FromHandle(ReadRecord(m_hWnd, HFONT{nullptr},
                                      [](const platform::gui::WindowRecord& r) { return r.font; }));
}

int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  // The framework names a box without a caption after the application.
  if (caption == nullptr) {
    const CString appCaption = platform::mfc::AppCaption();
    return ::MessageBoxW(m_hWnd, text, appCaption, type);
  }
  return ::MessageBoxW(m_hWnd, text, caption, type);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  // Always TRUE: the result of the exchange is not reported.
  CDataExchange exchange(this, saveAndValidate);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE; }

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // The message map comes first; DefWindowProc runs only when no entry handled the message.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return DispatchMapped(message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_SYSCOMMAND:
      // The low four bits of an SC_ code are used by the system, so they are masked off before
      // matching.
      switch (wParam & 0xFFF0) {
        // Sent rather than acted on here, so that the window's own WM_CLOSE handling runs, which
        // by default ends in DestroyWindow.
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_PAINT: platform::gui::PaintNatively(m_hWnd); return 0;
    case WM_ERASEBKGND:
    // Returning 1 reports the background as erased, so nothing else erases it.
    case WM_ICONERASEBKGND: return 1;
    default: return 0;
  }
}

LRESULT CWnd::Default() {
  // Replays the message being dispatched, so the On handlers below get the default for it.
  const MSG& current = platform::gui::CurrentMessage();
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

void CWnd::PostNcDestroy() {}

void CWnd::OnPaint() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

void DDX_Control(CDataExchange* exchange, int id, CWnd& control) {
  // A control that already has a handle is skipped, so a later UpdateData does not try to attach
  // it again.
  if (exchange == nullptr || control.m_hWnd != nullptr) return;
  control.SubclassDlgItem(static_cast<UINT>(id), exchange->m_pDlgWnd);
}
