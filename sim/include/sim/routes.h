// The Windows routes to a simulated NVMe controller: what the controller's
// storage port, its disk and an Intel RST adapter answer, as the driver bound
// to the controller presents them. The NVMe drive models call these from
// their HandlePort/HandleDisk.
//
// Inbox driver (stornvme): IOCTL_STORAGE_PROTOCOL_COMMAND and the
//   protocol-specific property queries on the disk, the "FIRMWARE" miniport
//   requests on the port. Only vendor-specific opcodes (admin 0xC0-0xFF, NVM
//   0x80-0xFF) pass the protocol command: the driver serves the standard
//   commands through its own requests (property queries, firmware requests)
//   and refuses them there. The maker's vendor opcodes 0xC0-0xC2 and
//   0xFA-0xFC lie in that range, so they reach the controller.
// OFA miniport: "NvmeMini" pass-through and controller reset on the port.
// Intel RST: "IntelNvm" and "IntelFw " on the adapter, drives by path id;
//   its disks have no protocol command.
// Every disk: SCSI pass-through (buffered and direct) with the SCSI-to-NVMe
//   translation; SMART_RCV_DRIVE_DATA is refused (an NVMe disk has no ATA
//   SMART).
#pragma once

#include "sim/api.h"

#include <functional>
#include <optional>
#include <string_view>

#include "sim/drive_model.h"
#include "sim/endpoint.h"
#include "sim/nvme/controller.h"
#include "win/types.h"

namespace sim::routes {

enum class NvmeDriver { Inbox, Ofa, IntelRst };

// The driver a port's service name stands for: "stornvme" is the inbox
// driver, "iaStor..." Intel RST, any other NVMe service the OFA miniport.
[[nodiscard]] SIM_API NvmeDriver DriverForService(std::wstring_view service);

// Faults the machine injects at the driver level of a route.
struct RouteFaults {
  // Asked once per firmware-information request: true makes the driver
  // answer ERROR_MORE_DATA with the size a complete answer needs, as for a
  // buffer that is too small.
  std::function<bool()> firmwareInfoMoreData;
  // Asked once per firmware request with its function: a ReturnCode makes
  // the driver answer with it and leave the drive alone.
  std::function<std::optional<DWORD>(DWORD function)> firmwareReturnCode;
};

struct NvmePort {
  nvme::Controller& controller;
  NvmeDriver driver = NvmeDriver::Inbox;
  DWORD maxTransferLength = kDefaultMaxTransferLength;
  RouteFaults faults;
};

// A request on the controller's storage-port handle; nullopt for control
// codes the port answers generically.
[[nodiscard]] SIM_API std::optional<IoResult> HandleNvmePort(const NvmePort& port,
                                                             const IoRequest& request);
// A request on the handle of the controller's disk.
[[nodiscard]] SIM_API std::optional<IoResult> HandleNvmeDisk(const NvmePort& port,
                                                             const IoRequest& request);

// The controller at an Intel RST path id, or nullptr when none is there.
using PathIdLookup = std::function<nvme::Controller*(BYTE pathId)>;
// A request on an Intel RST adapter (\\.\ScsiN:).
[[nodiscard]] SIM_API std::optional<IoResult> HandleIrstAdapter(const PathIdLookup& lookup,
                                                                DWORD maxTransferLength,
                                                                const IoRequest& request,
                                                                const RouteFaults& faults = {});

}  // namespace sim::routes
