// CFlashwrightApp: the application object. InitInstance builds the message
// tables and the four process-wide locks, runs the main dialog modally and
// returns FALSE; ExitInstance releases what InitInstance built.
#pragma once

#include <afxwin.h>

#include "EngineLocks.h"

class CFlashwrightApp : public CWinApp {
 public:
  CFlashwrightApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  DECLARE_MESSAGE_MAP()
};
