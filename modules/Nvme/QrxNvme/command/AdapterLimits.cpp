/*
 * Asks the storage stack for the adapter descriptor with a standard StorageAdapterProperty query
 * and hands back its MaximumTransferLength. A null `bytes` still works: the call then only reports
 * whether the query succeeded.
 */
#include "command/AdapterLimits.h"

#include <winioctl.h>

#include "common/DeviceLog.h"

namespace adapter_limits {

int MaxTransferLength(HANDLE device, DWORD* bytes) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAdapterProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ADAPTER_DESCRIPTOR descriptor{};
  DWORD returned = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, &descriptor,
                       sizeof descriptor, &returned, nullptr)) {
    QRX_LOG(L"GetMaxTxLength -> DeviceIoControl fail, Getlasterror: %d\n", GetLastError());
    return 0;
  }
  if (bytes != nullptr) *bytes = descriptor.MaximumTransferLength;
  return 1;
}

}  // namespace adapter_limits
