// Build-and-send of one standard NVMe command on the OFA or Intel RST
// route: the request is built in the caller's buffer (so the caller reads
// the answer from it) and sent by the route's sender. 0 when the request
// cannot hold the record (nothing is sent) or the sender fails.
#pragma once

#include "command/NvmeRequest.h"
#include "command/VendorOperation.h"

namespace standard_command {

struct OfaFields {
  DWORD direction = NVME_NO_DATA_TX;
  DWORD queue = NVME_ADMIN_QUEUE;
  DWORD dataLengthField = 0;
  DWORD returnLength = 0;  // 0: the request's size
};

[[nodiscard]] int SendOfa(VendorOperation& route, HANDLE controller,
                          nvme_request::RequestBuffer& request,
                          const nvme_request::CommandWords& words, const OfaFields& fields);
[[nodiscard]] int SendIrst(VendorOperation& route, HANDLE controller,
                           nvme_request::RequestBuffer& request,
                           const nvme_request::CommandWords& words, BYTE pathId, DWORD dataLength);

}  // namespace standard_command
