// The front-ends behind nvme_routes.h, one per request family. Each returns
// nullopt when the request is not one it serves (a signature or property
// that belongs to someone else), so the dispatcher can answer as the driver
// does for requests it does not know.
#pragma once

#include <optional>

#include "buffered_io.h"
#include "ntddscsi.h"
#include "sim/nvme/controller.h"
#include "sim/routes.h"

namespace sim::routes {

// "NvmeMini" on an OFA port; a data area beyond the adapter's maximum
// transfer is one the miniport cannot map.
[[nodiscard]] std::optional<IoResult> HandleOfaMiniport(nvme::Controller& controller,
                                                        DWORD maxTransferLength, BufferedIo& io);

// The two shapes of the Windows firmware requests.
enum class FirmwareDialect {
  Inbox,  // "FIRMWARE": request block at 28, information V1, download V1
  Irst,   // "IntelFw ": address at 28, request block at 32, information V2, download V2
};
// The firmware request (signature already matched) on the given controller.
[[nodiscard]] IoResult HandleFirmwareRequest(nvme::Controller& controller, FirmwareDialect dialect,
                                             DWORD maxTransferLength, const RouteFaults& faults,
                                             BufferedIo& io);

// IOCTL_STORAGE_PROTOCOL_COMMAND on an inbox-driver disk.
[[nodiscard]] IoResult HandleProtocolCommand(nvme::Controller& controller, DWORD maxTransferLength,
                                             BufferedIo& io);
// IOCTL_STORAGE_QUERY_PROPERTY with a protocol-specific property on an
// inbox-driver disk or port; nullopt for the other properties.
[[nodiscard]] std::optional<IoResult> HandleProtocolPropertyQuery(nvme::Controller& controller,
                                                                  BufferedIo& io);

// IOCTL_SCSI_PASS_THROUGH(_DIRECT) on a disk, translated to NVMe.
[[nodiscard]] IoResult HandleScsiPassThrough(nvme::Controller& controller, bool direct,
                                             DWORD maxTransferLength, BufferedIo& io);

}  // namespace sim::routes
