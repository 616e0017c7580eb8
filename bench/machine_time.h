// The time a benchmark's process spends in the simulated PC rather than in
// the host code it measures: every call the platform makes to the machine
// (its services and the registry, device tree, service database, hardware
// and programs they hand out), every device request (sim's dispatch) and
// every file search over the machine's drives (FindFirstFileW, which lists
// and looks up the mapped host folder). On a real PC these are the work of
// Windows and the drive, not of the host library.
//
// A benchmark that links machine_time.cpp (and exports its symbols, so that
// the platform finds them first) has the machine's services handed to the
// platform through a timing layer; the file search is timed the same way.
#pragma once

#include <chrono>
#include <cstdint>

namespace bench_support {

// Time this process has spent in the machine so far; calls nested in one
// another count once.
[[nodiscard]] std::chrono::nanoseconds TimeInMachine();
// The machine-service calls (device requests included) timed so far.
[[nodiscard]] std::uint64_t MachineCalls();
// Whether the platform took the timed services: false when the platform
// found the machine's own entry point first, so only device requests count.
[[nodiscard]] bool ServicesTimed();

}  // namespace bench_support
