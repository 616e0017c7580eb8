// The one choke point for device requests: every ReadFile, WriteFile and
// DeviceIoControl that reaches a simulated device passes here, so the current
// machine's faults apply and its trace records the request and its result.
#pragma once

#include "sim/api.h"

#include <chrono>
#include <cstdint>
#include <string>

#include "sim/endpoint.h"

namespace sim {

class Machine;

// Applies faults, calls the endpoint and writes the trace record, all on the
// current machine (Machine::Current()) under its lock.
[[nodiscard]] SIM_API IoResult Dispatch(Endpoint& endpoint, const std::wstring& path,
                                        const IoRequest& request);
// The same on a given machine (tests and tools that hold their own Machine).
[[nodiscard]] SIM_API IoResult Dispatch(Machine& machine, Endpoint& endpoint,
                                        const std::wstring& path, const IoRequest& request);

// Time this process has spent inside Dispatch (the device's work, fault
// matching and the trace record together), so that a benchmark can tell the
// host's share of a request from the simulator's.
[[nodiscard]] SIM_API std::chrono::nanoseconds TimeInDispatch();
// The requests this process has sent through Dispatch, for the same
// benchmarks' costs per request.
[[nodiscard]] SIM_API std::uint64_t RequestsDispatched();

}  // namespace sim
