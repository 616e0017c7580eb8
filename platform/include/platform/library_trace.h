// The machine's record of a call into an outside library: the SATA library
// stand-in reports each of its exports' calls here, with the arguments as a
// JSON array text, so that a call shows in the trace beside the requests it
// sent.
#pragma once

#include "platform/api.h"

#include <string_view>

namespace platform {

PLATFORM_API void TraceLibraryCall(std::string_view library, std::string_view function,
                                   std::string_view arguments, int result);

}  // namespace platform
