// The Intel RST adapter: "IntelNvm" carries one NVMe command to the drive at
// a path id, the direction taken from the opcode; "IntelFw " carries the
// firmware requests. The driver fails requests it cannot place (wrong
// version, no drive at the path, data beyond the request) without touching
// the caller's buffer.
#include <cstring>

#include "irst_nvme_ioctl.h"
#include "miniport_request.h"
#include "route_handlers.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"

namespace sim::routes {
namespace {

// Serves one NVMe pass-through on the admin queue after HandleIrstAdapter has checked the header,
// size, address and drive. A vendor opcode takes its direction from the opcode itself; a standard
// one takes its transfer from the command.
IoResult PassThrough(nvme::Controller& controller, DWORD maxTransferLength, BufferedIo& io,
                     const SRB_IO_CONTROL& header) {
  // The request's declared length, capped at the system buffer, so a header that claims more than
  // was sent cannot widen the data window.
  const DWORD requestBytes = std::min<DWORD>(MiniportRequestBytes(header), io.Size());
  // The caller has checked that the buffer holds a whole pass-through record, so value() does not
  // fail.
  const auto request = io.Read<IRST_NVME_PASS_THROUGH>().value();
  const nvme::NvmeCommand command =
      CommandFromHost(io.Range(offsetof(IRST_NVME_PASS_THROUGH, Command), 64).value());
  const bool vendor = IsVendorOpcode(nvme::Queue::Admin, command.opcode);
  const Transfer transfer = vendor ? VendorTransfer(command, OpcodeDirection(command.opcode))
                                   : StandardTransfer(nvme::Queue::Admin, command);
  auto refuse = [&](std::string_view why) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER, DecodeNvme("irst", nvme::Queue::Admin, command,
                                                                transfer, std::nullopt, why));
  };
  if (request.DataBufferOffset != IRST_NVME_DATA_OFFSET) return refuse("data offset");
  // The transfer must fit both the record's declared data length and the bytes the request
  // actually covers.
  if (transfer.bytes > request.DataBufferLength ||
      IRST_NVME_DATA_OFFSET + transfer.bytes > requestBytes) {
    return refuse("transfer beyond the request's data");
  }
  if (transfer.bytes > maxTransferLength) return refuse("transfer beyond the adapter's maximum");
  // Both limits above place the range inside the system buffer.
  const auto data = io.Range(IRST_NVME_DATA_OFFSET, transfer.bytes).value();
  const auto completion = RunCommand(controller, nvme::Queue::Admin, command, transfer, data);
  (void)io.Write(ToHostCompletion(completion), offsetof(IRST_NVME_PASS_THROUGH, Completion));
  SetReturnCode(io, 0);
  // The whole system buffer is offered back, so the caller receives as much of it as its output
  // buffer holds.
  return io.Complete(io.Size(),
                     DecodeNvme("irst", nvme::Queue::Admin, command, transfer, completion));
}

}  // namespace

// Returns nullopt for anything other than IOCTL_SCSI_MINIPORT, leaving it to other routes. Every
// refusal below goes through Fail, so the caller's buffer is left untouched.
std::optional<IoResult> HandleIrstAdapter(const PathIdLookup& lookup, DWORD maxTransferLength,
                                          const IoRequest& request, const RouteFaults& faults) {
  if (request.kind != IoRequest::Kind::Ioctl || request.code != IOCTL_SCSI_MINIPORT)
    return std::nullopt;
  BufferedIo io(request);
  if (const auto error = CheckMiniportHeader(io)) return BufferedIo::Fail(*error);
  const SRB_IO_CONTROL header = MiniportHeader(io);
  const bool nvmeRequest = SignatureIs(header, IRST_NVME_SIGNATURE) &&
                           header.ControlCode == IOCTL_IRST_NVME_PASS_THROUGH;
  const bool firmwareRequest =
      SignatureIs(header, IRST_FIRMWARE_SIGNATURE) && header.ControlCode == IOCTL_IRST_FIRMWARE;
  if (!nvmeRequest && !firmwareRequest) {
    return BufferedIo::Fail(ERROR_INVALID_FUNCTION,
                            R"({"route":"irst","refused":"signature or control code"})");
  }
  // Each request kind needs its own fixed record, checked against both the header's length and the
  // buffer.
  const DWORD fixedPart =
      nvmeRequest ? sizeof(IRST_NVME_PASS_THROUGH) : sizeof(IRST_FIRMWARE_REQUEST);
  // The address record follows the SRB_IO_CONTROL header.
  const auto address = io.Read<IRST_NVME_ADDRESS>(sizeof(SRB_IO_CONTROL));
  if (MiniportRequestBytes(header) < fixedPart || io.Size() < fixedPart || !address) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"irst","refused":"short request"})");
  }
  if (address->Version != IRST_NVME_PASS_THROUGH_VERSION || address->TargetId != 0 ||
      address->Lun != 0) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"irst","refused":"address version, target or LUN"})");
  }
  // An empty lookup counts as no drive at any path id.
  nvme::Controller* controller = lookup ? lookup(address->PathId) : nullptr;
  if (controller == nullptr) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"irst","refused":"no drive at the path id"})");
  }
  // Both request kinds reach the same controller, found by the address's path id.
  if (nvmeRequest) return PassThrough(*controller, maxTransferLength, io, header);
  return HandleFirmwareRequest(*controller, FirmwareDialect::Irst, maxTransferLength, faults, io);
}

}  // namespace sim::routes
