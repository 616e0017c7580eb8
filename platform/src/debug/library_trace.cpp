/*
 * Forwards one library call's name, function, arguments and result to the current machine's trace
 * record.
 */
#include "platform/library_trace.h"

#include "platform/machine/services.h"

namespace platform {

void TraceLibraryCall(std::string_view library, std::string_view function,
                      std::string_view arguments, int result) {
  machine::Current().RecordLibraryCall(library, function, arguments, result);
}

}  // namespace platform
