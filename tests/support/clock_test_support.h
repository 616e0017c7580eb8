// Shared fixture of the clock tests: each test runs on its own clock settings
// and gives the process's clock back as it found it (wall clock and uptime
// carried forward by the machine time the test used).
#pragma once

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace clock_test {

// A scale at which the clock practically stands still while a test reads it.
inline constexpr double kFrozen = 1e-6;

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedScale_ = platform::clock::Scale();
    savedBias_ = platform::clock::TimeZoneBias();
    savedMono_ = platform::clock::MonotonicTicks();
    savedUtc_ = platform::clock::NowUtc();
    savedUptime_ = platform::clock::MillisecondsSinceBoot() * platform::clock::kTicksPerMillisecond;
  }
  void TearDown() override {
    const ULONGLONG elapsed = platform::clock::MonotonicTicks() - savedMono_;
    platform::clock::SetScale(savedScale_);
    platform::clock::SetTimeZoneBias(savedBias_);
    platform::clock::SetNowUtc(savedUtc_ + elapsed);
    platform::clock::SetBootUtc(savedUtc_ + elapsed - (savedUptime_ + elapsed));
  }

 private:
  double savedScale_ = 1;
  LONG savedBias_ = 0;
  ULONGLONG savedMono_ = 0;
  ULONGLONG savedUtc_ = 0;
  ULONGLONG savedUptime_ = 0;
};

}  // namespace clock_test
