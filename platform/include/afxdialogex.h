// CDialogEx: the dialog of the framework's newer look; here the same as
// CDialog.
#pragma once

#include "afxwin.h"

class PLATFORM_API CDialogEx : public CDialog {
  DECLARE_DYNAMIC(CDialogEx)

 public:
  explicit CDialogEx(UINT templateId, CWnd* parent = nullptr) : CDialog(templateId, parent) {}

  DECLARE_MESSAGE_MAP()
};
