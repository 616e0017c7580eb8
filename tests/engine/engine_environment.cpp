// The operation engine runs on a machine of its own, with the locks and the
// message tables that the application builds at start-up.
#include <gtest/gtest.h>

#include "EngineLocks.h"
#include "MessageText.h"
#include "define.h"
#include "test_machine.h"

namespace {

const bool g_machineReady = !test_support::SelectMachine("default", {}, "fw-engine-tests").empty();

class EngineEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(g_machineReady);
    CreateDebugPrintLock();
    InitializeCriticalSection(&TraceDataLock);
    AllocMessageTables();
    FillMessageTables();
  }
  void TearDown() override {
    FreeMessageTables();
    DeleteCriticalSection(&TraceDataLock);
    DeleteDebugPrintLock();
  }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
