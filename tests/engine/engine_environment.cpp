// The operation engine runs on a machine of its own.
#include "engine_environment.h"

#include "test_machine.h"

namespace {

const bool g_machineReady = !test_support::SelectMachine("default", {}, "fw-engine-tests").empty();

const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new engine_test::EngineEnvironment(g_machineReady));

}  // namespace
