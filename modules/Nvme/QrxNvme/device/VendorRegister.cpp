// The vendor register read (opcode 0xFA, sub-command 0x00) on every route:
// the first member of the vendor command set.
#include <cstring>
#include <vector>

#include "command/NvmeRequest.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

using nvme_request::RequestBuffer;

namespace {

constexpr BYTE kVendorRead = 0xFA;
constexpr BYTE kSubReadReg = 0x00;

DWORD Padded(DWORD length) { return (length + 3) & ~DWORD{3}; }

}  // namespace

int NvmeSSD::ReadReg(DWORD address, DWORD length, BYTE* buffer) {
  switch (Route()) {
    case NvmeRoute::Usb: return ReadRegUsb(address, length, buffer);
    case NvmeRoute::Irst: return ReadRegIrstDriver(address, length, buffer);
    case NvmeRoute::Inbox: return ReadRegInboxDriver(address, length, buffer);
    case NvmeRoute::Ofa: break;
  }
  return ReadRegOfaDriver(address, length, buffer);
}

int NvmeSSD::ReadRegOfaDriver(DWORD address, DWORD length, BYTE* buffer) {
  const DWORD padded = Padded(length);
  RequestBuffer request(nvme_request::kOfaDataOffset + padded);
  if (!request.valid() ||
      !BuildSrbCommand(request.data(), request.size(), address, kVendorRead, kSubReadReg,
                       NVME_FROM_DEV_TO_HOST, static_cast<WORD>(padded), 0)) {
    return 0;
  }
  if (!PassThroughSrb(m_controllerHandle, request.data(), request.size(), request.data(),
                      request.size()))
    return 0;
  return nvme_request::CopyOut(request, nvme_request::kOfaDataOffset, buffer, length) ? 1 : 0;
}

int NvmeSSD::ReadRegInboxDriver(DWORD address, DWORD length, BYTE* buffer) {
  const DWORD padded = Padded(length);
  RequestBuffer request(nvme_request::kInboxDataOffset + padded);
  if (!request.valid() ||
      !BuildInboxCommand(request.data(), request.size(), address, kVendorRead, kSubReadReg,
                         NVME_FROM_DEV_TO_HOST, static_cast<WORD>(padded), 0)) {
    return 0;
  }
  if (!PassThroughInbox(m_diskHandle, request.data(), request.size(), request.data(),
                        request.size()))
    return 0;
  return nvme_request::CopyOut(request, nvme_request::kInboxDataOffset, buffer, length) ? 1 : 0;
}

int NvmeSSD::ReadRegIrstDriver(DWORD address, DWORD length, BYTE* buffer) {
  const DWORD padded = Padded(length);
  RequestBuffer request(nvme_request::kIrstDataOffset + padded);
  if (!request.valid() ||
      !BuildIrstCommand(request.data(), request.size(), address, kVendorRead, kSubReadReg,
                        NVME_FROM_DEV_TO_HOST, static_cast<WORD>(padded), 0)) {
    return 0;
  }
  if (!PassThroughIrst(m_controllerHandle, request.data(), request.size(), request.data(),
                       request.size()))
    return 0;
  return nvme_request::CopyOut(request, nvme_request::kIrstDataOffset, buffer, length) ? 1 : 0;
}

int NvmeSSD::ReadRegUsb(DWORD address, DWORD length, BYTE* buffer) {
  constexpr const wchar_t* kName = L"NvmeSSD::ReadRegUsb";
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia:
      return UsbResult(kName, AsUsbNvmeVendorRead(m_diskHandle, kVendorRead, address, length, 0,
                                                  buffer, length));
    case UsbBridgeKind::Jmicron:
      return UsbResult(kName, JmUsbNvmeReadReg(m_diskHandle, address, length, buffer));
    case UsbBridgeKind::Maker: break;
  }
  return UsbResult(kName, m_bridgeNvme.nvme_read(m_bridgeHandle, kVendorRead, address, length, 0,
                                                 buffer, length));
}
