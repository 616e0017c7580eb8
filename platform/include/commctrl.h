// Common controls: their initialisation (nothing to do here: the controls
// are always available) and the progress bar's class and styles.
#pragma once

#include "platform/api.h"

#include "win/types.h"

typedef struct tagINITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_STANDARD_CLASSES 0x00004000

#define PROGRESS_CLASSW L"msctls_progress32"
#define PROGRESS_CLASS PROGRESS_CLASSW
#define PBS_SMOOTH 0x01

// TRUE for a record of the right size, else FALSE.
PLATFORM_API BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);
