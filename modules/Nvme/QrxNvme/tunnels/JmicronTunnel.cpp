/*
 * Drives the JMicron bridge's tunnel steps, each one an A1 CDB with the tunnel flag and a step
 * number. Submit sends a 512-byte command block. Execute picks the data step by phase. Complete
 * reads the 512-byte completion block and fails on a nonzero SC or SCT. Control and ReadRegister
 * are entry points of this bridge alone. Control sends a command block on its own, with no execute
 * or completion step. ReadRegister runs a whole-block vendor read through the base class's Vendor
 * form and copies the front of it.
 */
#include "tunnels/JmicronTunnel.h"

#include <cstring>

#include "common/DeviceLog.h"
#include "tunnels/UsbTunnelSend.h"

using namespace usb_tunnel;

namespace {

constexpr const wchar_t* kSender = L"VendorOperation::JmSendCdb";
// Step always sets this flag, while SendCdb lets its caller choose it.
constexpr BYTE kTunnelFlag = 1;
constexpr BYTE kVendorRead = 0xFA;

}  // namespace

const wchar_t* JmicronTunnel::FormName(bool vendor, DataPhase phase) const {
  static constexpr const wchar_t* kNames[2][3] = {
      {L"VendorOperation::JmUsbNvmeStandardNoData", L"VendorOperation::JmUsbNvmeStandardRead",
       L"VendorOperation::JmUsbNvmeStandardWrite"},
      {L"VendorOperation::JmUsbNvmeVendorNoData", L"VendorOperation::JmUsbNvmeVendorRead",
       L"VendorOperation::JmUsbNvmeVendorWrite"}};
  return kNames[vendor ? 1 : 0][static_cast<int>(phase)];
}

BOOL JmicronTunnel::SendCdb(BYTE flag, BYTE step, void* data, DWORD length, BYTE direction) const {
  return SendCdbStaged(kSender, disk_, JmCdb(flag, step, static_cast<WORD>(length)), kJmCdbLength,
                       data, length, direction);
}

BOOL JmicronTunnel::Step(BYTE step, void* data, DWORD length, BYTE direction) const {
  return usb_tunnel::SendCdb(kSender, disk_, JmCdb(kTunnelFlag, step, static_cast<WORD>(length)),
                             kJmCdbLength, data, length, direction);
}

BOOL JmicronTunnel::Submit(const TunnelCommand& command, DataPhase /*phase*/) const {
  // The command block does not encode the phase, which is why the parameter goes unused; the phase
  // only picks the execute step.
  JmBlock block = JmCommandBlock(command, 0);
  return Step(kJmStepCommandBlock, block.data(), kJmBlockBytes, kDataOut);
}

BOOL JmicronTunnel::Execute(DataPhase phase, void* data, DWORD length) const {
  switch (phase) {
    case DataPhase::FromDevice: return Step(kJmStepDataIn, data, length, kDataIn);
    case DataPhase::ToDevice: return Step(kJmStepDataOut, data, length, kDataOut);
    case DataPhase::None: break;
  }
  return Step(kJmStepNoData, nullptr, 0, kNoData);
}

std::optional<int> JmicronTunnel::Complete(const wchar_t* name, DataPhase /*phase*/) const {
  JmBlock block{};
  if (!Step(kJmStepCompletion, block.data(), kJmBlockBytes, kDataIn)) return std::nullopt;
  const JmCompletion completion = ReadJmCompletion(block);
  // Logged on every completion, successful or not, with DW0 and both status fields.
  QRX_LOG(L"%s -> DW0: 0x%08x, SC: %d, SCT: %d\n", name, completion.dw0, completion.sc,
          completion.sct);
  // A failed NVMe status is a failure on this bridge too.
  return completion.sc != 0 || completion.sct != 0 ? -1 : 0;
}

// Only the command-block step is sent, so success means only that the transfer went through; no
// NVMe status exists to judge. Answers 1 or 0, not the tunnel's 0/-1 convention.
int JmicronTunnel::Control(DWORD value) const {
  JmBlock block = JmControlBlock(value);
  if (Step(kJmStepCommandBlock, block.data(), kJmBlockBytes, kDataOut)) return 1;
  // Saved before logging and restored after it, so the caller reads the failed transfer's own
  // error whatever the log call does.
  const DWORD error = GetLastError();
  QRX_LOG(L"%s -> DeviceIoControl0 fail, GetLastError: %d\n",
          L"VendorOperation::JmUsbNvmeVendorContorl", error);
  SetLastError(error);  // the caller reads it
  return 0;
}

int JmicronTunnel::ReadRegister(DWORD address, DWORD length, BYTE* buffer) const {
  // Checked before anything is sent, because the copy at the end reads from a block of exactly 512
  // bytes.
  if (length > kJmBlockBytes) {
    QRX_LOG(L"%s -> Refused: length %lu above the bridge's %lu-byte block\n",
            L"VendorOperation::JmUsbNvmeReadReg", length, kJmBlockBytes);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A null buffer is allowed only with length 0; the block is then read and thrown away.
  if (length != 0 && buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  JmBlock block{};
  // CDW13 always asks for the full 512-byte block, whatever `length` is. For length 16, Vendor
  // sets CDW10 to 128 and moves 512 bytes, and the caller gets the first 16.
  const TunnelCommand command{.opcode = kVendorRead, .cdw12 = address, .cdw13 = kJmBlockBytes};
  const int result = Vendor(command, DataPhase::FromDevice, block.data(), kJmBlockBytes);
  if (result == 0 && length != 0) std::memcpy(buffer, block.data(), length);
  return result;
}
