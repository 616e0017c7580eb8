// GUID equality for the platform's own code (device classes, interfaces).
#pragma once

#include <cstring>

#include "guiddef.h"

namespace platform {

[[nodiscard]] inline bool SameGuid(const GUID& a, const GUID& b) {
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

}  // namespace platform
