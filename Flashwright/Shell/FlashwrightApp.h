// CFlashwrightApp: the application object. InitInstance takes the PC's one
// program name first, builds the message tables and the four process-wide
// locks, runs the main dialog modally and returns FALSE; ExitInstance
// releases what InitInstance built. A second program on the PC touches no
// drive: it says so and ends.
#pragma once

#include <afxwin.h>

#include "EngineLocks.h"

// The name of the mutex one running program holds, machine-wide.
inline constexpr wchar_t kOneProgramMutexName[] = L"Global\\Flashwright.OneProgramPerPC";
// The exit code of a program that ended because another one runs
// (ERROR_ALREADY_EXISTS, the mutex's answer).
inline constexpr int kExitAnotherProgramRuns = 183;

class CFlashwrightApp : public CWinApp {
 public:
  CFlashwrightApp();

  BOOL InitInstance() override;
  int ExitInstance() override;

  DECLARE_MESSAGE_MAP()

 private:
  // Says that another program runs: a line of the debug print, and in an
  // attended run (no LAZY_MODE) a message box.
  static void ReportAnotherProgram();

  HANDLE m_hOneProgram = nullptr;
  BOOL m_bAnotherProgramRuns = FALSE;
};
