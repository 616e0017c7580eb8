// Every sim test process runs on its own machine in a temp folder, never on
// the user's default machine.
#include "test_machine.h"

namespace {

[[maybe_unused]] const bool g_machineSelected =
    !test_support::SelectFreshMachine("fw-sim-tests").empty();

}  // namespace
