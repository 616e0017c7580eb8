// Identify Controller, Identify Namespace and the active namespace list in
// the standard layouts, with the maker's vendor fields where the host reads
// them (vendor tag at 3072, identification text at 3080 and namespace 392,
// the namespace's vendor words at 4080 and 4084).
#include <cstring>

#include "command_handlers.h"
#include "common/byte_order.h"
#include "padded_text.h"

namespace sim::nvme {

namespace {

constexpr std::size_t kIdentifySize = 4096;
constexpr std::size_t kVendorTagOffset = 3072;
constexpr std::size_t kIdentifyTextOffset = 3080;
constexpr std::size_t kNamespaceTextOffset = 392;
constexpr std::size_t kNamespaceVendorWord2 = 4080;
constexpr std::size_t kNamespaceFeatureWord = 4084;
constexpr DWORD kOnlyNamespace = 1;

static_assert(sizeof(nvme_id_ctrl) == kIdentifySize);
static_assert(sizeof(nvme_id_ns) == kIdentifySize);
static_assert(offsetof(nvme_id_ctrl, sn) == 4 && offsetof(nvme_id_ctrl, mn) == 24 &&
              offsetof(nvme_id_ctrl, fr) == 64);
static_assert(offsetof(nvme_id_ctrl, nn) == 516);

void BuildController(const ControllerState& state, std::span<BYTE, kIdentifySize> out) {
  nvme_id_ctrl id{};
  const FamilyInfo& family = state.family;
  // The PCI header's, as the standard requires, unless the firmware says otherwise.
  id.vid = state.config.identifyVendorId.value_or(state.VendorId());
  id.ssvid = state.SubsystemVendorId();
  const std::string model =
      state.config.model.empty() ? std::string(family.modelText) : state.config.model;
  PutPaddedText({reinterpret_cast<BYTE*>(id.sn), sizeof id.sn}, state.config.serial);
  PutPaddedText({reinterpret_cast<BYTE*>(id.mn), sizeof id.mn}, model);
  PutPaddedText({reinterpret_cast<BYTE*>(id.fr), sizeof id.fr}, state.firmware.ActiveRevision());
  id.rab = 6;
  id.mdts = kMdtsExponent;
  id.ver = 0x00010400;
  id.oacs = NVME_CTRL_OACS_FORMAT | NVME_CTRL_OACS_FW | NVME_CTRL_OACS_SELF_TEST;
  id.acl = 3;
  id.aerl = 3;
  id.frmw = static_cast<__u8>((state.firmware.SlotReadOnly(1) ? 1 : 0) |
                              (state.firmware.SlotCount() << 1));
  id.lpa = NVME_CTRL_LPA_SMART_PER_NS;
  id.elpe = 63;
  id.npss = 4;
  id.apsta = 1;
  id.wctemp = 358;
  id.cctemp = 363;
  id.fwug = 0xFF;  // no granularity restriction beyond dwords
  id.edstt = 10;
  id.sanicap = NVME_CTRL_SANICAP_CES | NVME_CTRL_SANICAP_BES;
  id.sqes = 0x66;
  id.cqes = 0x44;
  id.nn = 1;
  id.fna = state.config.formatCryptoErase ? NVME_CTRL_FNA_CRYPTO_ERASE : 0;
  id.oncs = NVME_CTRL_ONCS_COMPARE | NVME_CTRL_ONCS_WRITE_UNCORRECTABLE | NVME_CTRL_ONCS_DSM |
            NVME_CTRL_ONCS_SAVE_FEATURES | NVME_CTRL_ONCS_TIMESTAMP;
  id.vwc = NVME_CTRL_VWC_PRESENT;
  for (int ps = 0; ps <= id.npss; ++ps) id.psd[ps].mp = static_cast<__le16>(800 - 150 * ps);
  std::memcpy(out.data(), &id, kIdentifySize);
  PutPaddedText(out.subspan(kVendorTagOffset, 8), family.vendorTag);
  PutPaddedText(out.subspan(kIdentifyTextOffset, 6), family.identifyText);
}

void BuildNamespace(const ControllerState& state, std::span<BYTE, kIdentifySize> out) {
  nvme_id_ns ns{};
  const ULONGLONG capacity = state.VisibleBlocks();
  ns.nsze = capacity;
  ns.ncap = capacity;
  ns.nuse = capacity;
  ns.nlbaf = 0;
  ns.flbas = 0;
  ns.dlfeat = 1;  // deallocated blocks read as zeros
  ns.dpc = 0;     // no protection information: no metadata per block
  ns.lbaf[0].ds = 9;
  std::memcpy(out.data(), &ns, kIdentifySize);
  PutPaddedText(out.subspan(kNamespaceTextOffset, 6), state.family.identifyText);
  PutLe(out, kNamespaceVendorWord2, state.config.secondVendorWord, 4);
  PutLe(out, kNamespaceFeatureWord, state.config.firmwareFeatures, 4);
}

}  // namespace

NvmeCompletion ExecuteIdentify(ControllerState& state, const NvmeCommand& command,
                               std::span<BYTE> data) {
  if (data.size() < kIdentifySize) return DataTransferError();
  std::array<BYTE, kIdentifySize> page{};
  switch (command.cdw10 & 0xFF) {
    case NVME_IDENTIFY_CNS_NS:
      // FFFFFFFFh asks for what all namespaces share, which only a controller
      // with namespace management (OACS bit 3) answers; these have none.
      if (command.nsid != kOnlyNamespace) return InvalidNamespace();
      BuildNamespace(state, page);
      break;
    case NVME_IDENTIFY_CNS_CTRL: BuildController(state, page); break;
    case NVME_IDENTIFY_CNS_NS_ACTIVE_LIST:
      if (command.nsid >= 0xFFFFFFFE) return InvalidNamespace();
      if (command.nsid < kOnlyNamespace) PutLe(page, 0, kOnlyNamespace, 4);
      break;
    case NVME_IDENTIFY_CNS_NS_DESC_LIST:
      if (command.nsid != kOnlyNamespace) return InvalidNamespace();
      break;  // no identifiers to describe
    default: return InvalidField();
  }
  ReturnData(data, page, kIdentifySize);
  return NvmeCompletion::Success();
}

void ReturnData(std::span<BYTE> data, std::span<const BYTE> source, std::size_t transfer) {
  const std::size_t copied = std::min({source.size(), transfer, data.size()});
  std::memcpy(data.data(), source.data(), copied);
  const std::size_t end = std::min(transfer, data.size());
  if (end > copied) std::memset(data.data() + copied, 0, end - copied);
}

}  // namespace sim::nvme
