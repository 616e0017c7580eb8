// The service control manager's database of the simulated PC
// (state/services/services.json in the machine folder). How long a driver
// takes to stop after the stop control comes from machine.json
// "service_stop_ms" (machine milliseconds, default 0).
#pragma once

#include "sim/api.h"

#include <optional>

#include "win/types.h"

namespace sim {

// machine.json's field of a driver's stop time (machine milliseconds, at most 32 bits).
inline constexpr char kServiceStopMsField[] = "service_stop_ms";

// Tests: the stop time to use instead of machine.json's (nullopt restores it).
SIM_API void OverrideServiceStopDelay(std::optional<ULONGLONG> milliseconds);

}  // namespace sim
