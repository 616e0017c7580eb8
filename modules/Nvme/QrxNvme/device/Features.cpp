// Get Features on every route (what comes back depends on the route) and
// Set Features on the OFA route.
#include <array>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

namespace {

constexpr DWORD kAllNamespaces = 0xFFFFFFFF;
constexpr DWORD kMaxUsbFeatureBytes = 0xFFFF;
// The data the Windows routes read and the dump files take from it.
constexpr DWORD kIrstFeatureData = 0x3000;
constexpr DWORD kOfaFeatureData = 4096;
constexpr DWORD kDumpBytes = 512;

// The request holds every byte its data length claims.
constexpr IrstTransport::Layout kIrstFeature{
    .area = kIrstFeatureData, .dataLength = kIrstFeatureData, .pageAligned = true};
constexpr OfaTransport::Layout kOfaFeature{.area = kOfaFeatureData,
                                           .lengthField = OfaTransport::LengthField::Request,
                                           .pageAligned = true};

const InboxTransport::QueryTexts kFeatureQuery{
    .allocationFailed = L"GetFeatureInboxDriver: allocate buffer failed, exit.\n",
    .descriptorInvalid =
        L"GetFeatureInboxDriver: Get feature - data descriptor header not valid., Error: "
        L"0x%08x\n",
    .logsDescriptor = true,
    .succeeded = L"GetFeatureInboxDriver: ***Get feature succeeded***.\n"};

// The Windows routes' Get Features: dword 0 to the caller, the first data
// bytes to the dump files, the caller's data left alone.
NvmeCommand FeatureCommand(BYTE featureId, DWORD nsid, std::span<BYTE> dump, DWORD* dw0) {
  NvmeCommand command;
  command.words.opcode = NVME_ADMIN_COMMAND_GET_FEATURES;
  command.words.nsid = nsid;
  command.words.cdw10 = featureId;
  command.phase = DataPhase::FromDevice;
  command.in = dump;
  command.dw0 = dw0;
  return command;
}

}  // namespace

int NvmeSSD::GetFeature(BYTE featureId, DWORD length, void* data, DWORD* dw0) {
  return OnRoute(&NvmeSSD::GetFeatureUsb, &NvmeSSD::GetFeatureIrstDriver,
                 &NvmeSSD::GetFeatureInboxDriver, &NvmeSSD::GetFeatureOfaDriver, featureId, length,
                 data, dw0);
}

// The data lands in `data`; dword 0 is not written.
int NvmeSSD::GetFeatureUsb(BYTE featureId, DWORD length, void* data, DWORD* /*dw0*/) {
  if (length > kMaxUsbFeatureBytes || (length != 0 && data == nullptr)) return 0;
  UsbStandardCommand command = UsbStandardCommand::Same(
      NVME_ADMIN_COMMAND_GET_FEATURES, {.cdw10 = featureId}, DataPhase::FromDevice, data, length);
  command.jmicron.nsid = kAllNamespaces;
  return Usb().Run(L"NvmeSSD::GetFeatureUsb", command);
}

int NvmeSSD::GetFeatureIrstDriver(BYTE featureId, DWORD /*length*/, void* /*data*/, DWORD* dw0) {
  std::array<BYTE, kDumpBytes> dump{};
  if (!Irst().Run(FeatureCommand(featureId, kAllNamespaces, dump, dw0), kIrstFeature)) return 0;
  return DumpFeatureData(featureId, dump.data());
}

int NvmeSSD::GetFeatureOfaDriver(BYTE featureId, DWORD /*length*/, void* /*data*/, DWORD* dw0) {
  std::array<BYTE, kDumpBytes> dump{};
  if (!Ofa().Run(FeatureCommand(featureId, 1, dump, dw0), kOfaFeature)) return 0;
  return DumpFeatureData(featureId, dump.data());
}

int NvmeSSD::GetFeatureInboxDriver(BYTE featureId, DWORD length, void* data, DWORD* dw0) {
  if (length != 0 && data == nullptr) return 0;
  return Inbox().Query({.property = StorageDeviceProtocolSpecificProperty,
                        .dataType = NVMeDataTypeFeature,
                        .value = featureId,
                        .length = length},
                       kFeatureQuery, {static_cast<BYTE*>(data), length}, 0, dw0);
}

int NvmeSSD::SetFeature(BYTE featureId, DWORD value) {
  if (Route() != NvmeRoute::Ofa) return 0;
  NvmeCommand command;
  command.words.opcode = NVME_ADMIN_COMMAND_SET_FEATURES;
  command.words.cdw10 = featureId;
  command.words.cdw11 = value;
  return Ofa().Run(command, {.lengthField = OfaTransport::LengthField::Request});
}
