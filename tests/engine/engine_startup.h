// What the application sets up for the operation engine at start-up and
// takes down at exit: the debug-print, trace-data and flash-detection locks
// and the message tables. Test programs and benchmarks of the engine run it once per process.
#pragma once

#include "DebugPrint.h"
#include "EngineLocks.h"
#include "MessageText.h"

namespace engine_test {

inline void StartEngineServices() {
  CreateDebugPrintLock();
  InitializeCriticalSection(&TraceDataLock);
  InitializeCriticalSection(&SerialNumLock);
  InitializeCriticalSection(&FlashDetectLock);
  AllocMessageTables();
  FillMessageTables();
}

inline void StopEngineServices() {
  FreeMessageTables();
  DeleteCriticalSection(&SerialNumLock);
  DeleteCriticalSection(&FlashDetectLock);
  DeleteCriticalSection(&TraceDataLock);
  DeleteDebugPrintLock();
}

}  // namespace engine_test
