// The errno a Linux driver gives where the simulated device's Windows path
// failed a request with a Windows error.
#pragma once

#include "win/types.h"

namespace devnodes {

[[nodiscard]] int ErrnoOf(DWORD windowsError);

}  // namespace devnodes
