// Identify Controller (Status) and Identify Namespace (StatusLun): a window
// of the 4096-byte structure on every route. A window that does not lie
// inside the structure is refused before anything is sent.
#include <vector>

#include "command/StandardCommand.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

using nvme_request::CommandWords;
using nvme_request::RequestBuffer;

namespace {

constexpr DWORD kIdentifyBytes = 4096;
constexpr DWORD kCnsNamespace = 0;
constexpr DWORD kCnsController = 1;
constexpr DWORD kOfaIdentifyRequest = nvme_request::kOfaDataOffset + kIdentifyBytes;  // 4248
constexpr DWORD kIrstIdentifyRequest = 8356;
constexpr DWORD kQueryBytes = nvme_request::kQueryDataOffset + kIdentifyBytes;  // 4144
constexpr DWORD kIdentifyVendorIdOffset = 0;
constexpr DWORD kIdentifyNamespaceCountOffset = 516;

bool WindowFits(DWORD offset, DWORD length, const void* out) {
  if (out == nullptr || offset > kIdentifyBytes || length > kIdentifyBytes - offset) {
    QRX_LOG(L"Identify window refused: offset %u, length %u\n", offset, length);
    return false;
  }
  return true;
}

CommandWords IdentifyWords(DWORD nsid, DWORD cns) {
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_IDENTIFY;
  words.nsid = nsid;
  words.cdw10 = cns;
  return words;
}

int OfaIdentify(VendorOperation& route, HANDLE controller, DWORD nsid, DWORD cns, DWORD offset,
                DWORD length, void* out) {
  RequestBuffer request(kOfaIdentifyRequest);
  standard_command::OfaFields fields;
  fields.direction = NVME_FROM_DEV_TO_HOST;
  fields.dataLengthField = kIdentifyBytes;
  if (!standard_command::SendOfa(route, controller, request, IdentifyWords(nsid, cns), fields))
    return 0;
  return nvme_request::CopyOut(request, nvme_request::kOfaDataOffset + offset, out, length) ? 1 : 0;
}

int IrstIdentify(VendorOperation& route, HANDLE controller, BYTE pathId, DWORD nsid, DWORD cns,
                 DWORD offset, DWORD length, void* out) {
  RequestBuffer request(kIrstIdentifyRequest);
  if (!standard_command::SendIrst(route, controller, request, IdentifyWords(nsid, cns), pathId,
                                  kIdentifyBytes)) {
    return 0;
  }
  return nvme_request::CopyOut(request, nvme_request::kIrstDataOffset + offset, out, length) ? 1
                                                                                             : 0;
}

}  // namespace

// ---- Identify Controller ----

int NvmeSSD::Status(DWORD offset, DWORD length, void* out) {
  switch (Route()) {
    case NvmeRoute::Usb: return StatusUsb(offset, length, out);
    case NvmeRoute::Irst: return StatusIrstDriver(offset, length, out);
    case NvmeRoute::Inbox: return StatusInboxDriver(offset, length, out);
    case NvmeRoute::Ofa: break;
  }
  return StatusOfaDriver(offset, length, out);
}

int NvmeSSD::StatusUsb(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  std::vector<BYTE> identify(kIdentifyBytes);
  int result = 0;
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia:
      result = AsUsbNvmeStandardRead(m_diskHandle, 0, NVME_ADMIN_COMMAND_IDENTIFY, kCnsController,
                                     0, 0, identify.data(), kIdentifyBytes);
      break;
    case UsbBridgeKind::Jmicron:
      result = JmUsbNvmeStandardRead(m_diskHandle, 0, NVME_ADMIN_COMMAND_IDENTIFY, kCnsController,
                                     0, 0, identify.data(), kIdentifyBytes);
      break;
    case UsbBridgeKind::Maker:
      result = m_bridgeNvme.nvme_read(m_bridgeHandle, NVME_ADMIN_COMMAND_IDENTIFY, kCnsController,
                                      0, 0, identify.data(), kIdentifyBytes);
      break;
  }
  if (!UsbResult(L"NvmeSSD::StatusUsb", result)) return 0;
  std::memcpy(out, identify.data() + offset, length);
  return 1;
}

int NvmeSSD::StatusIrstDriver(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  return IrstIdentify(*this, m_controllerHandle, static_cast<BYTE>(m_scsiPathId), 0, kCnsController,
                      offset, length, out);
}

int NvmeSSD::StatusOfaDriver(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  return OfaIdentify(*this, m_controllerHandle, 0, kCnsController, offset, length, out);
}

