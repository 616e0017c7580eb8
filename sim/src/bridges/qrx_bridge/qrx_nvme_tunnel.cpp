// The NVMe tunnel of the bridge: 0xE4 (data to the host, or none) and 0xE5
// (data from the host, or none), 16-byte CDBs:
//   [1-2] data length (LE), [3] NVMe opcode, [4-7] [8-11] [12-15] words 1-3.
// The bridge firmware builds the submission entry: the standard commands take
// word 1 as CDW10 and word 2 as CDW11 (Get Log Page gets its NUMD from the
// length, Firmware Image Download its dword offset from word 2's byte
// offset), the vendor commands (0xC0 and up) take the words as CDW12-14 and
// their CDW10 from the length. Opcode 0xFD (0xE5, no data) sets the bridge's
// own NVMe time-out from word 2 and does not reach the SSD.
#include <nlohmann/json.hpp>

#include "qrx_bridge_model.h"
#include "sim/nvme_exchange.h"

namespace sim::bridges::qrx {
namespace {

constexpr BYTE kOpNvmeRead = 0xE4;
constexpr BYTE kSetTimeout = 0xFD;
constexpr BYTE kGetLogPage = 0x02;
constexpr BYTE kIdentify = 0x06;
constexpr BYTE kFirmwareDownload = 0x11;
constexpr BYTE kFormatNvm = 0x80;
constexpr BYTE kFirstVendorOpcode = 0xC0;
constexpr DWORD kAllNamespaces = 0xFFFFFFFF;

DWORD Le32(std::span<const BYTE> bytes) {
  DWORD value = 0;
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i)
    value |= static_cast<DWORD>(bytes[i]) << (8 * i);
  return value;
}

nvme::NvmeCommand SubmissionEntry(BYTE opcode, DWORD word1, DWORD word2, DWORD word3,
                                  DWORD length) {
  nvme::NvmeCommand entry;
  entry.opcode = opcode;
  const DWORD dwords = length / 4;
  if (opcode >= kFirstVendorOpcode) {
    entry.cdw10 = dwords;
    entry.cdw12 = word1;
    entry.cdw13 = word2;
    entry.cdw14 = word3;
    return entry;
  }
  entry.cdw10 = word1;
  entry.cdw11 = word2;
  entry.cdw12 = word3;
  switch (opcode) {
    case kIdentify:
      entry.nsid = (word1 & 0xFF) == 0 ? 1 : 0;  // namespace data of the bridged disk's namespace
      break;
    case kGetLogPage: {
      const DWORD numd = dwords == 0 ? 0 : dwords - 1;
      entry.nsid = kAllNamespaces;
      entry.cdw10 = (word1 & 0xFF) | (numd & 0xFFFF) << 16;
      entry.cdw11 = numd >> 16;
      entry.cdw12 = 0;
      break;
    }
    case kFirmwareDownload: entry.cdw11 = word2 / 4; break;
    case kFormatNvm: entry.nsid = 1; break;
    default: break;
  }
  return entry;
}

}  // namespace

BridgedAnswer QrxBridge::Tunnel(const BridgedCdb& command) {
  const auto cdb = command.cdb;
  if (cdb.size() != 16)
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "tunnel CDB length");
  const bool toHost = cdb[0] == kOpNvmeRead;
  const DWORD length = static_cast<DWORD>(cdb[1]) | static_cast<DWORD>(cdb[2]) << 8;
  const BYTE opcode = cdb[3];
  const DWORD word1 = Le32(cdb.subspan(4, 4));
  const DWORD word2 = Le32(cdb.subspan(8, 4));
  const DWORD word3 = Le32(cdb.subspan(12, 4));
  const DWORD moved = static_cast<DWORD>(command.data.size());
  const bool padded = !toHost && length >= 1 && length < 16 && moved == 16;
  const auto wanted = toHost ? routes::Direction::FromDevice : routes::Direction::ToDevice;
  if ((moved != length && !padded) || (moved != 0 && command.direction != wanted)) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0,
                          "data phase does not match the length");
  }
  if (!toHost && opcode == kSetTimeout) {
    if (length != 0)
      return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "time-out with data");
    nvmeTimeoutSeconds_ = word2;
    BridgedAnswer answer = Good(0);
    answer.detail.Number("nvme_timeout", word2);
    return answer;
  }
  if (!ssd_->Ready()) return BridgedSsd::NotReady();

  const nvme::NvmeCommand entry = SubmissionEntry(opcode, word1, word2, word3, length);
  const routes::Transfer transfer{length == 0 ? routes::Direction::None : wanted, length};
  const std::span<BYTE> data = command.data.first(length);
  const nvme::NvmeCompletion completion =
      routes::RunCommand(ssd_->Controller(), nvme::Queue::Admin, entry, transfer, data);
  BridgedAnswer answer = completion.Ok()
                             ? Good(length)
                             : CheckCondition(kSenseAbortedCommand, 0, 0, "NVMe command failed");
  answer.outcome.nvme =
      "[" + routes::DecodeNvme("qrx_bridge", nvme::Queue::Admin, entry, transfer, completion) + "]";
  return answer;
}

}  // namespace sim::bridges::qrx
