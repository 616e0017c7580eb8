// What a handle opened on a simulated device reaches: a controller's storage
// port, a disk, a volume, a USB hub, a driver's control device. Drive models
// implement endpoints; the device namespace opens them; every request passes
// the one dispatch function that writes the trace (sim/io_dispatch.h).
#pragma once

#include "sim/api.h"

#include <memory>
#include <string>

#include "win/types.h"

namespace sim {

// One DeviceIoControl, ReadFile or WriteFile as the endpoint sees it. The
// buffers are the caller's; an endpoint never reads past inSize or writes past
// outSize.
struct IoRequest {
  enum class Kind { Ioctl, Read, Write } kind = Kind::Ioctl;
  DWORD code = 0;  // control code for Ioctl
  const void* in = nullptr;
  DWORD inSize = 0;
  void* out = nullptr;
  DWORD outSize = 0;
  ULONGLONG offset = 0;  // byte offset for Read/Write on disks and volumes
};

struct IoResult {
  BOOL ok = FALSE;
  DWORD bytesReturned = 0;
  DWORD error = 0;  // Windows error when !ok
  // Decoded form of the request for the trace (opcode, CDB, NVMe status, ...),
  // as a JSON object text; empty when there is nothing to add.
  std::string decoded;
  // Set where `decoded` comes from the simulator's own JSON writers or
  // literals: the trace takes it as JSON without looking (a debug build
  // still checks). Another device's form is checked, and kept as a string
  // when it is no JSON.
  bool decodedIsJson = false;
};

// What a device throws when it loses its power in the middle of a request:
// the request never completes. sim::Dispatch answers it as Windows answers a
// request to a device that went away (ERROR_DEVICE_NOT_CONNECTED).
struct DeviceLost {};

class SIM_API Endpoint {
 public:
  virtual ~Endpoint() = default;
  // A short stable name for the trace ("nvme0", "disk1", "volume C:").
  [[nodiscard]] virtual std::string TraceName() const = 0;
  [[nodiscard]] virtual IoResult Handle(const IoRequest& request) = 0;
  // Whether a second open of the endpoint may share it (false for exclusive
  // devices such as a driver's control device).
  [[nodiscard]] virtual bool Shareable() const { return true; }
};

}  // namespace sim
