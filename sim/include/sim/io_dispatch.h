// The one choke point for device requests: every ReadFile, WriteFile and
// DeviceIoControl that reaches a simulated device passes here, so the current
// machine's faults apply and its trace records the request and its result.
#pragma once

#include "sim/api.h"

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

// The real time this process spent in Dispatch so far, in nanoseconds, over
// all threads: the simulated PC's share of the requests, which a benchmark
// of the host's cost takes away.
[[nodiscard]] SIM_API std::uint64_t DispatchNanoseconds();

}  // namespace sim
