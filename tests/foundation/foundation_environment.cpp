// The program's foundation runs on a machine of its own, with the debug-print
// lock the application creates at start-up.
#include <gtest/gtest.h>

#include "DebugPrint.h"
#include "test_machine.h"

namespace {

const bool g_machineReady =
    !test_support::SelectMachine("default", {}, "fw-foundation-tests").empty();

class FoundationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(g_machineReady);
    CreateDebugPrintLock();
  }
  void TearDown() override { DeleteDebugPrintLock(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

}  // namespace
