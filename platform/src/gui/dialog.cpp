// CDialog and CDialogEx (mfc/dialog.h, afxdialogex.h): the modal run.
#include <QEventLoop>
#include <QTimer>

#include "afxdialogex.h"
#include "dialog_builder.h"
#include "resource_store.h"
#include "window_dispatch.h"
#include "window_registry.h"

using platform::gui::FindWindow;

// The two dialog buttons route to OnOK and OnCancel through the message map, so clicking IDOK or
// IDCANCEL ends the modal run.
IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_BN_CLICKED(IDOK, &CDialog::OnOK)
ON_BN_CLICKED(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_nTemplateId(templateId), m_pParentWnd(parent) {}

// Returns -1 when no template has m_nTemplateId, when this object already has a window, or when
// building fails. lastResult_ is reset first so that a stale value cannot leak into the result.
INT_PTR CDialog::DoModal() {
  const auto dialogTemplate = platform::gui::FindDialogTemplate(m_nTemplateId);
  lastResult_ = -1;
  if (!dialogTemplate || m_hWnd != nullptr) return -1;
  HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  HWND window = platform::gui::BuildDialog(*dialogTemplate, *this, parent);
  if (window == nullptr) return -1;

  // OnInitDialog may already call EndDialog, so the record is checked for modal.ended before
  // showing and again before the loop runs.
  SendMessage(WM_INITDIALOG, 0, 0);
  auto record = FindWindow(window);
  if (record && !record->modal.ended && (dialogTemplate->style & WS_VISIBLE) != 0) {
    ShowWindow(SW_SHOWNORMAL);
  }
  // Looked up again because showing the window can run code that ends or destroys the dialog.
  record = FindWindow(window);
  if (record && !record->modal.ended) {
    QEventLoop loop;
    record->modal.loop = &loop;
    // A dialog not visible yet is shown once the loop first goes idle.
    QTimer::singleShot(0, &loop, [window] {
      const auto idle = FindWindow(window);
      if (idle && !idle->modal.ended && (idle->style & WS_VISIBLE) == 0) {
        ::ShowWindow(window, SW_SHOWNORMAL);
      }
    });
    // Blocks until EndDialog quits this loop through record->modal.loop.
    loop.exec();
    if (const auto after = FindWindow(window)) after->modal.loop = nullptr;
  }
  int result = -1;
  // While the record lives, its stored result is returned and the window destroyed here. If the
  // window is already gone, the value EndDialog kept in lastResult_ is used, or -1 when EndDialog
  // never ran.
  if (const auto ended = FindWindow(window)) {
    result = ended->modal.result;
    ::DestroyWindow(window);
  } else {
    result = lastResult_;
  }
  return result;
}

void CDialog::EndDialog(int result) {
  // Marks the record ended, hides it, clears WS_VISIBLE and quits a running loop. Called before
  // the loop starts, it makes DoModal skip the loop. An unknown handle changes nothing.
  platform::gui::OnWindowThread(m_hWnd, [&] {
    const auto record = FindWindow(m_hWnd);
    if (!record) return;
    record->modal.ended = true;
    record->modal.result = result;
    lastResult_ = result;
    if (record->widget) record->widget->hide();
    record->style &= ~static_cast<DWORD>(WS_VISIBLE);
    if (record->modal.loop != nullptr) record->modal.loop->quit();
  });
}

void CDialog::MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }

// UpdateData(FALSE) moves member values into the controls before the dialog shows; TRUE is the
// return WM_INITDIALOG passes back.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// Controls are read back into the members before ending with IDOK.
void CDialog::OnOK() {
  UpdateData(TRUE);
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // DoModal's WM_INITDIALOG is answered here with OnInitDialog's return value.
    case WM_INITDIALOG: return OnInitDialog();
    case WM_CLOSE:
      // The dialog manager turns a close into the Cancel command.
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}
