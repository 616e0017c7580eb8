// The adapter's maximum transfer length (IOCTL_STORAGE_QUERY_PROPERTY,
// StorageAdapterProperty) on a controller handle: what splits the firmware
// downloads into pieces.
#pragma once

#include <windows.h>

namespace adapter_limits {

// 1 and *bytes = MaximumTransferLength; 0 (logged, *bytes untouched) when
// the query fails.
[[nodiscard]] int MaxTransferLength(HANDLE device, DWORD* bytes);

}  // namespace adapter_limits
