/*
 * Reads the machine's clock record and turns its machine time from ticks into milliseconds; no
 * readable record, or a host field of zero, gives none.
 */
#include "road_clock.h"

#include "platform/clock.h"
#include "sim/machine.h"

namespace road_test {

std::optional<std::chrono::milliseconds> MachineTimeNow(
    const std::filesystem::path& machineFolder) {
  const auto base = sim::Machine::ReadClock(machineFolder);
  if (!base || base->host == 0) return std::nullopt;
  return std::chrono::milliseconds(platform::clock::MachineTimeOf(*base) /
                                   static_cast<LONGLONG>(platform::clock::kTicksPerMillisecond));
}

}  // namespace road_test
