// VendorOperation's tunnel forms: forwards to the ASMedia and JMicron
// tunnels.
#include "command/VendorOperation.h"
#include "tunnels/AsmediaTunnel.h"
#include "tunnels/JmicronTunnel.h"

using usb_tunnel::TunnelCommand;

namespace {

// Sets the standard-form fields: opcode, NSID and CDW10-12. CDW13 and CDW14 keep TunnelCommand's
// default of 0.
TunnelCommand Standard(BYTE opcode, DWORD nsid, DWORD cdw10, DWORD cdw11, DWORD cdw12) {
  return {.opcode = opcode, .nsid = nsid, .cdw10 = cdw10, .cdw11 = cdw11, .cdw12 = cdw12};
}

// Sets the vendor-form fields: opcode, NSID and CDW12-14. CDW10 and CDW11 stay 0 in what this
// returns.
TunnelCommand Vendor(BYTE opcode, DWORD nsid, DWORD cdw12, DWORD cdw13, DWORD cdw14) {
  return {.opcode = opcode, .nsid = nsid, .cdw12 = cdw12, .cdw13 = cdw13, .cdw14 = cdw14};
}

}  // namespace

// ---- ASMedia ----

int VendorOperation::AsSendCdb(HANDLE disk, BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, void* data,
                               DWORD length, BYTE direction) {
  // A temporary AsmediaTunnel built on `disk` serves each call and is destroyed when it returns,
  // so nothing on this side carries from one call to the next. Its result is passed back
  // unchanged.
  return AsmediaTunnel(disk).SendCdb(cdb0, step, cdb3, cdb4, data, length, direction);
}

int VendorOperation::AsUsbNvmeStandardNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                             DWORD cdw11, DWORD cdw12) {
  // With no data phase, a null buffer and zero length are passed.
  return AsmediaTunnel(disk).Standard(Standard(opcode, nsid, cdw10, cdw11, cdw12), DataPhase::None,
                                      nullptr, 0);
}

int VendorOperation::AsUsbNvmeStandardRead(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                           DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  // The caller's buffer and length go to the tunnel as given, with the data flowing from the
  // device.
  return AsmediaTunnel(disk).Standard(Standard(opcode, nsid, cdw10, cdw11, cdw12),
                                      DataPhase::FromDevice, data, length);
}

int VendorOperation::AsUsbNvmeStandardWrite(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                            DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  // Same as the read, with the data flowing to the device.
  return AsmediaTunnel(disk).Standard(Standard(opcode, nsid, cdw10, cdw11, cdw12),
                                      DataPhase::ToDevice, data, length);
}

int VendorOperation::AsUsbNvmeVendorNoData(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                           DWORD cdw14) {
  // The overload without a namespace ID forwards with NSID 0.
  return AsUsbNvmeVendorNoData(disk, 0, opcode, cdw12, cdw13, cdw14);
}

int VendorOperation::AsUsbNvmeVendorNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw12,
                                           DWORD cdw13, DWORD cdw14) {
  // Only the no-data vendor form takes an NSID; the vendor read and write below always pass 0.
  return AsmediaTunnel(disk).Vendor(Vendor(opcode, nsid, cdw12, cdw13, cdw14), DataPhase::None,
                                    nullptr, 0);
}

int VendorOperation::AsUsbNvmeVendorRead(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                         DWORD cdw14, void* data, DWORD length) {
  // NSID is 0, and `data` and `length` pass through untouched to the tunnel's vendor form.
  return AsmediaTunnel(disk).Vendor(Vendor(opcode, 0, cdw12, cdw13, cdw14), DataPhase::FromDevice,
                                    data, length);
}

int VendorOperation::AsUsbNvmeVendorWrite(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                          DWORD cdw14, void* data, DWORD length) {
  // Same as the vendor read, with the data flowing to the device.
  return AsmediaTunnel(disk).Vendor(Vendor(opcode, 0, cdw12, cdw13, cdw14), DataPhase::ToDevice,
                                    data, length);
}

// ---- JMicron ----

int VendorOperation::JmSendCdb(HANDLE disk, BYTE flag, BYTE step, void* data, DWORD length,
                               BYTE direction) {
  // As with AsSendCdb, a fresh JmicronTunnel is built on `disk` for this one call, and flag, step
  // and direction pass through as given.
  return JmicronTunnel(disk).SendCdb(flag, step, data, length, direction);
}

int VendorOperation::JmUsbNvmeStandardNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                             DWORD cdw11, DWORD cdw12) {
  // Mirrors the ASMedia no-data standard form on the JMicron tunnel.
  return JmicronTunnel(disk).Standard(Standard(opcode, nsid, cdw10, cdw11, cdw12), DataPhase::None,
                                      nullptr, 0);
}

int VendorOperation::JmUsbNvmeStandardRead(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                           DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  // The caller's buffer and length are handed over as given, with the data flowing from the
  // device.
  return JmicronTunnel(disk).Standard(Standard(opcode, nsid, cdw10, cdw11, cdw12),
                                      DataPhase::FromDevice, data, length);
}

int VendorOperation::JmUsbNvmeStandardWrite(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw10,
                                            DWORD cdw11, DWORD cdw12, void* data, DWORD length) {
  // Same as the read, with the data flowing to the device.
  return JmicronTunnel(disk).Standard(Standard(opcode, nsid, cdw10, cdw11, cdw12),
                                      DataPhase::ToDevice, data, length);
}

int VendorOperation::JmUsbNvmeVendorNoData(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                           DWORD cdw14) {
  // Forwards with NSID 0, as on ASMedia.
  return JmUsbNvmeVendorNoData(disk, 0, opcode, cdw12, cdw13, cdw14);
}

int VendorOperation::JmUsbNvmeVendorNoData(HANDLE disk, DWORD nsid, BYTE opcode, DWORD cdw12,
                                           DWORD cdw13, DWORD cdw14) {
  // The no-data vendor form is the only JMicron vendor form that carries a caller's NSID.
  return JmicronTunnel(disk).Vendor(Vendor(opcode, nsid, cdw12, cdw13, cdw14), DataPhase::None,
                                    nullptr, 0);
}

int VendorOperation::JmUsbNvmeVendorRead(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                         DWORD cdw14, void* data, DWORD length) {
  // NSID is 0; the buffer and length go to the tunnel's vendor form unchanged.
  return JmicronTunnel(disk).Vendor(Vendor(opcode, 0, cdw12, cdw13, cdw14), DataPhase::FromDevice,
                                    data, length);
}

int VendorOperation::JmUsbNvmeVendorWrite(HANDLE disk, BYTE opcode, DWORD cdw12, DWORD cdw13,
                                          DWORD cdw14, void* data, DWORD length) {
  // Same as the vendor read, with the data flowing to the device.
  return JmicronTunnel(disk).Vendor(Vendor(opcode, 0, cdw12, cdw13, cdw14), DataPhase::ToDevice,
                                    data, length);
}

int VendorOperation::JmUsbNvmeVendorContorl(HANDLE disk, DWORD value) {
  // The value reaches JmicronTunnel::Control unchanged, and its result is returned as is.
  return JmicronTunnel(disk).Control(value);
}

int VendorOperation::JmUsbNvmeReadReg(HANDLE disk, DWORD address, DWORD length, BYTE* buffer) {
  // This method adds no checks of its own; any length or buffer rules rest with
  // JmicronTunnel::ReadRegister.
  return JmicronTunnel(disk).ReadRegister(address, length, buffer);
}
