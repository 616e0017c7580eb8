// Which front-end serves a request on an NVMe controller's port or disk,
// decided by the driver bound to the controller.
#include "common/names.h"
#include "sim/routes.h"

#include <algorithm>
#include <cwctype>

#include "miniport_request.h"
#include "route_handlers.h"
#include "winerror.h"
#include "winioctl.h"

namespace sim::routes {
namespace {

// Fails the call, rather than setting ReturnCode, when the header is malformed or no miniport
// claims the signature.
std::optional<IoResult> HandleMiniport(const NvmePort& port, const IoRequest& request) {
  BufferedIo io(request);
  if (const auto error = CheckMiniportHeader(io)) return BufferedIo::Fail(*error);
  const SRB_IO_CONTROL header = MiniportHeader(io);
  // HandleOfaMiniport returns nullopt for a signature other than its own, and that request falls
  // through to the unknown-signature failure below.
  if (port.driver == NvmeDriver::Ofa) {
    if (auto answer = HandleOfaMiniport(port.controller, port.maxTransferLength, io)) return answer;
  } else if (port.driver == NvmeDriver::Inbox && SignatureIs(header, "FIRMWARE")) {
    // A wrong control code fails the whole call instead of being answered through ReturnCode.
    if (header.ControlCode != IOCTL_SCSI_MINIPORT_FIRMWARE) {
      return BufferedIo::Fail(ERROR_INVALID_FUNCTION,
                              R"({"route":"inbox_firmware","refused":"control code"})");
    }
    return HandleFirmwareRequest(port.controller, FirmwareDialect::Inbox, port.maxTransferLength,
                                 port.faults, io);
  }
  // A signature the miniport does not know: SRB_STATUS_INVALID_REQUEST.
  return BufferedIo::Fail(ERROR_INVALID_FUNCTION, R"({"refused":"miniport signature"})");
}

}  // namespace

NvmeDriver DriverForService(std::wstring_view service) {
  // The match is a case-insensitive substring, and stornvme is tested first. Example: a service
  // named StorNVMe maps to Inbox, and any name matching neither maps to Ofa.
  if (ContainsNoCase(service, L"stornvme")) return NvmeDriver::Inbox;
  if (ContainsNoCase(service, L"iastor")) return NvmeDriver::IntelRst;
  return NvmeDriver::Ofa;
}

std::optional<IoResult> HandleNvmePort(const NvmePort& port, const IoRequest& request) {
  // nullopt tells the caller this front-end does not handle the request.
  if (request.kind != IoRequest::Kind::Ioctl) return std::nullopt;
  switch (request.code) {
    case IOCTL_SCSI_MINIPORT: return HandleMiniport(port, request);
    case IOCTL_STORAGE_QUERY_PROPERTY: {
      // Only the inbox driver answers protocol property queries on the port.
      if (port.driver != NvmeDriver::Inbox) return std::nullopt;
      BufferedIo io(request);
      return HandleProtocolPropertyQuery(port.controller, io);
    }
    default: return std::nullopt;
  }
}

std::optional<IoResult> HandleNvmeDisk(const NvmePort& port, const IoRequest& request) {
  if (request.kind != IoRequest::Kind::Ioctl) return std::nullopt;
  switch (request.code) {
    case IOCTL_SCSI_PASS_THROUGH:
    case IOCTL_SCSI_PASS_THROUGH_DIRECT: {
      BufferedIo io(request);
      // One handler serves both pass-through codes, told apart only by the DIRECT flag.
      return HandleScsiPassThrough(port.controller, request.code == IOCTL_SCSI_PASS_THROUGH_DIRECT,
                                   port.maxTransferLength, io);
    }
    case IOCTL_STORAGE_PROTOCOL_COMMAND: {
      // Other drivers fail this request with not supported instead of declining it.
      if (port.driver != NvmeDriver::Inbox) {
        return BufferedIo::Fail(ERROR_NOT_SUPPORTED,
                                R"({"refused":"protocol command on a driver without it"})");
      }
      BufferedIo io(request);
      return HandleProtocolCommand(port.controller, port.maxTransferLength, io);
    }
    case IOCTL_STORAGE_QUERY_PROPERTY: {
      if (port.driver != NvmeDriver::Inbox) return std::nullopt;
      BufferedIo io(request);
      return HandleProtocolPropertyQuery(port.controller, io);
    }
    case SMART_RCV_DRIVE_DATA:
    case SMART_SEND_DRIVE_COMMAND:
    case SMART_GET_VERSION:
      // The disk class driver finds no ATA SMART behind an NVMe port.
      return BufferedIo::Fail(ERROR_INVALID_FUNCTION, R"({"refused":"ATA SMART on an NVMe disk"})");
    default: return std::nullopt;
  }
}

}  // namespace sim::routes
