// A block-erase sanitize runs for a while on the drive's clock, refusing
// media and firmware commands meanwhile: the tests that start one wait it
// out on a fast clock, as its status log tells.
#pragma once

#include <gtest/gtest.h>

#include "device/NvmeSSD.h"
#include "fast_clock.h"

namespace test_support {

inline void WaitOutTheSanitize(NvmeSSD& device) {
  const FastClock fast(1000);
  constexpr BYTE kInProgress = 2;
  BYTE log[512] = {};
  for (int second = 0; second < 600; ++second) {
    if (device.GetLog(0x81, sizeof log, log) == 1 && (log[2] & 7) != kInProgress) return;
    Sleep(1000);
  }
  ADD_FAILURE() << "the sanitize did not end";
}

}  // namespace test_support
