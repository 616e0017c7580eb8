/*
 * Translates a Windows error from the simulated device's Windows path into the errno a Linux
 * driver would report, falling back to EIO for any code not listed.
 */
#include "errno_map.h"

#include <cerrno>

#include "winerror.h"

namespace devnodes {

int ErrnoOf(DWORD windowsError) {
  switch (windowsError) {
    case ERROR_FILE_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_SHARING_VIOLATION: return EBUSY;
    case ERROR_DEVICE_NOT_CONNECTED: return ENODEV;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_INVALID_FUNCTION: return ENOTTY;
    default: return EIO;
  }
}

}  // namespace devnodes
