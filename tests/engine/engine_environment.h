// The process-wide set-up of the operation engine's test programs, on the
// machine the program selected before its first platform call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine_startup.h"
#include "test_machine.h"

namespace engine_test {

class EngineEnvironment : public ::testing::Environment {
 public:
  explicit EngineEnvironment(bool machineReady) : machineReady_(machineReady) {}
  void SetUp() override {
    ASSERT_TRUE(machineReady_);
    StartEngineServices();
  }
  void TearDown() override { StopEngineServices(); }

 private:
  bool machineReady_;
};

// Selects the program's machine (`templateName` with `edit`'s drives) from a
// namespace-scope initializer and registers the engine's set-up on it; true
// once the machine is ready.
inline bool SelectEngineMachine(const std::string& templateName,
                                const test_support::MachineEdit& edit, std::string_view prefix) {
  const bool ready = !test_support::SelectMachine(templateName, edit, prefix).empty();
  ::testing::AddGlobalTestEnvironment(new EngineEnvironment(ready));
  return ready;
}

}  // namespace engine_test
