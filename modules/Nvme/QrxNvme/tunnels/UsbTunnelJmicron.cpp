// The JMicron tunnel's standard and vendor forms (A1 commands), and its register read.
#include <cstring>

#include "command/VendorOperation.h"
#include "common/DeviceLog.h"
#include "tunnels/UsbTunnelRun.h"

using usb_tunnel::Bridge;
using usb_tunnel::DataPhase;
using usb_tunnel::RunStandard;
using usb_tunnel::RunVendor;
using usb_tunnel::TunnelCommand;

// Sends a JMicron standard command with no data step. Any length is replaced by 0, and CDW13 and
// CDW14 stay 0.
int VendorOperation::JmUsbNvmeStandardNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                             DWORD cdw11, DWORD cdw12) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
  return RunStandard(*this, disk, Bridge::Jmicron, L"VendorOperation::JmUsbNvmeStandardNoData",
                     command, DataPhase::None, nullptr, 0);
}

// Reads into `data` in place, at exactly `length` bytes with no rounding. Lengths above 0xFFFF, or
// a missing buffer for a nonzero length, are refused with -1 before anything is sent.
int VendorOperation::JmUsbNvmeStandardRead(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                           DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
  return RunStandard(*this, disk, Bridge::Jmicron, L"VendorOperation::JmUsbNvmeStandardRead",
                     command, DataPhase::FromDevice, data, length);
}

// Follows the same rules as the read, with the caller's bytes sent as they are.
int VendorOperation::JmUsbNvmeStandardWrite(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                            DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
  return RunStandard(*this, disk, Bridge::Jmicron, L"VendorOperation::JmUsbNvmeStandardWrite",
                     command, DataPhase::ToDevice, data, length);
}

// The form without a namespace ID forwards with NSID 0.
int VendorOperation::JmUsbNvmeVendorNoData(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                           DWORD cdw14) {
  return JmUsbNvmeVendorNoData(disk, 0, opcode, cdw12, cdw13, cdw14);
}

// For the no-data vendor form, RunVendor clears CDW10 and ignores any buffer.
int VendorOperation::JmUsbNvmeVendorNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw12,
                                           DWORD cdw13, DWORD cdw14) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
  return RunVendor(*this, disk, Bridge::Jmicron, L"VendorOperation::JmUsbNvmeVendorNoData", command,
                   DataPhase::None, nullptr, 0);
}

// Unlike ASMedia, the bytes are copied back to `data` once all three transfers went through, even
// when the completion carries a bad SC or SCT. In that case the result is -1 but the buffer holds
// what the device sent.
int VendorOperation::JmUsbNvmeVendorRead(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                         DWORD cdw14, void* data, DWORD length) {
  const TunnelCommand command{.opcode = opcode, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
  return RunVendor(*this, disk, Bridge::Jmicron, L"VendorOperation::JmUsbNvmeVendorRead", command,
                   DataPhase::FromDevice, data, length);
}

// Lengths are rounded up to 512 bytes, and CDW10 is set to length / 4. For example, 1000 bytes
// give CDW10 250 and 1024 bytes moved, with the padding sent as zeros.
int VendorOperation::JmUsbNvmeVendorWrite(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                          DWORD cdw14, void* data, DWORD length) {
  const TunnelCommand command{.opcode = opcode, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
  return RunVendor(*this, disk, Bridge::Jmicron, L"VendorOperation::JmUsbNvmeVendorWrite", command,
                   DataPhase::ToDevice, data, length);
}

// Always fetches one whole 512-byte block for `address` through a vendor read (opcode 0xFA, CDW12
// = address, CDW13 = 512, CDW14 = 0). The caller then receives its first `length` bytes.
int VendorOperation::JmUsbNvmeReadReg(HANDLE disk, DWORD address, DWORD length, BYTE* buffer) {
  constexpr const wchar_t* kName = L"VendorOperation::JmUsbNvmeReadReg";
  constexpr DWORD kBlock = usb_tunnel::kJmBlockBytes;
  constexpr BYTE kVendorRead = 0xFA;
  // The reply is a single block, so a request larger than 512 bytes cannot be served from it.
  if (length > kBlock) {
    QRX_LOG(L"%s -> Refused: length %lu above the bridge's %lu-byte block\n", kName, length,
            kBlock);
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // A zero length with a null buffer is accepted: the command still runs and nothing is copied.
  if (length != 0 && buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  usb_tunnel::JmBlock local{};
  // RunVendor turns this into CDW10 = 128 (512 / 4) and a 512-byte transfer. That size is already
  // a whole block, so no rounding takes place.
  const int result =
      JmUsbNvmeVendorRead(disk, kVendorRead, address, kBlock, 0, local.data(), kBlock);
  // Zeros stand where nothing arrived.
  if (length != 0) std::memcpy(buffer, local.data(), length);
  // The copy above happens whatever the result, so callers must check the return value before
  // trusting the bytes. After an NVMe error, the bytes are what the device returned.
  return result;
}
