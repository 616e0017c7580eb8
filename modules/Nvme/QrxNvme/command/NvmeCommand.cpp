/*
 * Does the route-independent half of an exchange. DirectionField maps the data phase to the
 * driver's code. Exchange checks the caller's spans against the area, allocates the request,
 * copies outgoing data in, runs the route's callback, and copies incoming data and dword 0 out.
 */
#include "command/NvmeCommand.h"

#include <cstring>

namespace nvme_command {

DWORD DirectionField(DataPhase phase) {
  switch (phase) {
    case DataPhase::ToDevice: return NVME_FROM_HOST_TO_DEV;
    case DataPhase::FromDevice: return NVME_FROM_DEV_TO_HOST;
    case DataPhase::None: break;
  }
  // None, and any value outside the enum, end up here.
  return NVME_NO_DATA_TX;
}

int Exchange(const NvmeCommand& command, RequestPlaces places, DWORD area, bool pageAligned,
             const std::function<bool(nvme_request::RequestBuffer&)>& buildAndSend) {
  // `in` must fit after inOffset: area 512 with inOffset 256 allows 256 bytes. It is tested so
  // that area - inOffset never wraps.
  if (command.out.size() > area || command.inOffset > area ||
      command.in.size() > area - command.inOffset) {
    return 0;
  }
  nvme_request::RequestBuffer request(
      places.dataOffset + area,
      pageAligned ? places.dataOffset : nvme_request::RequestBuffer::kNotAligned);
  if (!request.valid()) return 0;
  if (command.phase == DataPhase::ToDevice && !command.out.empty())
    std::memcpy(request.data() + places.dataOffset, command.out.data(), command.out.size());
  if (!buildAndSend(request)) return 0;
  if (command.phase == DataPhase::FromDevice && !command.in.empty())
    std::memcpy(command.in.data(), request.data() + places.dataOffset + command.inOffset,
                command.in.size());
  if (command.dw0 != nullptr) *command.dw0 = request.ReadDword(places.dw0Offset);
  return 1;
}

}  // namespace nvme_command
