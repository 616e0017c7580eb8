// One NVMe command as an operation hands it to a transport, whatever the
// route: the command words, the direction of its data and the caller's side
// of that data. The transport builds its route's request around it, sends
// it, and hands the caller the data and completion dword 0 only when the
// command succeeded.
#pragma once

#include <windows.h>

#include <functional>
#include <span>

#include "command/NvmeRequest.h"

// The direction of a command's data (also byte 4 of the ASMedia tunnel's CDB).
enum class DataPhase : BYTE { None = 0, FromDevice = 1, ToDevice = 2 };

struct NvmeCommand {
  nvme_request::CommandWords words;
  DataPhase phase = DataPhase::None;
  // ToDevice: the bytes sent, at the start of the data area.
  std::span<const BYTE> out{};
  // FromDevice: filled from `inOffset` of the data area on success.
  std::span<BYTE> in{};
  DWORD inOffset = 0;
  // Completion dword 0, written on success.
  DWORD* dw0 = nullptr;
};

namespace nvme_command {

// The direction field of the OFA and inbox requests: 0 no data, 1 host to
// device, 2 device to host.
[[nodiscard]] DWORD DirectionField(DataPhase phase);

// Where a route's request keeps the data and completion dword 0.
struct RequestPlaces {
  DWORD dataOffset;
  DWORD dw0Offset;
};

// One exchange in a fresh request of `places.dataOffset + area` bytes (the
// data area page-aligned when asked): the command's data into the area,
// then `buildAndSend` (the route's builder and sender), then, on success
// only, the caller's window of the data and dword 0. 1 on success; 0 when
// the data does not fit the area or the memory cannot be had (nothing is
// sent) or the send failed.
[[nodiscard]] int Exchange(const NvmeCommand& command, RequestPlaces places, DWORD area,
                           bool pageAligned,
                           const std::function<bool(nvme_request::RequestBuffer&)>& buildAndSend);

}  // namespace nvme_command
