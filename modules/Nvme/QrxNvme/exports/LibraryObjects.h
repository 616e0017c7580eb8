// The library's application object and the process-wide objects that live
// from load to unload (LibraryObjects.cpp defines them all, in their order).
#pragma once

#include <afxstr.h>
#include <afxwin.h>

// The library's application class: it handles no messages and has nothing
// to prepare at start.
class CQrxNvmeApp : public CWinApp {
 public:
  CQrxNvmeApp() = default;
  ~CQrxNvmeApp() override = default;

  BOOL InitInstance() override;

  DECLARE_MESSAGE_MAP()
};

// The name of the proxy driver's service ("QrxPpx").
[[nodiscard]] const CString& ProxyDriverName();
