// The locks that the operation engine shares across objects, besides the
// debug print's: serial-number generation, flash detection with
// configuration generation, and one hex dump in the log. The application
// creates them at start-up and deletes them at exit.
#pragma once

#include <windows.h>

extern CRITICAL_SECTION SerialNumLock;
extern CRITICAL_SECTION FlashDetectLock;
extern CRITICAL_SECTION TraceDataLock;

// Holds FlashDetectLock for its scope, whichever way the detection ends.
class FlashDetectGuard {
 public:
  FlashDetectGuard() { EnterCriticalSection(&FlashDetectLock); }
  ~FlashDetectGuard() { LeaveCriticalSection(&FlashDetectLock); }
  FlashDetectGuard(const FlashDetectGuard&) = delete;
  FlashDetectGuard& operator=(const FlashDetectGuard&) = delete;
};
