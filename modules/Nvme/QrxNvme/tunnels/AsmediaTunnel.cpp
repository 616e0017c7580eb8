/*
 * Drives the ASMedia bridge's three tunnel steps through usb_tunnel's SCSI senders. Submit packs
 * the NVMe command into a submission entry and sends it to the device. Execute moves the data in
 * the direction the phase gives. Complete reads the completion entry back and judges it. Step
 * builds every CDB, with the phase in byte 4 and the length's low 16 bits. SendCdb is a single
 * staged send for callers outside that sequence.
 */
#include "tunnels/AsmediaTunnel.h"

#include "common/DeviceLog.h"
#include "tunnels/UsbTunnelSend.h"

using namespace usb_tunnel;

namespace {
constexpr const wchar_t* kSender = L"VendorOperation::AsSendCdb";
}  // namespace

const wchar_t* AsmediaTunnel::FormName(bool vendor, DataPhase phase) const {
  static constexpr const wchar_t* kNames[2][3] = {
      {L"VendorOperation::AsUsbNvmeStandardNoData", L"VendorOperation::AsUsbNvmeStandardRead",
       L"VendorOperation::AsUsbNvmeStandardWrite"},
      {L"VendorOperation::AsUsbNvmeVendorNoData", L"VendorOperation::AsUsbNvmeVendorRead",
       L"VendorOperation::AsUsbNvmeVendorWrite"}};
  // The column is the phase's integer value, so each row's order of no data, read and write must
  // follow DataPhase's enumerator order.
  return kNames[vendor ? 1 : 0][static_cast<int>(phase)];
}

BOOL AsmediaTunnel::SendCdb(BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, void* data, DWORD length,
                            BYTE direction) const {
  // The CDB carries only the low 16 bits of `length`, while the transfer itself is given the full
  // length.
  return SendCdbStaged(kSender, disk_, AsCdb(cdb0, step, cdb3, cdb4, static_cast<WORD>(length)),
                       kAsCdbLength, data, length, direction);
}

BOOL AsmediaTunnel::Step(BYTE cdb0, BYTE step, DataPhase phase, void* data, DWORD length,
                         BYTE direction) const {
  return usb_tunnel::SendCdb(
      kSender, disk_, AsCdb(cdb0, step, 0, static_cast<BYTE>(phase), static_cast<WORD>(length)),
      kAsCdbLength, data, length, direction);
}

BOOL AsmediaTunnel::Submit(const TunnelCommand& command, DataPhase phase) const {
  auto entry = SubmissionEntry(command);
  return Step(kAsToDevice, kAsStepSubmission, phase, entry.data(), kAsSubmissionBytes, kDataOut);
}

BOOL AsmediaTunnel::Execute(DataPhase phase, void* data, DWORD length) const {
  switch (phase) {
    case DataPhase::FromDevice:
      return Step(kAsFromDevice, kAsStepExecute, phase, data, length, kDataIn);
    case DataPhase::ToDevice:
      return Step(kAsToDevice, kAsStepExecute, phase, data, length, kDataOut);
    case DataPhase::None: break;
  }
  // The None case falls through to here: it is a data-in opcode with no buffer and the no-data
  // direction.
  return Step(kAsFromDevice, kAsStepExecute, phase, nullptr, 0, kNoData);
}

std::optional<int> AsmediaTunnel::Complete(const wchar_t* name, DataPhase phase) const {
  std::array<BYTE, kAsCompletionBytes> completion{};
  if (!Step(kAsFromDevice, kAsStepCompletion, phase, completion.data(), kAsCompletionBytes,
            kDataIn)) {
    return std::nullopt;
  }
  // Only the status code decides; the status type is not read, so a completion with SC 0 passes
  // whatever its type.
  const BYTE sc = AsCompletionStatusCode(completion);
  if (sc == 0) return 0;
  QRX_LOG(L"%s -> Get cpl error! pCplDword3->SF.SC: %u\n", name, sc);
  return -1;
}
