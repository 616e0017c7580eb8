// Dialogs: a window made from a dialog template of the program's resource
// script (platform/resources.h), run modally with DoModal. The template's
// positions and sizes are dialog units of the dialog's font, turned into
// pixels as Windows does (MapDialogRect).
#pragma once

#include "platform/api.h"

#include "mfc/wnd.h"

class PLATFORM_API CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)

 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);

  // Creates the dialog, calls OnInitDialog, shows it (a dialog whose
  // template lacks WS_VISIBLE is shown when its loop first goes idle) and
  // handles messages until EndDialog or the window's destruction. Returns
  // EndDialog's result; -1 when the dialog could not be created or its
  // window was destroyed without EndDialog.
  virtual INT_PTR DoModal();
  // Ends the modal run with `result` once the current handler returns.
  void EndDialog(int result);
  void MapDialogRect(LPRECT rect) const;

 protected:
  // Binds the controls (DoDataExchange); TRUE lets the framework set the
  // focus.
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  UINT m_nIDHelp;
  UINT m_nTemplateId;
  CWnd* m_pParentWnd;

  DECLARE_MESSAGE_MAP()

 private:
  int lastResult_ = -1;  // EndDialog's result, for a window destroyed since
};
