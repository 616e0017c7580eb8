// Identify Controller (Status) and Identify Namespace (StatusLun): a window
// of the 4096-byte structure on every route. A window that does not lie
// inside the structure is refused before anything is sent.
#include <cstring>
#include <vector>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "nvme.h"

namespace {

// The size of each Identify structure; every caller's window must lie inside it.
constexpr DWORD kIdentifyBytes = 4096;
// The CNS value goes straight into cdw10: 0 asks for a namespace and 1 for the controller.
constexpr DWORD kCnsNamespace = 0;
constexpr DWORD kCnsController = 1;
// Byte offset of the dword that ControllerDataValid reads as the namespace count.
constexpr DWORD kIdentifyNamespaceCountOffset = 516;

// Intel RST: the request carries twice the data it claims.
constexpr IrstTransport::Layout kIrstIdentify{.area = 2 * kIdentifyBytes,
                                              .dataLength = kIdentifyBytes};
// Only the area is given for OFA; the other layout fields keep their defaults.
constexpr OfaTransport::Layout kOfaIdentify{.area = kIdentifyBytes};

// The controller data counts only with a vendor ID and namespaces.
bool ControllerDataValid(std::span<const BYTE> data) {
  // Only the low 16 bits of the dword at offset 0 are tested, so a nonzero high word alone does
  // not make the data valid.
  const DWORD vendorId = nvme_request::DwordAt(data.data(), static_cast<DWORD>(data.size()), 0);
  const DWORD namespaces = nvme_request::DwordAt(data.data(), static_cast<DWORD>(data.size()),
                                                 kIdentifyNamespaceCountOffset);
  // A zero vendor ID or a zero namespace count makes the inbox controller query treat the data as
  // not valid.
  return (vendorId & 0xFFFF) != 0 && namespaces != 0;
}

// The controller query does not log the descriptor and checks the data with ControllerDataValid.
// The namespace query below logs the descriptor and has no data check.
const InboxTransport::QueryTexts kControllerQuery{
    .allocationFailed = L"StatusInboxDriver: allocate buffer failed, exit.\n",
    .descriptorInvalid =
        L"StatusInboxDriver: Get Identify Controller Data - data descriptor header not valid. "
        L"LastError: 0x%08x\n",
    .logsDescriptor = false,
    .succeeded = L"StatusInboxDriver: ***Identify Controller Data succeeded***.\n",
    .dataInvalid = L"StatusInboxDriver: Identify Controller Data not valid.\n",
    .dataValid = &ControllerDataValid};

const InboxTransport::QueryTexts kNamespaceQuery{
    .allocationFailed = L"StatusLunInboxDriver: allocate buffer failed, exit.\n",
    .descriptorInvalid =
        L"StatusLunInboxDriver: Get Identify namespace Data - data descriptor header not valid.\n",
    .logsDescriptor = true,
    .succeeded = L"StatusLunInboxDriver: ***Identify namespace Data succeeded***.\n"};

// Testing length against kIdentifyBytes - offset only after offset <= 4096 keeps the sum from
// wrapping. For example, offset 4000 with length 200 is refused because 200 > 96, while offset
// 4096 with length 0 passes.
bool WindowFits(DWORD offset, DWORD length, const void* out) {
  if (out == nullptr || offset > kIdentifyBytes || length > kIdentifyBytes - offset) {
    QRX_LOG(L"Identify window refused: offset %u, length %u\n", offset, length);
    return false;
  }
  return true;
}

// The span points at the caller's own bytes, so a transport that fills it writes into the output
// directly.
std::span<BYTE> Window(void* out, DWORD length) { return {static_cast<BYTE*>(out), length}; }

NvmeCommand IdentifyCommand(DWORD nsid, DWORD cns, DWORD offset, DWORD length, void* out) {
  NvmeCommand command;
  command.words.opcode = NVME_ADMIN_COMMAND_IDENTIFY;
  command.words.nsid = nsid;
  command.words.cdw10 = cns;
  command.phase = DataPhase::FromDevice;
  command.in = Window(out, length);
  // The transport gets the window's start inside the structure, apart from its length.
  command.inOffset = offset;
  return command;
}

// The bridges read the whole structure; the window is the caller's.
int UsbIdentify(const UsbRoute& route, const wchar_t* variant, const TunnelWords& words,
                DWORD offset, DWORD length, void* out) {
  // The bridge reads all 4096 bytes into a scratch buffer, so the caller's buffer only needs
  // `length` bytes.
  std::vector<BYTE> identify(kIdentifyBytes);
  if (!route.Run(variant,
                 UsbStandardCommand::Same(NVME_ADMIN_COMMAND_IDENTIFY, words, DataPhase::FromDevice,
                                          identify.data(), kIdentifyBytes))) {
    return 0;
  }
  // The window is copied only after a successful run; on failure `out` is left as it was.
  std::memcpy(out, identify.data() + offset, length);
  return 1;
}

// Each query asks for the full structure length; the caller's offset and window are passed to
// Query separately.
InboxTransport::PropertyQuery IdentifyQuery(STORAGE_PROPERTY_ID property, DWORD cns, DWORD nsid) {
  return {.property = property,
          .dataType = NVMeDataTypeIdentify,
          .value = cns,
          .subValue = nsid,
          .length = kIdentifyBytes};
}

}  // namespace

