/*
 * Fills the caller's request buffer with one standard NVMe command for the OFA or Intel RST route,
 * then sends that same buffer as both request and answer, so the reply lands in place of the
 * request.
 */
#include "command/StandardCommand.h"

namespace standard_command {

int SendOfa(VendorOperation& route, HANDLE controller, nvme_request::RequestBuffer& request,
            const nvme_request::CommandWords& words, const OfaFields& fields) {
  // A zero returnLength means the whole request: a 4096-byte request with returnLength 0 asks for
  // 4096 bytes back.
  const DWORD returnLength = fields.returnLength != 0 ? fields.returnLength : request.size();
  if (!nvme_request::FillOfaRequest(request.span(), words, fields.direction, fields.queue,
                                    fields.dataLengthField, returnLength)) {
    return 0;
  }
  return route.PassThroughSrb(controller, request.data(), request.size(), request.data(),
                              request.size());
}

int SendIrst(VendorOperation& route, HANDLE controller, nvme_request::RequestBuffer& request,
             const nvme_request::CommandWords& words, BYTE pathId, DWORD dataLength) {
  if (!nvme_request::FillIrstRequest(request.span(), words, pathId, dataLength)) return 0;
  return route.PassThroughIrst(controller, request.data(), request.size(), request.data(),
                               request.size());
}

}  // namespace standard_command
