// The standard controls of a dialog. Their state lives with the window, so a
// control object adds no data to CWnd (a CWnd of a combo box may be used as a
// CComboBox).
#pragma once

#include "platform/api.h"

#include "afxstr.h"
#include "mfc/wnd.h"

class PLATFORM_API CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)

 public:
  HICON SetIcon(HICON icon);
  [[nodiscard]] HICON GetIcon() const;
};

class PLATFORM_API CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)

 public:
  HICON SetIcon(HICON icon);
  [[nodiscard]] HICON GetIcon() const;
  [[nodiscard]] UINT GetButtonStyle() const;
};

// A drop-down list. Indices are 0-based; CB_ERR answers an index out of
// range. Only the person choosing an entry sends CBN_SELCHANGE.
class PLATFORM_API CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)

 public:
  // The new entry's index (sorted in with CBS_SORT, else at the end).
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  // The number of entries left, or CB_ERR.
  int DeleteString(UINT index);
  void ResetContent();
  [[nodiscard]] int GetCount() const;
  // The selected index, or CB_ERR when none is; -1 clears the selection
  // (and returns CB_ERR, as Windows does).
  int SetCurSel(int index);
  [[nodiscard]] int GetCurSel() const;
  // The entry's length, or CB_ERR.
  int GetLBText(int index, LPTSTR buffer) const;
  void GetLBText(int index, CString& text) const;
  [[nodiscard]] int GetLBTextLen(int index) const;
};
