// The discovery machine of this test program, and the debug-print lock the
// program's start-up creates before its first print.
#include "define.h"
#include "discovery_machine.h"

namespace {
[[maybe_unused]] const bool g_ready = [] {
  CreateDebugPrintLock();
  return discovery_test::PrepareMachine();
}();
}  // namespace
