// A stretch of a test on a faster machine clock: waits of machine seconds
// (a time-out's rounds, a drive's job running out) pass in milliseconds.
// Every wait of the program and the drives runs on that one clock, so only
// a case without an upper bound on machine time takes it: on a loaded host
// more machine time passes between two requests.
#pragma once

#include "platform/clock.h"

namespace test_support {

// The machine clock runs `scale` times as fast as real time while this
// lives, then at its scale before.
class FastClock {
 public:
  explicit FastClock(double scale) : before_(platform::clock::Scale()) {
    platform::clock::SetScale(scale);
  }
  ~FastClock() { platform::clock::SetScale(before_); }
  FastClock(const FastClock&) = delete;
  FastClock& operator=(const FastClock&) = delete;

 private:
  double before_;
};

}  // namespace test_support
