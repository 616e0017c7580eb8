// Who holds each device open, with what access and sharing, so that a new
// open is refused as Windows refuses it: ERROR_ACCESS_DENIED on an exclusive
// device already open, ERROR_SHARING_VIOLATION when the access asked for and
// the sharing granted on either side do not agree.
#pragma once

#include <cstdint>

#include "sim/endpoint.h"
#include "win/types.h"

namespace sim::device_namespace {

// Registers an open; returns its ticket, or 0 with the error in *error.
[[nodiscard]] std::uint64_t AddOpen(const Endpoint& endpoint, DWORD access, DWORD share,
                                    DWORD* error);
void RemoveOpen(const Endpoint& endpoint, std::uint64_t ticket);

[[nodiscard]] bool WantsRead(DWORD access);
[[nodiscard]] bool WantsWrite(DWORD access);

}  // namespace sim::device_namespace
