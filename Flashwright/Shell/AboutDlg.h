// CAboutDlg: the About box of the system menu; no behaviour of its own.
#pragma once

#include <afxdialogex.h>

class CAboutDlg : public CDialogEx {
 public:
  CAboutDlg();

  DECLARE_MESSAGE_MAP()
};
