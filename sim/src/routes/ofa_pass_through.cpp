// The OFA miniport's "NvmeMini" requests: one NVMe command, or a controller
// reset. Refusals of a well-formed request come back as the miniport's
// ReturnCode with the call itself succeeding; a signature or control code the
// miniport does not have fails the call (SRB_STATUS_INVALID_REQUEST).
#include <algorithm>
#include <cstring>

#include "miniport_request.h"
#include "ofa_nvme_ioctl.h"
#include "route_handlers.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"

namespace sim::routes {
namespace {

constexpr DWORD kFixedPart = NVME_PASS_THROUGH_DATA_OFFSET;

std::optional<Direction> DirectionField(DWORD value) {
  switch (value) {
    case NVME_NO_DATA_TX: return Direction::None;
    case NVME_FROM_HOST_TO_DEV: return Direction::ToDevice;
    case NVME_FROM_DEV_TO_HOST: return Direction::FromDevice;
    case NVME_BI_DIRECTION: return Direction::Both;
    default: return std::nullopt;
  }
}

// Admin commands the miniport keeps to itself (queue management, abort,
// asynchronous events).
bool MiniportOwnsAdminOpcode(BYTE opcode) {
  switch (opcode) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x08:
    case 0x0C: return true;
    default: return false;
  }
}

IoResult Refuse(BufferedIo& io, DWORD returnCode, std::string decoded) {
  SetReturnCode(io, returnCode);
  return io.Complete(io.Size(), std::move(decoded));
}

IoResult PassThrough(nvme::Controller& controller, DWORD maxTransferLength, BufferedIo& io,
                     const SRB_IO_CONTROL& header) {
  if (MiniportRequestBytes(header) < kFixedPart) {
    return Refuse(io, NVME_IOCTL_INSUFFICIENT_IN_BUFFER,
                  R"({"route":"ofa","refused":"short request"})");
  }
  // The record's last member is the data area's first bytes: a request
  // without data may end before it.
  NVME_PASS_THROUGH_IOCTL request{};
  std::memcpy(&request, io.Bytes().data(), std::min<size_t>(io.Size(), sizeof request));
  const auto raw = io.Range(offsetof(NVME_PASS_THROUGH_IOCTL, NVMeCmd), 64).value();
  const nvme::NvmeCommand command = CommandFromHost(raw);
  const nvme::Queue queue = request.QueueId == NVME_IO_QUEUE ? nvme::Queue::Io : nvme::Queue::Admin;
  auto refuse = [&](DWORD code, std::string_view why, const Transfer& transfer = {}) {
    return Refuse(io, code, DecodeNvme("ofa", queue, command, transfer, std::nullopt, why));
  };

  if (request.QueueId > NVME_IO_QUEUE) return refuse(NVME_IOCTL_INVALID_PATH_TARGET_ID, "queue");
  const auto direction = DirectionField(request.Direction);
  if (!direction) return refuse(NVME_IOCTL_INVALID_DIRECTION_SPECIFIED, "direction");
  if (request.MetaDataLen != 0)
    return refuse(NVME_IOCTL_INVALID_META_BUFFER_LENGTH, "meta-data length");
  if (queue == nvme::Queue::Admin && MiniportOwnsAdminOpcode(command.opcode)) {
    return refuse(NVME_IOCTL_UNSUPPORTED_ADMIN_CMD, "admin command reserved to the driver");
  }

  Transfer transfer;
  if (IsVendorOpcode(queue, command.opcode)) {
    transfer = VendorTransfer(command, *direction);
  } else {
    transfer = StandardTransfer(queue, command);
    // A command may carry no data although its opcode allows it (Set
    // Features without a data structure); otherwise the field must say what
    // the command moves.
    const bool agrees = transfer.bytes != 0 ? *direction == transfer.direction
                                            : *direction == Direction::None ||
                                                  *direction == OpcodeDirection(command.opcode);
    if (!agrees)
      return refuse(NVME_IOCTL_INVALID_DIRECTION_SPECIFIED, "direction disagrees with the opcode",
                    transfer);
  }

  const ULONGLONG requestBytes = MiniportRequestBytes(header);
  const bool toDevice =
      transfer.direction == Direction::ToDevice || transfer.direction == Direction::Both;
  const bool fromDevice =
      transfer.direction == Direction::FromDevice || transfer.direction == Direction::Both;
  if (request.DataBufferLen > requestBytes ||
      (toDevice && transfer.bytes > request.DataBufferLen) ||
      (toDevice && kFixedPart + transfer.bytes > std::min<ULONGLONG>(requestBytes, io.InSize()))) {
    return refuse(NVME_IOCTL_INSUFFICIENT_IN_BUFFER, "data beyond the request", transfer);
  }
  if (request.ReturnBufferLen > io.OutSize() ||
      (fromDevice && kFixedPart + transfer.bytes > request.ReturnBufferLen)) {
    return refuse(NVME_IOCTL_INSUFFICIENT_OUT_BUFFER, "data beyond the return buffer", transfer);
  }
  // The miniport builds no PRP list longer than its maximum transfer.
  if (transfer.bytes > maxTransferLength) {
    return refuse(NVME_IOCTL_PRP_TRANSLATION_ERROR, "transfer beyond the adapter's maximum",
                  transfer);
  }

  const auto data = io.Range(kFixedPart, transfer.bytes).value();
  const nvme::NvmeCompletion completion = RunCommand(controller, queue, command, transfer, data);
  (void)io.Write(ToHostCompletion(completion), offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry));
  SetReturnCode(io, NVME_IOCTL_SUCCESS);
  return io.Complete(io.Size(), DecodeNvme("ofa", queue, command, transfer, completion));
}

}  // namespace

std::optional<IoResult> HandleOfaMiniport(nvme::Controller& controller, DWORD maxTransferLength,
                                          BufferedIo& io) {
  const SRB_IO_CONTROL header = MiniportHeader(io);
  if (!SignatureIs(header, NVME_SIG_STR)) return std::nullopt;
  switch (header.ControlCode) {
    case NVME_PASS_THROUGH_SRB_IO_CODE:
      return PassThrough(controller, maxTransferLength, io, header);
    case NVME_RESET_DEVICE:
      controller.Reset();
      SetReturnCode(io, NVME_IOCTL_SUCCESS);
      return io.Complete(io.Size(), R"({"route":"ofa","reset":true})");
    default:
      return BufferedIo::Fail(ERROR_INVALID_FUNCTION,
                              R"({"route":"ofa","refused":"control code"})");
  }
}

}  // namespace sim::routes
