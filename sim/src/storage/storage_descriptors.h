// The storage descriptors of IOCTL_STORAGE_QUERY_PROPERTY as the class and
// port drivers build them, with the partial answers Windows gives to an
// output that holds only part of the descriptor.
#pragma once

#include "sim/endpoint.h"
#include "storage_endpoints.h"
#include "winioctl.h"

namespace sim::storage {

// The adapter descriptor of the device `key`, whose port driver reports
// `adapter` unless the machine's faults say otherwise.
[[nodiscard]] IoResult AnswerAdapterProperty(Machine& machine, const std::string& key,
                                             const IoRequest& request,
                                             const STORAGE_PROPERTY_QUERY& query,
                                             AdapterFacts adapter);
[[nodiscard]] IoResult AnswerDeviceProperty(const IoRequest& request,
                                            const STORAGE_PROPERTY_QUERY& query,
                                            const DiskFacts& disk);

}  // namespace sim::storage