// ---- Identify Controller ----

int NvmeSSD::Status(DWORD offset, DWORD length, void* out) {
  // Each route method checks the window itself before sending, so no route can skip that check.
  return OnRoute(&NvmeSSD::StatusUsb, &NvmeSSD::StatusIrstDriver, &NvmeSSD::StatusInboxDriver,
                 &NvmeSSD::StatusOfaDriver, offset, length, out);
}

int NvmeSSD::StatusUsb(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  return UsbIdentify(Usb(), L"NvmeSSD::StatusUsb", {.cdw10 = kCnsController}, offset, length, out);
}

int NvmeSSD::StatusIrstDriver(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  // Identify Controller is sent with NSID 0 on the Windows routes.
  return Irst().Run(IdentifyCommand(0, kCnsController, offset, length, out), kIrstIdentify);
}

int NvmeSSD::StatusInboxDriver(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  // Controller data is asked through the adapter property and namespace data through the device
  // property; no dword 0 is wanted back.
  return Inbox().Query(IdentifyQuery(StorageAdapterProtocolSpecificProperty, kCnsController, 0),
                       kControllerQuery, Window(out, length), offset, nullptr);
}

int NvmeSSD::StatusOfaDriver(DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  return Ofa().Run(IdentifyCommand(0, kCnsController, offset, length, out), kOfaIdentify);
}

// ---- Identify Namespace: namespace nsIndex + 1 ----

int NvmeSSD::StatusLun(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  return OnRoute(&NvmeSSD::StatusLunUsb, &NvmeSSD::StatusLunIrstDriver,
                 &NvmeSSD::StatusLunInboxDriver, &NvmeSSD::StatusLunOfaDriver, nsIndex, offset,
                 length, out);
}

// The tunnels always ask namespace 1; the maker's bridge carries no NSID.
int NvmeSSD::StatusLunUsb(DWORD /*nsIndex*/, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  // nsIndex is ignored here, so on USB every index reads namespace 1.
  return UsbIdentify(Usb(), L"NvmeSSD::StatusLunUsb", {.nsid = 1, .cdw10 = kCnsNamespace}, offset,
                     length, out);
}

int NvmeSSD::StatusLunIrstDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  // nsIndex counts from zero: index 0 asks namespace 1 and index 3 asks namespace 4.
  return Irst().Run(IdentifyCommand(nsIndex + 1, kCnsNamespace, offset, length, out),
                    kIrstIdentify);
}

int NvmeSSD::StatusLunInboxDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  // The namespace number travels as the query's sub-value, with CNS 0 as its value.
  return Inbox().Query(
      IdentifyQuery(StorageDeviceProtocolSpecificProperty, kCnsNamespace, nsIndex + 1),
      kNamespaceQuery, Window(out, length), offset, nullptr);
}

int NvmeSSD::StatusLunOfaDriver(DWORD nsIndex, DWORD offset, DWORD length, void* out) {
  if (!WindowFits(offset, length, out)) return 0;
  // OFA uses the same NSID arithmetic and the same layout as Identify Controller.
  return Ofa().Run(IdentifyCommand(nsIndex + 1, kCnsNamespace, offset, length, out), kOfaIdentify);
}
