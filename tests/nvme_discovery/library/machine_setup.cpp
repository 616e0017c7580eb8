// The discovery machine of this test program (see discovery_machine.h).
#include "discovery_machine.h"

namespace {
[[maybe_unused]] const bool g_ready = discovery_test::PrepareMachine();
}  // namespace
