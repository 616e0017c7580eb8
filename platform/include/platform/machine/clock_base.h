// The machine's one clock, shared by every process that uses the machine: at
// host wall-clock time `host` the machine time was `machine`, and from there
// it runs `scale` times as fast as host time. The machine's wall clock is
// machine time + `wallOffset`; it last powered on at machine time `boot`. The
// machine folder keeps the base, so a later process carries on where an
// earlier one left off and never sees an earlier time.
#pragma once

#include "win/types.h"

namespace platform::machine {

struct ClockBase {
  ULONGLONG host = 0;       // FILETIME units on the host's wall clock; 0: no base yet
  LONGLONG machine = 0;     // 100 ns units since the machine's clock started
  double scale = 1.0;       // machine seconds per host second
  LONGLONG wallOffset = 0;  // machine wall clock (FILETIME) - machine time
  LONGLONG boot = 0;        // machine time of the last power-on
};

}  // namespace platform::machine
