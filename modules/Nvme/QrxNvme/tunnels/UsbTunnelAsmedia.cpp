// The ASMedia tunnel's standard and vendor forms (EA/EB 5A commands).
#include "command/VendorOperation.h"
#include "tunnels/UsbTunnelRun.h"

using usb_tunnel::Bridge;
using usb_tunnel::DataPhase;
using usb_tunnel::RunStandard;
using usb_tunnel::RunVendor;
using usb_tunnel::TunnelCommand;

// Sends an ASMedia standard command with no data step. RunStandard replaces the length with 0 for
// DataPhase::None, so the execute step goes out without a buffer. CDW13 and CDW14 keep
// TunnelCommand's default of 0.
int VendorOperation::AsUsbNvmeStandardNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                             DWORD cdw11, DWORD cdw12) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
  return RunStandard(*this, disk, Bridge::Asmedia, L"VendorOperation::AsUsbNvmeStandardNoData",
                     command, DataPhase::None, nullptr, 0);
}

// Reads straight into `data` during the execute step, with no staging and no rounding. RunStandard
// refuses a length above 0xFFFF, or a nonzero length with a null buffer, by returning -1 with
// ERROR_INVALID_PARAMETER set.
int VendorOperation::AsUsbNvmeStandardRead(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                           DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
  return RunStandard(*this, disk, Bridge::Asmedia, L"VendorOperation::AsUsbNvmeStandardRead",
                     command, DataPhase::FromDevice, data, length);
}

// Follows the same rules as the read, except that the caller's `length` bytes go to the device
// unchanged.
int VendorOperation::AsUsbNvmeStandardWrite(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                            DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
  return RunStandard(*this, disk, Bridge::Asmedia, L"VendorOperation::AsUsbNvmeStandardWrite",
                     command, DataPhase::ToDevice, data, length);
}

// The form without a namespace ID sends NSID 0 through the overload below.
int VendorOperation::AsUsbNvmeVendorNoData(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                           DWORD cdw14) {
  return AsUsbNvmeVendorNoData(disk, 0, opcode, cdw12, cdw13, cdw14);
}

// Vendor commands carry CDW12-14. RunVendor forces CDW10 to 0 when there is no data phase, and
// CDW11 stays 0.
int VendorOperation::AsUsbNvmeVendorNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw12,
                                           DWORD cdw13, DWORD cdw14) {
  const TunnelCommand command{
      .opcode = opcode, .nsid = nsid, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
  return RunVendor(*this, disk, Bridge::Asmedia, L"VendorOperation::AsUsbNvmeVendorNoData", command,
                   DataPhase::None, nullptr, 0);
}

// NSID stays 0. RunVendor sets CDW10 to length / 4 and moves the length rounded up to 512 bytes.
// For example, 100 bytes give CDW10 25 and a 512-byte transfer, and `data` receives its first 100
// bytes only when the NVMe status is good.
int VendorOperation::AsUsbNvmeVendorRead(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                         DWORD cdw14, void* data, DWORD length) {
  const TunnelCommand command{.opcode = opcode, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
  return RunVendor(*this, disk, Bridge::Asmedia, L"VendorOperation::AsUsbNvmeVendorRead", command,
                   DataPhase::FromDevice, data, length);
}

// The data goes out of a zeroed staging buffer, so the padding up to the next 512 bytes reaches
// the device as zeros. Lengths above 65024 are refused.
int VendorOperation::AsUsbNvmeVendorWrite(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                          DWORD cdw14, void* data, DWORD length) {
  const TunnelCommand command{.opcode = opcode, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
  return RunVendor(*this, disk, Bridge::Asmedia, L"VendorOperation::AsUsbNvmeVendorWrite", command,
                   DataPhase::ToDevice, data, length);
}
