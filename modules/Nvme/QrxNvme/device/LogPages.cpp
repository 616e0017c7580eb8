// Get Log Page on every route. Lengths run from 4 bytes (one dword) to the
// 4096 dwords the 12-bit NUMD of the Windows routes can ask for; others are
// refused before anything is sent.
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

namespace {

constexpr DWORD kMinLogBytes = 4;
constexpr DWORD kMaxLogBytes = 0x1000 * 4;
// Intel RST: the request carries 4096 bytes more than the log.
constexpr DWORD kIrstLogSlack = 4096;
constexpr DWORD kAllNamespaces = 0xFFFFFFFF;

const InboxTransport::QueryTexts kLogQuery{
    .allocationFailed = L"GetLogInboxDriver: allocate buffer failed, exit.\n",
    .descriptorInvalid =
        L"GetLogInboxDriver: Get Identify Controller Data - data descriptor header not valid.\n",
    .logsDescriptor = true,
    .succeeded = L"GetLogInboxDriver: Getlog succeeded***.\n"};

bool LengthFits(DWORD length, const void* out) {
  if (out == nullptr || length < kMinLogBytes || length > kMaxLogBytes) {
    QRX_LOG(L"Get log length refused: %u\n", length);
    return false;
  }
  return true;
}

DWORD Numd(DWORD length) { return length / 4 - 1; }

NvmeCommand LogCommand(DWORD logId, DWORD length, void* out) {
  NvmeCommand command;
  command.words.opcode = NVME_ADMIN_COMMAND_GET_LOG_PAGE;
  command.words.nsid = kAllNamespaces;
  command.words.cdw10 = (logId & 0xFF) | (Numd(length) & 0xFFF) << 16;
  command.phase = DataPhase::FromDevice;
  command.in = {static_cast<BYTE*>(out), length};
  return command;
}

}  // namespace

int NvmeSSD::GetLog(DWORD logId, DWORD length, void* out) {
  return OnRoute(&NvmeSSD::GetLogUsb, &NvmeSSD::GetLogIrstDriver, &NvmeSSD::GetLogInboxDriver,
                 &NvmeSSD::GetLogOfaDriver, logId, length, out);
}

// ASMedia and the maker's bridge take the log ID alone; JMicron gets NUMD
// and all namespaces.
int NvmeSSD::GetLogUsb(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  UsbStandardCommand command = UsbStandardCommand::Same(
      NVME_ADMIN_COMMAND_GET_LOG_PAGE, {.cdw10 = logId}, DataPhase::FromDevice, out, length);
  command.jmicron = {.nsid = kAllNamespaces, .cdw10 = logId + Numd(length) * 0x10000};
  return Usb().Run(L"NvmeSSD::GetLogUsb", command);
}

int NvmeSSD::GetLogIrstDriver(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  return Irst().Run(LogCommand(logId, length, out),
                    {.area = length + kIrstLogSlack, .dataLength = length});
}

int NvmeSSD::GetLogInboxDriver(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  return Inbox().Query({.property = StorageAdapterProtocolSpecificProperty,
                        .dataType = NVMeDataTypeLogPage,
                        .value = logId,
                        .length = length},
                       kLogQuery, {static_cast<BYTE*>(out), length}, 0, nullptr);
}

int NvmeSSD::GetLogOfaDriver(DWORD logId, DWORD length, void* out) {
  if (!LengthFits(length, out)) return 0;
  return Ofa().Run(LogCommand(logId, length, out),
                   {.area = length, .lengthField = OfaTransport::LengthField::Request});
}
