// The time of a road machine's clock as every process of the machine reads
// it: the base its power record keeps, run on to this moment. A test reads
// it from outside the machine's processes, to measure a run's waits in the
// machine's time rather than the host's.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>

namespace road_test {

// The machine's time since its clock started; none before it started (the
// first process of the machine starts it) or while its record cannot be read.
[[nodiscard]] std::optional<std::chrono::milliseconds> MachineTimeNow(
    const std::filesystem::path& machineFolder);

}  // namespace road_test
