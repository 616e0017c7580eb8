/*
 * Carries one NVMe command across a USB bridge as three SCSI transfers in a fixed order: the
 * submission, an execute step that moves any data, and the completion. RunStandard and RunVendor
 * check lengths and buffers, then call Run, which picks RunAsmedia or RunJmicron by bridge. Both
 * stop at the first failed transfer and report it through TransferFailed. Outcome carries back
 * both the result and whether all three transfers completed, which RunVendor uses to decide
 * whether a read's staged bytes reach the caller.
 */
#include "tunnels/UsbTunnelRun.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/DeviceLog.h"

namespace usb_tunnel {
namespace {

// How the three transfers of a command ended.
struct Outcome {
  // The result is 0 on success, -1 for a bad NVMe status, or the Windows error of a failed
  // transfer.
  int result = 0;            // the form's answer
  // Stays false when a transfer fails. True with a result of -1 means the device answered with a
  // bad NVMe status.
  bool transferred = false;  // all three transfers went through
};

// A failed transfer (0, 1 or 2): its Windows error, or -1 when there is none.
int TransferFailed(const wchar_t* name, int index) {
  // The error is read before logging, so the log call cannot overwrite it.
  const DWORD error = GetLastError();
  QRX_LOG(L"%s -> DeviceIoControl%d fail, GetLastError: %d\n", name, index, error);
  // SendCdb clears the error before sending, so a transfer rejected without a Windows error yields
  // -1 instead of a 0 that would read as success.
  return error != 0 ? static_cast<int>(error) : -1;
}

int Refuse(const wchar_t* name, DWORD length, DWORD limit) {
  QRX_LOG(L"%s -> Refused: length %lu above the tunnel's %lu\n", name, length, limit);
  SetLastError(ERROR_INVALID_PARAMETER);
  return -1;
}

int RefuseNoBuffer(const wchar_t* name, DWORD length) {
  QRX_LOG(L"%s -> Refused: no buffer for %lu bytes\n", name, length);
  SetLastError(ERROR_INVALID_PARAMETER);
  return -1;
}

Outcome RunAsmedia(VendorOperation& tunnel, HANDLE disk, const wchar_t* name,
                   const TunnelCommand& command, DataPhase phase, void* data, DWORD length) {
  // The phase rides in CDB byte 4 on all three steps, so the bridge sees the same phase throughout
  // the command.
  const BYTE cdb4 = static_cast<BYTE>(phase);
  auto entry = SubmissionEntry(command);
  // Step 0x80 sends the 64-byte submission entry out under EA.
  if (!tunnel.AsSendCdb(disk, kAsToDevice, kAsStepSubmission, 0, cdb4, entry.data(),
                        kAsSubmissionBytes, kDataOut)) {
    return {TransferFailed(name, 0)};
  }
  BOOL executed = FALSE;
  // The execute step 0x81 uses EB for no data and for reads, and EA only when the data flows to
  // the device.
  switch (phase) {
    case DataPhase::None:
      executed =
          tunnel.AsSendCdb(disk, kAsFromDevice, kAsStepExecute, 0, cdb4, nullptr, 0, kNoData);
      break;
    case DataPhase::FromDevice:
      executed =
          tunnel.AsSendCdb(disk, kAsFromDevice, kAsStepExecute, 0, cdb4, data, length, kDataIn);
      break;
    case DataPhase::ToDevice:
      executed =
          tunnel.AsSendCdb(disk, kAsToDevice, kAsStepExecute, 0, cdb4, data, length, kDataOut);
      break;
  }
  if (!executed) return {TransferFailed(name, 1)};
  std::array<BYTE, kAsCompletionBytes> completion{};
  if (!tunnel.AsSendCdb(disk, kAsFromDevice, kAsStepCompletion, 0, cdb4, completion.data(),
                        kAsCompletionBytes, kDataIn)) {
    return {TransferFailed(name, 2)};
  }
  // Only SC is examined on ASMedia, so a completion with SC 0 counts as success whatever its other
  // status bits hold.
  const BYTE sc = AsCompletionStatusCode(completion);
  if (sc != 0) {
    QRX_LOG(L"%s -> Get cpl error! pCplDword3->SF.SC: %u\n", name, sc);
    return {-1, true};
  }
  return {0, true};
}

Outcome RunJmicron(VendorOperation& tunnel, HANDLE disk, const wchar_t* name,
                   const TunnelCommand& command, DataPhase phase, void* data, DWORD length) {
  // Control word 0 and flag 1 are used on every step of the command.
  JmBlock block = JmCommandBlock(command, 0);
  if (!tunnel.JmSendCdb(disk, 1, kJmStepCommandBlock, block.data(), kJmBlockBytes, kDataOut)) {
    return {TransferFailed(name, 0)};
  }
  BOOL executed = FALSE;
  // The data step moves `length` bytes of `data` in place. For vendor forms, that buffer is
  // RunVendor's staging buffer at the rounded size.
  switch (phase) {
    case DataPhase::None:
      executed = tunnel.JmSendCdb(disk, 1, kJmStepNoData, nullptr, 0, kNoData);
      break;
    case DataPhase::FromDevice:
      executed = tunnel.JmSendCdb(disk, 1, kJmStepDataIn, data, length, kDataIn);
      break;
    case DataPhase::ToDevice:
      executed = tunnel.JmSendCdb(disk, 1, kJmStepDataOut, data, length, kDataOut);
      break;
  }
  if (!executed) return {TransferFailed(name, 1)};
  JmBlock completionBlock{};
  // The completion always arrives as a full 512-byte block, from which ReadJmCompletion takes DW0,
  // SC and SCT.
  if (!tunnel.JmSendCdb(disk, 1, kJmStepCompletion, completionBlock.data(), kJmBlockBytes,
                        kDataIn)) {
    return {TransferFailed(name, 2)};
  }
  const JmCompletion completion = ReadJmCompletion(completionBlock);
  QRX_LOG(L"%s -> DW0: 0x%08x, SC: %d, SCT: %d\n", name, completion.dw0, completion.sc,
          completion.sct);
  // A failed NVMe status is a failure on this bridge too.
  return {completion.sc != 0 || completion.sct != 0 ? -1 : 0, true};
}

Outcome Run(VendorOperation& tunnel, HANDLE disk, Bridge bridge, const wchar_t* name,
            const TunnelCommand& command, DataPhase phase, void* data, DWORD length) {
  // Any bridge other than Asmedia is handled as JMicron.
  return bridge == Bridge::Asmedia ? RunAsmedia(tunnel, disk, name, command, phase, data, length)
                                   : RunJmicron(tunnel, disk, name, command, phase, data, length);
}

}  // namespace

int RunStandard(VendorOperation& tunnel, HANDLE disk, Bridge bridge, const wchar_t* name,
                const TunnelCommand& command, DataPhase phase, void* data, DWORD length) {
  // The limit and the buffer check apply only with a data phase. For DataPhase::None, the length
  // becomes 0 below and `data` is not used.
  if (phase != DataPhase::None && length > kMaxTransferLength)
    return Refuse(name, length, kMaxTransferLength);
  if (phase != DataPhase::None && length != 0 && data == nullptr)
    return RefuseNoBuffer(name, length);
  // The transferred flag is dropped because standard forms work on the caller's buffer directly,
  // leaving no copy to decide.
  return Run(tunnel, disk, bridge, name, command, phase, data,
             phase == DataPhase::None ? 0 : length)
      .result;
}

int RunVendor(VendorOperation& tunnel, HANDLE disk, Bridge bridge, const wchar_t* name,
              TunnelCommand command, DataPhase phase, void* data, DWORD length) {
  // With no data phase, CDW10 is forced to 0 and any length or buffer is ignored.
  if (phase == DataPhase::None) {
    command.cdw10 = 0;
    return Run(tunnel, disk, bridge, name, command, phase, nullptr, 0).result;
  }
  // The limit is 65024 (0xFE00), the largest multiple of 512 within 0xFFFF, so the rounded
  // transfer always fits the 16-bit CDB field.
  if (length > kMaxVendorLength) return Refuse(name, length, kMaxVendorLength);
  if (length != 0 && data == nullptr) return RefuseNoBuffer(name, length);
  const DWORD moved = VendorTransferLength(length);
  // The buffer is value-initialized, so the padding past `length` is zero. It has at least one
  // byte so that a zero length still gets a pointer.
  std::unique_ptr<BYTE[]> staging(new (std::nothrow) BYTE[moved == 0 ? 1 : moved]());
  if (!staging) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  // For example, 1000 gives CDW10 250 while 1024 bytes move; 1001 also gives 250, because the
  // division truncates.
  command.cdw10 = length / 4;
  if (phase == DataPhase::ToDevice && length != 0) std::memcpy(staging.get(), data, length);
  // The bridge always sees the rounded size `moved`, never the caller's length.
  const Outcome outcome = Run(tunnel, disk, bridge, name, command, phase, staging.get(), moved);
  // ASMedia hands over nothing after an NVMe error; JMicron copies once the
  // transfers went through.
  const bool deliver = bridge == Bridge::Asmedia ? outcome.result == 0 : outcome.transferred;
  // Only the first `length` bytes go back, so the caller's buffer needs no room for the rounding.
  if (phase == DataPhase::FromDevice && deliver && length != 0)
    std::memcpy(data, staging.get(), length);
  return outcome.result;
}

}  // namespace usb_tunnel
