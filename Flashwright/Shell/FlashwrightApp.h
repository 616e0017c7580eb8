// CFlashwrightApp: the application object. InitInstance builds the message
// tables and the four process-wide locks, runs the main dialog modally and
// returns FALSE; ExitInstance releases what InitInstance built.
#pragma once

#include <afxwin.h>

class CFlashwrightApp : public CWinApp {
 public:
  CFlashwrightApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  DECLARE_MESSAGE_MAP()
};

// The locks besides the debug print's: serial-number generation, flash
// detection with configuration generation, and one hex dump in the log.
extern CRITICAL_SECTION SerialNumLock;
extern CRITICAL_SECTION FlashDetectLock;
extern CRITICAL_SECTION TraceDataLock;
