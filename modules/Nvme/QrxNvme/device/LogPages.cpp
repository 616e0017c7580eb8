// Get Log Page on every route. Lengths run from 4 bytes (one dword) to the
// 4096 dwords the 12-bit NUMD of the Windows routes can ask for; others are
// refused before anything is sent.
#include "command/StandardCommand.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

using nvme_request::CommandWords;
using nvme_request::RequestBuffer;

namespace {

constexpr DWORD kMinLogBytes = 4;
constexpr DWORD kMaxLogBytes = 0x1000 * 4;
constexpr DWORD kIrstLogOverhead = 4260;
constexpr DWORD kAllNamespaces = 0xFFFFFFFF;

bool LengthFits(DWORD length, const void* out) {
  if (out == nullptr || length < kMinLogBytes || length > kMaxLogBytes) {
    QRX_LOG(L"Get log length refused: %u\n", length);
    return false;
  }
  return true;
}

DWORD Numd(DWORD length) { return length / 4 - 1; }

CommandWords LogWords(DWORD logId, DWORD length) {
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_GET_LOG_PAGE;
  words.nsid = kAllNamespaces;
  words.cdw10 = (logId & 0xFF) | (Numd(length) & 0xFFF) << 16;
  return words;
}

}  // namespace

int NvmeSSD::GetLog(DWORD logId, DWORD length, void* out) {
  switch (Route()) {
    case NvmeRoute::Usb: return GetLogUsb(logId, length, out);
    case NvmeRoute::Irst: return GetLogIrstDriver(logId, length, out);
    case NvmeRoute::Inbox: return GetLogInboxDriver(logId, length, out);
    case NvmeRoute::Ofa: break;
  }
  return GetLogOfaDriver(logId, length, out);
}

int NvmeSSD::GetLogUsb(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  int result = 0;
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia:
      result = AsUsbNvmeStandardRead(m_diskHandle, 0, NVME_ADMIN_COMMAND_GET_LOG_PAGE, logId, 0, 0,
                                     out, length);
      break;
    case UsbBridgeKind::Jmicron:
      result = JmUsbNvmeStandardRead(m_diskHandle, kAllNamespaces, NVME_ADMIN_COMMAND_GET_LOG_PAGE,
                                     logId + Numd(length) * 0x10000, 0, 0, out, length);
      break;
    case UsbBridgeKind::Maker:
      result = m_bridgeNvme.nvme_read(m_bridgeHandle, NVME_ADMIN_COMMAND_GET_LOG_PAGE, logId, 0, 0,
                                      out, length);
      break;
  }
  return UsbResult(L"NvmeSSD::GetLogUsb", result);
}

int NvmeSSD::GetLogIrstDriver(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  RequestBuffer request(length + kIrstLogOverhead);
  if (!standard_command::SendIrst(*this, m_controllerHandle, request, LogWords(logId, length),
                                  static_cast<BYTE>(m_scsiPathId), length)) {
    return 0;
  }
  return nvme_request::CopyOut(request, nvme_request::kIrstDataOffset, out, length) ? 1 : 0;
}

int NvmeSSD::GetLogOfaDriver(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  RequestBuffer request(length + nvme_request::kOfaDataOffset);
  standard_command::OfaFields fields;
  fields.direction = NVME_FROM_DEV_TO_HOST;
  fields.dataLengthField = request.size();
  if (!standard_command::SendOfa(*this, m_controllerHandle, request, LogWords(logId, length),
                                 fields))
    return 0;
  return nvme_request::CopyOut(request, nvme_request::kOfaDataOffset, out, length) ? 1 : 0;
}

int NvmeSSD::GetLogInboxDriver(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  RequestBuffer query(nvme_request::kQueryDataOffset + length);
  if (!query.valid()) {
    QRX_LOG(L"GetLogInboxDriver: allocate buffer failed, exit.\n");
    return 0;
  }
  if (!nvme_request::FillProtocolQuery(query.span(), StorageAdapterProtocolSpecificProperty,
                                       NVMeDataTypeLogPage, logId, 0, length)) {
    return 0;
  }
  const BOOL result = nvme_request::SendProtocolQuery(m_diskHandle, query);
  if (!nvme_request::QueryDescriptorValid(query)) {
    QRX_LOG(
        L"GetLogInboxDriver: Get Identify Controller Data - data descriptor header not valid.\n");
    QRX_LOG(L"protocolDataDescr->Version: %u, protocolDataDescr->Size: %u\n", query.ReadDword(0),
            query.ReadDword(4));
    return result;
  }
  (void)nvme_request::CopyOut(query, nvme_request::kQueryDataOffset, out, length);
  QRX_LOG(L"GetLogInboxDriver: Getlog succeeded***.\n");
  return result;
}
