// The process-wide set-up of the operation engine's test programs, on the
// machine the program selected before its first platform call.
#pragma once

#include <gtest/gtest.h>

#include "engine_startup.h"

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

}  // namespace engine_test
