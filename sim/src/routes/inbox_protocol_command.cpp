// IOCTL_STORAGE_PROTOCOL_COMMAND as the inbox NVMe driver serves it: the
// record must be version 1 of 84 bytes for NVMe with a 64-byte command; the
// command, error information and data buffers must lie in the request; only
// vendor-specific opcodes pass; a vendor command's NDT (CDW10) must match
// the request's transfer length. A command error still completes the call:
// ReturnStatus and ErrorCode carry it.
#include <cstring>

#include "route_handlers.h"
#include "sim/nvme_exchange.h"
#include "winerror.h"
#include "winioctl.h"

namespace sim::routes {
namespace {

constexpr DWORD kCommandOffset = offsetof(STORAGE_PROTOCOL_COMMAND, Command);
constexpr DWORD kErrorInfoBytes = 64;  // an error information log entry

bool Inside(ULONGLONG offset, ULONGLONG length, ULONGLONG limit) {
  return offset <= limit && length <= limit - offset;
}

}  // namespace

IoResult HandleProtocolCommand(nvme::Controller& controller, DWORD maxTransferLength,
                               BufferedIo& io) {
  const auto record = io.Read<STORAGE_PROTOCOL_COMMAND>();
  if (!record || io.InSize() < sizeof(STORAGE_PROTOCOL_COMMAND)) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"inbox","refused":"short request"})");
  }
  const STORAGE_PROTOCOL_COMMAND& r = *record;
  if (r.Version != STORAGE_PROTOCOL_STRUCTURE_VERSION ||
      r.Length != sizeof(STORAGE_PROTOCOL_COMMAND) || r.ProtocolType != ProtocolTypeNvme ||
      r.CommandLength != STORAGE_PROTOCOL_COMMAND_LENGTH_NVME ||
      !Inside(kCommandOffset, r.CommandLength, io.InSize())) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER,
                            R"({"route":"inbox","refused":"record header"})");
  }
  const nvme::NvmeCommand command = CommandFromHost(io.Range(kCommandOffset, 64).value());
  const nvme::Queue queue = r.CommandSpecific == STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND
                                ? nvme::Queue::Io
                                : nvme::Queue::Admin;
  auto fail = [&](DWORD error, std::string_view why, const Transfer& transfer = {}) {
    return BufferedIo::Fail(error,
                            DecodeNvme("inbox", queue, command, transfer, std::nullopt, why));
  };
  if (r.CommandSpecific != STORAGE_PROTOCOL_SPECIFIC_NVME_ADMIN_COMMAND &&
      r.CommandSpecific != STORAGE_PROTOCOL_SPECIFIC_NVME_NVM_COMMAND) {
    return fail(ERROR_INVALID_PARAMETER, "command set");
  }
  if ((r.ErrorInfoLength != 0 && !Inside(r.ErrorInfoOffset, r.ErrorInfoLength, io.OutSize())) ||
      (r.DataToDeviceTransferLength != 0 &&
       !Inside(r.DataToDeviceBufferOffset, r.DataToDeviceTransferLength, io.InSize())) ||
      (r.DataFromDeviceTransferLength != 0 &&
       !Inside(r.DataFromDeviceBufferOffset, r.DataFromDeviceTransferLength, io.OutSize()))) {
    return fail(ERROR_INVALID_PARAMETER, "buffer beyond the request");
  }
  if (r.DataToDeviceTransferLength != 0 && r.DataFromDeviceTransferLength != 0) {
    return fail(ERROR_INVALID_PARAMETER, "bidirectional transfer");
  }
  if (!IsVendorOpcode(queue, command.opcode)) {
    return fail(ERROR_INVALID_FUNCTION, "standard command through the protocol command");
  }
  const bool toDevice = r.DataToDeviceTransferLength != 0;
  const DWORD length = toDevice ? r.DataToDeviceTransferLength : r.DataFromDeviceTransferLength;
  const DWORD offset = toDevice ? r.DataToDeviceBufferOffset : r.DataFromDeviceBufferOffset;
  const Transfer transfer = VendorTransfer(command, length == 0 ? Direction::None
                                                    : toDevice  ? Direction::ToDevice
                                                                : Direction::FromDevice);
  // NDT counts whole dwords of the request's buffer: a request length that
  // NDT does not describe disagrees with the command.
  if (length != 0 && command.cdw10 != length / 4)
    return fail(ERROR_INVALID_PARAMETER, "NDT disagrees with the transfer length", transfer);
  if (length > maxTransferLength)
    return fail(ERROR_INVALID_PARAMETER, "transfer beyond the adapter's maximum", transfer);

  const auto data = io.Range(offset, transfer.bytes).value();
  const auto completion = RunCommand(controller, queue, command, transfer, data);
  STORAGE_PROTOCOL_COMMAND answer = r;
  answer.ReturnStatus =
      completion.Ok() ? STORAGE_PROTOCOL_STATUS_SUCCESS : STORAGE_PROTOCOL_STATUS_ERROR;
  answer.ErrorCode = completion.Ok() ? 0 : StatusField(completion);
  answer.FixedProtocolReturnData = completion.dw0;
  std::memcpy(io.Bytes().data(), &answer, offsetof(STORAGE_PROTOCOL_COMMAND, Command));
  if (!completion.Ok() && r.ErrorInfoLength >= kErrorInfoBytes) {
    // Error information log entry: error count, SQ id, command id, status field.
    auto entry = io.Range(r.ErrorInfoOffset, kErrorInfoBytes).value();
    std::fill(entry.begin(), entry.end(), BYTE{0});
    const ULONGLONG count = 1;
    std::memcpy(entry.data(), &count, 8);
    const WORD status = completion.status;
    std::memcpy(entry.data() + 12, &status, 2);
  }
  return io.Complete(io.Size(), DecodeNvme("inbox", queue, command, transfer, completion));
}

}  // namespace sim::routes
