// A source of the planted device library that reaches outside libraries: by
// name (boost, nlohmann) and by a path that leaves the system's folders
// (vendor/). The contract reports each of the three; the Windows, C runtime
// and C++ headers, zlib and the source's own header beside it pass.
#include <windows.h>
#include <zlib.h>

#include <boost/optional.hpp>
#include <cstring>
#include <vector>

#include "../../vendor/json.hpp"
#include "nlohmann/json.hpp"
#include "planted_outside.h"

int PlantedOutside() { return kPlantedOutsideId + kVendorJsonId; }
