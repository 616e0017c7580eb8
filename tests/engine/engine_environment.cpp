// The operation engine runs on a machine of its own.
#include "engine_environment.h"

namespace {

const bool g_machineReady = engine_test::SelectEngineMachine("default", {}, "fw-engine-tests");

}  // namespace
