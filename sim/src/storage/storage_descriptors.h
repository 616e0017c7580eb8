// The storage descriptors of IOCTL_STORAGE_QUERY_PROPERTY as the class and
// port drivers build them, with the partial answers Windows gives to an
// output that holds only part of the descriptor.
#pragma once

#include "sim/endpoint.h"
#include "storage_endpoints.h"
#include "winioctl.h"

namespace sim::storage {

[[nodiscard]] IoResult AnswerAdapterProperty(const IoRequest& request,
                                             const STORAGE_PROPERTY_QUERY& query,
                                             const AdapterFacts& adapter);
[[nodiscard]] IoResult AnswerDeviceProperty(const IoRequest& request,
                                            const STORAGE_PROPERTY_QUERY& query,
                                            const DiskFacts& disk);

}  // namespace sim::storage
