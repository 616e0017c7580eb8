// Get Features on every route (what comes back depends on the route) and
// Set Features on the OFA route.
#include "command/StandardCommand.h"
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

using nvme_request::CommandWords;
using nvme_request::RequestBuffer;

namespace {

constexpr DWORD kIrstFeatureDataLength = 0x3000;
// The request holds every byte its data length claims.
constexpr DWORD kIrstFeatureRequest = nvme_request::kIrstDataOffset + kIrstFeatureDataLength;
constexpr DWORD kOfaFeatureRequest = 4248;
constexpr DWORD kOfaNoDataRequest = nvme_request::kOfaDataOffset + 4;
constexpr DWORD kAllNamespaces = 0xFFFFFFFF;
constexpr DWORD kMaxUsbFeatureBytes = 0xFFFF;

CommandWords FeatureWords(BYTE featureId, DWORD nsid) {
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_GET_FEATURES;
  words.nsid = nsid;
  words.cdw10 = featureId;
  return words;
}

}  // namespace

int NvmeSSD::GetFeature(BYTE featureId, DWORD length, void* data, DWORD* dw0) {
  switch (Route()) {
    case NvmeRoute::Usb: return GetFeatureUsb(featureId, length, data, dw0);
    case NvmeRoute::Irst: return GetFeatureIrstDriver(featureId, length, data, dw0);
    case NvmeRoute::Inbox: return GetFeatureInboxDriver(featureId, length, data, dw0);
    case NvmeRoute::Ofa: break;
  }
  return GetFeatureOfaDriver(featureId, length, data, dw0);
}

int NvmeSSD::GetFeatureUsb(BYTE featureId, DWORD length, void* data, DWORD* /*dw0*/) {
  if (length > kMaxUsbFeatureBytes || (length != 0 && data == nullptr)) return 0;
  int result = 0;
  switch (BridgeKind()) {
    case UsbBridgeKind::Asmedia:
      result = AsUsbNvmeStandardRead(m_diskHandle, 0, NVME_ADMIN_COMMAND_GET_FEATURES, featureId, 0,
                                     0, data, length);
      break;
    case UsbBridgeKind::Jmicron:
      result = JmUsbNvmeStandardRead(m_diskHandle, kAllNamespaces, NVME_ADMIN_COMMAND_GET_FEATURES,
                                     featureId, 0, 0, data, length);
      break;
    case UsbBridgeKind::Maker:
      result = m_bridgeNvme.nvme_read(m_bridgeHandle, NVME_ADMIN_COMMAND_GET_FEATURES, featureId, 0,
                                      0, data, length);
      break;
  }
  return UsbResult(L"NvmeSSD::GetFeatureUsb", result);
}

// The data stays in the request (dumped for two features); only dword 0
// of the completion goes to the caller.
int NvmeSSD::GetFeatureIrstDriver(BYTE featureId, DWORD /*length*/, void* /*data*/, DWORD* dw0) {
  RequestBuffer request(kIrstFeatureRequest, nvme_request::kIrstDataOffset);
  if (!standard_command::SendIrst(*this, m_controllerHandle, request,
                                  FeatureWords(featureId, kAllNamespaces),
                                  static_cast<BYTE>(m_scsiPathId), kIrstFeatureDataLength)) {
    return 0;
  }
  if (dw0 != nullptr) *dw0 = request.ReadDword(nvme_request::kIrstCompletionOffset);
  return DumpFeatureData(featureId, request.data() + nvme_request::kIrstDataOffset);
}

int NvmeSSD::GetFeatureOfaDriver(BYTE featureId, DWORD /*length*/, void* /*data*/, DWORD* dw0) {
  RequestBuffer request(kOfaFeatureRequest, nvme_request::kOfaDataOffset);
  standard_command::OfaFields fields;
  fields.direction = NVME_FROM_DEV_TO_HOST;
  fields.dataLengthField = kOfaFeatureRequest;
  if (!standard_command::SendOfa(*this, m_controllerHandle, request, FeatureWords(featureId, 1),
                                 fields))
    return 0;
  if (dw0 != nullptr) *dw0 = request.ReadDword(nvme_request::kOfaCompletionOffset);
  return DumpFeatureData(featureId, request.data() + nvme_request::kOfaDataOffset);
}

int NvmeSSD::GetFeatureInboxDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0) {
  if (length != 0 && data == nullptr) return 0;
  RequestBuffer query(nvme_request::kQueryDataOffset + length);
  if (!query.valid()) {
    QRX_LOG(L"GetFeatureInboxDriver: allocate buffer failed, exit.\n");
    return 0;
  }
  if (!nvme_request::FillProtocolQuery(query.span(), StorageDeviceProtocolSpecificProperty,
                                       NVMeDataTypeFeature, featureId, 0, length)) {
    return 0;
  }
  const BOOL result = nvme_request::SendProtocolQuery(m_diskHandle, query);
  if (!nvme_request::QueryDescriptorValid(query)) {
    QRX_LOG(
        L"GetFeatureInboxDriver: Get feature - data descriptor header not valid., Error: 0x%08x\n",
        GetLastError());
    QRX_LOG(L"protocolDataDescr->Version: %u, protocolDataDescr->Size: %u\n", query.ReadDword(0),
            query.ReadDword(4));
    return result;
  }
  if (dw0 != nullptr) *dw0 = nvme_request::QueryReturnData(query);
  (void)nvme_request::CopyOut(query, nvme_request::kQueryDataOffset, data, length);
  QRX_LOG(L"GetFeatureInboxDriver: ***Get feature succeeded***.\n");
  return result;
}

int NvmeSSD::SetFeature(BYTE featureId, DWORD value) {
  if (Route() != NvmeRoute::Ofa) return 0;
  RequestBuffer request(kOfaNoDataRequest);
  CommandWords words;
  words.opcode = NVME_ADMIN_COMMAND_SET_FEATURES;
  words.cdw10 = featureId;
  words.cdw11 = value;
  standard_command::OfaFields fields;
  fields.dataLengthField = kOfaNoDataRequest;
  return standard_command::SendOfa(*this, m_controllerHandle, request, words, fields);
}
