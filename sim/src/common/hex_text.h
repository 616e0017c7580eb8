// Bytes as lower-case hex text, two digits a byte: the form the trace and
// the state files give data in. Sixteen bytes at a time where the CPU has
// SSE2, as every request's data passes here.
#pragma once

#include <cstddef>
#include <string>

#include "win/types.h"

namespace sim {

// Appends the `size` bytes at `data` to `out`.
void AppendHex(std::string& out, const BYTE* data, std::size_t size);

}  // namespace sim