int NvmeSSD::StatusInboxDriver(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  RequestBuffer query(kQueryBytes);
  if (!query.valid()) {
    QRX_LOG(L"StatusInboxDriver: allocate buffer failed, exit.\n");
    return 0;
  }
  if (!nvme_request::FillProtocolQuery(query.span(), StorageAdapterProtocolSpecificProperty,
                                       NVMeDataTypeIdentify, kCnsController, 0, kIdentifyBytes)) {
    return 0;
  }
  const BOOL result = nvme_request::SendProtocolQuery(m_diskHandle, query);
  if (!nvme_request::QueryDescriptorValid(query)) {
    QRX_LOG(
        L"StatusInboxDriver: Get Identify Controller Data - data descriptor header not valid. "
        L"LastError: 0x%08x\n",
        GetLastError());
    return result;
  }
  const DWORD data = nvme_request::kQueryDataOffset;
  const DWORD vendorId = query.ReadDword(data + kIdentifyVendorIdOffset) & 0xFFFF;
  const DWORD namespaces = query.ReadDword(data + kIdentifyNamespaceCountOffset);
  if (vendorId == 0 || namespaces == 0) {
    QRX_LOG(L"StatusInboxDriver: Identify Controller Data not valid.\n");
    return result;
  }
  (void)nvme_request::CopyOut(query, data + offset, out, length);
  QRX_LOG(L"StatusInboxDriver: ***Identify Controller Data succeeded***.\n");
  return result;
}

// ---- Identify Namespace ----

int NvmeSSD::StatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  switch (Route()) {
    case NvmeRoute::Usb: return StatusLunUsb(nsIndex, offset, length, out);
    case NvmeRoute::Irst: return StatusLunIrstDriver(nsIndex, offset, length, out);
    case NvmeRoute::Inbox: return StatusLunInboxDriver(nsIndex, offset, length, out);
    case NvmeRoute::Ofa: break;
  }
  return StatusLunOfaDriver(nsIndex, offset, length, out);
}

// The tunnels always ask namespace 1; the maker's bridge carries no NSID.
int NvmeSSD::StatusLunUsb(DWORD /*nsIndex*/, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  std::vector<BYTE> identify(kIdentifyBytes);
  int result = 0;
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia:
      result = AsUsbNvmeStandardRead(m_diskHandle, 1, NVME_ADMIN_COMMAND_IDENTIFY, kCnsNamespace, 0,
                                     0, identify.data(), kIdentifyBytes);
      break;
    case UsbBridgeKind::Jmicron:
      result = JmUsbNvmeStandardRead(m_diskHandle, 1, NVME_ADMIN_COMMAND_IDENTIFY, kCnsNamespace, 0,
                                     0, identify.data(), kIdentifyBytes);
      break;
    case UsbBridgeKind::Maker:
      result = m_bridgeNvme.nvme_read(m_bridgeHandle, NVME_ADMIN_COMMAND_IDENTIFY, kCnsNamespace, 0,
                                      0, identify.data(), kIdentifyBytes);
      break;
  }
  if (!UsbResult(L"NvmeSSD::StatusLunUsb", result)) return 0;
  std::memcpy(out, identify.data() + offset, length);
  return 1;
}

int NvmeSSD::StatusLunIrstDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  return IrstIdentify(*this, m_controllerHandle, static_cast<BYTE>(m_scsiPathId), nsIndex + 1,
                      kCnsNamespace, offset, length, out);
}

int NvmeSSD::StatusLunOfaDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  return OfaIdentify(*this, m_controllerHandle, nsIndex + 1, kCnsNamespace, offset, length, out);
}

int NvmeSSD::StatusLunInboxDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  RequestBuffer query(kQueryBytes);
  if (!query.valid()) {
    QRX_LOG(L"StatusLunInboxDriver: allocate buffer failed, exit.\n");
    return 0;
  }
  if (!nvme_request::FillProtocolQuery(query.span(), StorageDeviceProtocolSpecificProperty,
                                       NVMeDataTypeIdentify, kCnsNamespace, nsIndex + 1,
                                       kIdentifyBytes)) {
    return 0;
  }
  const BOOL result = nvme_request::SendProtocolQuery(m_diskHandle, query);
  if (!nvme_request::QueryDescriptorValid(query)) {
    QRX_LOG(
        L"StatusLunInboxDriver: Get Identify namespace Data - data descriptor header not valid.\n");
    QRX_LOG(L"protocolDataDescr->Version: %u, protocolDataDescr->Size: %u\n", query.ReadDword(0),
            query.ReadDword(4));
    return result;
  }
  (void)nvme_request::CopyOut(query, nvme_request::kQueryDataOffset + offset, out, length);
  QRX_LOG(L"StatusLunInboxDriver: ***Identify namespace Data succeeded***.\n");
  return result;
}
