// SCSI-to-NVMe translation of the disk's commands. Transfer sizes come from
// the CDB (block counts, allocation and parameter list lengths), never beyond
// the caller's buffer; a CDB whose transfer the buffer cannot hold, or whose
// direction disagrees with the pass-through's, is refused with sense data.
#include "scsi_translation.h"
#include "common/byte_order.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace sim::routes {
namespace {

constexpr BYTE kIllegalRequest = kSenseIllegalRequest;
constexpr BYTE kAbortedCommand = kSenseAbortedCommand;
constexpr BYTE kAscInvalidOpcode = 0x20;
constexpr BYTE kAscLbaOutOfRange = 0x21;
constexpr BYTE kAscInvalidFieldInCdb = 0x24;
constexpr BYTE kAscInvalidFieldInParameterList = 0x26;
constexpr BYTE kAscSavingParametersNotSupported = 0x39;
constexpr BYTE kDpoFua = 0x10;  // device-specific parameter of the mode parameter header
constexpr BYTE kLbpme = 0x80;   // READ CAPACITY(16) byte 14
constexpr BYTE kLbprz = 0x40;
constexpr BYTE kLbpu = 0x80;  // logical block provisioning page: UNMAP deallocates
constexpr BYTE kLbprzZeros = 0x04;
constexpr BYTE kResourceProvisioned = 0x01;
constexpr BYTE kSanitizeStatusRunning = 2;
// Reported in VPD page B0 and enforced by Unmap.
constexpr DWORD kMaxUnmapDescriptors = 256;
constexpr std::size_t kOnCommandSupportAt = 520;  // Identify Controller ONCS
// Bit 2 of the two-byte ONCS field.
constexpr ULONGLONG kOncsDatasetManagement = 1 << 2;
constexpr BYTE kSanitizeStatusLog = 0x81;
constexpr std::size_t kDeallocateFeaturesAt = 33;  // Identify Namespace DLFEAT
constexpr BYTE kFeatureVolatileWriteCache = 0x06;
// A transfer larger than MDTS goes to the controller in several commands.
constexpr DWORD kMaxBlocksPerCommand = nvme::kMaxDataTransferBytes / kLogicalBlockBytes;

// Copies an Identify text field and strips trailing spaces and NULs, so the device identification
// designator has no padding between its parts.
std::string Trimmed(const BYTE* text, size_t length) {
  std::string s(reinterpret_cast<const char*>(text), length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

// Every CHECK CONDITION carries fixed-format sense, so ReplyPassThrough and DescribeOutcome can
// read key, ASC and ASCQ at fixed offsets.
void SetCheckCondition(ScsiOutcome& outcome, BYTE senseKey, BYTE asc, BYTE ascq) {
  SetCheckCondition(outcome, SenseCode{senseKey, asc, ascq});
}

void SetCheckCondition(ScsiOutcome& outcome, SenseCode code) {
  outcome.status = kScsiCheckCondition;
  outcome.sense = FixedSense(code);
}

namespace {

// Runs one CDB against the controller, using the CDB, direction and data span from the checked
// record. It gathers every NVMe command it sends into sent_ for the trace. Each handler returns
// through Finish, Check, Reply or FromNvme, so every outcome carries that trace.
class Translator {
 public:
  Translator(nvme::Controller& controller, std::span<const BYTE> cdb, Direction dataIn,
             std::span<BYTE> data)
      : controller_(controller), cdb_(cdb), dataIn_(dataIn), data_(data) {}

  ScsiOutcome Run();

 private:
  // Outcomes.
  ScsiOutcome Check(BYTE key, BYTE asc) { return Check(SenseCode{key, asc, 0}); }
  // Built on Finish so the NVMe trace is kept and transferred stays zero.
  ScsiOutcome Check(SenseCode code) {
    ScsiOutcome outcome = Finish(0);
    SetCheckCondition(outcome, code);
    return outcome;
  }
  ScsiOutcome Finish(DWORD transferred) {
    ScsiOutcome outcome;
    outcome.transferred = transferred;
    if (!sent_.empty()) outcome.nvme.append("[").append(sent_).append("]");
    return outcome;
  }
  // Returns `reply` (cut to the allocation length and the buffer) to the host.
  ScsiOutcome Reply(const std::vector<BYTE>& reply, ULONGLONG allocation) {
    // A non-zero allocation length is refused unless the request is data in; allocation 0 returns
    // nothing and succeeds whatever the direction.
    if (allocation != 0 && dataIn_ != Direction::FromDevice)
      return Check(kIllegalRequest, kAscInvalidFieldInCdb);
    // Cut to the smallest of reply size, allocation and buffer: a 36-byte INQUIRY reply with
    // allocation 96 and a 24-byte buffer moves 24.
    const size_t n =
        static_cast<size_t>(std::min<ULONGLONG>({reply.size(), allocation, data_.size()}));
    std::copy_n(reply.begin(), n, data_.begin());
    return Finish(static_cast<DWORD>(n));
  }
  ScsiOutcome FromNvme(const nvme::NvmeCompletion& completion, DWORD transferred) {
    if (completion.Ok()) return Finish(transferred);
    // On failure the sense comes from the NVMe status, while transferred keeps the bytes moved
    // before the failure, as ReadWrite passes them.
    ScsiOutcome outcome = Check(SenseForStatus(completion));
    outcome.transferred = transferred;
    return outcome;
  }

  nvme::NvmeCompletion Send(nvme::Queue queue, nvme::NvmeCommand command, std::span<BYTE> data) {
    const Transfer transfer = StandardTransfer(queue, command);
    const auto completion = RunCommand(controller_, queue, command, transfer, data);
    // Comma-joined so Finish can wrap the list in brackets as a JSON array.
    if (!sent_.empty()) sent_.push_back(',');
    sent_ += DecodeNvme("scsi", queue, command, transfer, completion);
    return completion;
  }
  nvme::NvmeCompletion Admin(BYTE opcode, DWORD nsid, DWORD cdw10, std::span<BYTE> data,
                             DWORD cdw11 = 0) {
    nvme::NvmeCommand c;
    c.opcode = opcode;
    c.nsid = nsid;
    c.cdw10 = cdw10;
    c.cdw11 = cdw11;
    return Send(nvme::Queue::Admin, c, data);
  }
  bool Identify(DWORD cns, DWORD nsid, std::vector<BYTE>& out) {
    // Always 4096 bytes, zero-filled first so a failed Identify leaves no earlier data behind.
    out.assign(4096, 0);
    return Admin(NVME_ADMIN_COMMAND_IDENTIFY, nsid, cns, out).Ok();
  }
  // Logical block provisioning, from Identify: UNMAP maps to Dataset
  // Management, so LBPME follows ONCS; LBPRZ is DLFEAT's "reads as zeros".
  struct Provisioning {
    bool enabled = false;
    bool readsZeros = false;
  };
  std::optional<Provisioning> ReadProvisioning() {
    std::vector<BYTE> ctrl;
    std::vector<BYTE> ns;
    // CNS 1 is the controller and CNS 0 with nsid 1 the namespace; every namespace command in this
    // translator uses nsid 1.
    if (!Identify(1, 0, ctrl) || !Identify(0, 1, ns)) return std::nullopt;
    // LBPME follows ONCS bit 2 (Dataset Management); reads-as-zeros holds only when DLFEAT's low
    // three bits equal exactly 1.
    return Provisioning{(GetLe(ctrl, kOnCommandSupportAt, 2) & kOncsDatasetManagement) != 0,
                        (ns[kDeallocateFeaturesAt] & 7) == 1};
  }
  bool Capacity(ULONGLONG& blocks, DWORD& blockBytes) {
    std::vector<BYTE> ns;
    if (!Identify(0, 1, ns)) return false;
    // The first 8 bytes of the namespace data hold its size in blocks.
    std::memcpy(&blocks, ns.data(), 8);
    // Byte 26's low nibble picks the LBA format. Format descriptors start at 128, four bytes each,
    // and byte 2 of each is the log2 of the block size. Values below 9 fall back to
    // kLogicalBlockBytes; 12 gives 4096.
    const BYTE format = ns[26] & 0x0F;
    const BYTE lbads = ns[128 + 4 * format + 2];
    blockBytes = lbads >= 9 ? (1u << lbads) : kLogicalBlockBytes;
    return true;
  }

  ScsiOutcome Inquiry();
  ScsiOutcome RequestSense();
  ScsiOutcome ReadCapacity(bool sixteen);
  ScsiOutcome Verify(ULONGLONG lba, ULONGLONG blocks);
  ScsiOutcome ReadWrite(bool write, ULONGLONG lba, ULONGLONG blocks, bool fua);
  ScsiOutcome ModeSense(bool ten);
  ScsiOutcome ModeSelect(bool ten);
  ScsiOutcome LogSense();
  ScsiOutcome ReportLuns();
  ScsiOutcome SynchronizeCache();
  ScsiOutcome Unmap();
  ScsiOutcome WriteBuffer();

  nvme::Controller& controller_;
  std::span<const BYTE> cdb_;
  Direction dataIn_;
  std::span<BYTE> data_;
  std::string sent_;  // the decoded NVMe commands sent, each a JSON object text, comma-separated
};

ScsiOutcome Translator::Inquiry() {
  // Without EVPD only page 0 is accepted.
  const bool evpd = (cdb_[1] & 1) != 0;
  const BYTE page = cdb_[2];
  const ULONGLONG allocation = GetBe(cdb_.subspan(3, 2));
  std::vector<BYTE> ctrl;
  // The controller Identify feeds both the standard data and the VPD pages; if it fails, ABORTED
  // COMMAND is reported.
  if (!Identify(1, 0, ctrl)) return Check(kAbortedCommand, 0);
  std::vector<BYTE> reply;
  if (!evpd) {
    if (page != 0) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
    // Spaces pad the text fields; the first 8 bytes (header and flags) are zeroed.
    reply.assign(36, ' ');
    std::fill_n(reply.begin(), 8, BYTE{0});
    reply[2] = 0x06;  // SPC-4
    reply[3] = 0x02;  // response data format
    reply[4] = 36 - 5;
    reply[7] = 0x02;  // command queuing
    std::memcpy(reply.data() + 8, "NVMe    ", 8);
    // Model and firmware are copied as-is and cut to the INQUIRY field widths of 16 and 4 bytes.
    std::memcpy(reply.data() + 16, ctrl.data() + 24, 16);  // model number
    std::memcpy(reply.data() + 32, ctrl.data() + 64, 4);   // firmware revision
    return Reply(reply, allocation);
  }
  std::optional<Provisioning> provisioning;
  // Provisioning is read only for the pages whose presence or content depends on it.
  if (page == 0x00 || page == 0xB0 || page == 0xB2) {
    provisioning = ReadProvisioning();
    if (!provisioning) return Check(kAbortedCommand, 0);
  }
  switch (page) {
    case 0x00:
      // The supported-pages list; byte 3 takes its length once the optional pages are added.
      reply = {0, 0x00, 0, 0, 0x00, 0x80, 0x83};
      // The block limits and provisioning pages go with LBPME.
      if (provisioning->enabled) reply.insert(reply.end(), {0xB0, 0xB2});
      reply[3] = static_cast<BYTE>(reply.size() - 4);
      break;
    case 0x80: {
      reply = {0, 0x80, 0, 20};
      // The 20-byte serial number, copied unchanged.
      reply.insert(reply.end(), ctrl.begin() + 4, ctrl.begin() + 24);  // serial number
      break;
    }
    case 0x83: {
      // One T10 vendor ID designator: "NVMe    ", model number, serial number.
      const std::string id =
          "NVMe    " + Trimmed(ctrl.data() + 24, 40) + " " + Trimmed(ctrl.data() + 4, 20);
      // The id is at most 8 + 40 + 1 + 20 = 69 bytes, so the designator's one-byte length always
      // holds it.
      reply = {0, 0x83, 0, 0, 0x02, 0x01, 0, static_cast<BYTE>(id.size())};
      reply.insert(reply.end(), id.begin(), id.end());
      // The page length at bytes 2..3 counts everything after the 4-byte header.
      PutBe(reply, 2, reply.size() - 4, 2);
      break;
    }
    case 0xB0: {
      // Pages B0 and B2 exist only with provisioning, matching their absence from page 00's list.
      if (!provisioning->enabled) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
      reply.assign(64, 0);
      reply[1] = 0xB0;
      reply[3] = 0x3C;
      PutBe(reply, 8, kMaxBlocksPerCommand, 4);   // maximum transfer length: MDTS
      PutBe(reply, 20, 0xFFFFFFFF, 4);            // maximum unmap LBA count
      PutBe(reply, 24, kMaxUnmapDescriptors, 4);  // maximum unmap block descriptor count
      PutBe(reply, 28, 1, 4);                     // optimal unmap granularity
      break;
    }
    case 0xB2:
      if (!provisioning->enabled) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
      // Byte 5 always sets LBPU, and sets the zeros flag only when deallocated blocks read as
      // zeros.
      reply = {0,
               0xB2,
               0,
               4,
               0,
               static_cast<BYTE>(kLbpu | (provisioning->readsZeros ? kLbprzZeros : 0)),
               kResourceProvisioned,
               0};
      break;
    default: return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  return Reply(reply, allocation);
}

// Sense data for no error, or the state that keeps the unit from media
// access: NOT READY, SANITIZE IN PROGRESS with the sanitize's progress.
ScsiOutcome Translator::RequestSense() {
  // The DESC bit selects descriptor format over fixed format.
  const bool descriptor = (cdb_[1] & 1) != 0;
  std::vector<BYTE> status(8);
  // Reads 8 bytes of the sanitize status log; the dword count in bits 16 and up is zero-based: 8 /
  // 4 - 1 = 1.
  const auto logged = Admin(NVME_ADMIN_COMMAND_GET_LOG_PAGE, 0,
                            kSanitizeStatusLog | (DWORD{8 / 4 - 1} << 16), status);
  if (!logged.Ok()) return FromNvme(logged, 0);
  SenseCode code;
  std::optional<WORD> progress;
  // Low three status bits equal to 2 mean a sanitize is running; otherwise the sense stays NO
  // SENSE with zeros. Progress is the log's first two bytes, little-endian.
  if ((status[2] & 7) == kSanitizeStatusRunning) {
    code = {kSenseNotReady, 0x04, 0x1B};
    progress = static_cast<WORD>(GetLe(status, 0, 2));
  }
  // The allocation length is CDB byte 4, so zero returns nothing and any other value needs data
  // in.
  if (descriptor) return Reply(DescriptorSense(code, progress), cdb_[4]);
  const auto fixed = FixedSense(code, progress);
  return Reply(std::vector<BYTE>(fixed.begin(), fixed.end()), cdb_[4]);
}

ScsiOutcome Translator::ReadCapacity(bool sixteen) {
  ULONGLONG blocks = 0;
  DWORD blockBytes = 0;
  if (!Capacity(blocks, blockBytes)) return Check(kAbortedCommand, 0);
  // The last LBA, not the count; an empty namespace reports 0.
  const ULONGLONG last = blocks == 0 ? 0 : blocks - 1;
  if (!sixteen) {
    std::vector<BYTE> reply(8);
    // READ CAPACITY(10) saturates at 0xFFFFFFFF when the last LBA does not fit.
    PutBe(reply, 0, std::min<ULONGLONG>(last, 0xFFFFFFFF), 4);
    PutBe(reply, 4, blockBytes, 4);
    // A fixed allocation of 8, so the reply always needs data in.
    return Reply(reply, 8);
  }
  const auto provisioning = ReadProvisioning();
  if (!provisioning) return Check(kAbortedCommand, 0);
  std::vector<BYTE> reply(32);
  PutBe(reply, 0, last, 8);
  PutBe(reply, 8, blockBytes, 4);
  // Byte 14 stays zero without provisioning.
  if (provisioning->enabled)
    reply[14] = static_cast<BYTE>(kLbpme | (provisioning->readsZeros ? kLbprz : 0));
  // The allocation length comes from CDB bytes 10..13.
  return Reply(reply, GetBe(cdb_.subspan(10, 4)));
}

ScsiOutcome Translator::ReadWrite(bool write, ULONGLONG lba, ULONGLONG blocks, bool fua) {
  // Zero blocks succeed without reaching the controller, even with no buffer.
  const ULONGLONG bytes = blocks * kLogicalBlockBytes;
  if (bytes == 0) return Finish(0);
  // The buffer must hold the whole transfer, and the direction must match: data out to write, data
  // in to read.
  if (bytes > data_.size() || dataIn_ != (write ? Direction::ToDevice : Direction::FromDevice)) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  ULONGLONG capacity = 0;
  DWORD blockBytes = 0;
  if (!Capacity(capacity, blockBytes)) return Check(kAbortedCommand, 0);
  // Range test without overflow: lba 90, blocks 20, capacity 100 fails because 20 > 100 - 90.
  if (lba > capacity || blocks > capacity - lba) return Check(kIllegalRequest, kAscLbaOutOfRange);
  for (ULONGLONG done = 0; done < blocks;) {
    // Split into commands of at most kMaxBlocksPerCommand; with a limit of 256, 600 blocks go as
    // 256, 256 and 88.
    const ULONGLONG chunk = std::min<ULONGLONG>(blocks - done, kMaxBlocksPerCommand);
    nvme::NvmeCommand c;
    c.opcode = write ? NVME_NVM_COMMAND_WRITE : NVME_NVM_COMMAND_READ;
    c.nsid = 1;
    // The starting LBA is split into a low dword (cdw10) and a high dword (cdw11).
    c.cdw10 = static_cast<DWORD>(lba + done);
    c.cdw11 = static_cast<DWORD>((lba + done) >> 32);
    // The block count is zero-based, and bit 30 carries FUA.
    c.cdw12 = static_cast<DWORD>(chunk - 1) | (fua ? (1u << 30) : 0);
    const auto completion = Send(
        nvme::Queue::Io, c, data_.subspan(done * kLogicalBlockBytes, chunk * kLogicalBlockBytes));
    if (!completion.Ok())
      return FromNvme(completion, static_cast<DWORD>(done * kLogicalBlockBytes));
    done += chunk;
  }
  return Finish(static_cast<DWORD>(bytes));
}

// VERIFY with BYTCHK 01b compares the data out with the blocks (NVMe
// Compare); without it only the range is checked: the media has no
// verification of its own to run.
ScsiOutcome Translator::Verify(ULONGLONG lba, ULONGLONG blocks) {
  // BYTCHK values 2 and 3 are refused.
  const BYTE byteCheck = (cdb_[1] >> 1) & 3;
  if (byteCheck > 1) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (blocks == 0) return Finish(0);
  const ULONGLONG bytes = blocks * kLogicalBlockBytes;
  // Data out and a large enough buffer are needed only when bytes are compared.
  if (byteCheck == 1 && (bytes > data_.size() || dataIn_ != Direction::ToDevice))
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  ULONGLONG capacity = 0;
  DWORD blockBytes = 0;
  if (!Capacity(capacity, blockBytes)) return Check(kAbortedCommand, 0);
  if (lba > capacity || blocks > capacity - lba) return Check(kIllegalRequest, kAscLbaOutOfRange);
  // Without BYTCHK the range check is the whole verify, and no data moves.
  if (byteCheck == 0) return Finish(0);
  for (ULONGLONG done = 0; done < blocks;) {
    const ULONGLONG chunk = std::min<ULONGLONG>(blocks - done, kMaxBlocksPerCommand);
    nvme::NvmeCommand c;
    c.opcode = NVME_NVM_COMMAND_COMPARE;
    c.nsid = 1;
    c.cdw10 = static_cast<DWORD>(lba + done);
    c.cdw11 = static_cast<DWORD>((lba + done) >> 32);
    c.cdw12 = static_cast<DWORD>(chunk - 1);
    const auto completion = Send(
        nvme::Queue::Io, c, data_.subspan(done * kLogicalBlockBytes, chunk * kLogicalBlockBytes));
    // A failed compare reports 0 transferred, unlike ReadWrite's partial count; a compare failure
    // maps to MISCOMPARE through the status table.
    if (!completion.Ok()) return FromNvme(completion, 0);
    done += chunk;
  }
  return Finish(static_cast<DWORD>(bytes));
}

ScsiOutcome Translator::ModeSense(bool ten) {
  // DBD leaves the block descriptor out of the reply.
  const bool dbd = (cdb_[1] & 0x08) != 0;
  const BYTE pageControl = cdb_[2] >> 6;
  const BYTE page = cdb_[2] & 0x3F;
  const ULONGLONG allocation = ten ? GetBe(cdb_.subspan(7, 2)) : cdb_[4];
  // No page is saveable: saved values (page control 3) do not exist.
  if (pageControl == 3) return Check(kIllegalRequest, kAscSavingParametersNotSupported);
  // Only caching (08h), control (0Ah) and all pages (3Fh) are served.
  if (page != 0x08 && page != 0x0A && page != 0x3F)
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<BYTE> cache(4);
  // A failed Get Features is not an error here: WCE simply reads as off.
  const auto features =
      Admin(NVME_ADMIN_COMMAND_GET_FEATURES, 0, kFeatureVolatileWriteCache, cache);
  const bool changeable = pageControl == 1;
  const bool wce = features.Ok() && (features.dw0 & 1) != 0;
  std::vector<BYTE> pages;
  if (page == 0x08 || page == 0x3F) {
    std::vector<BYTE> caching(20, 0);
    caching[0] = 0x08;
    // Page length 12h: 18 bytes after the two-byte page header, 20 in all.
    caching[1] = 0x12;
    // Changeable values (page control 1) always show WCE set, since MODE SELECT can change it.
    // Default values (page control 2) report the current cache state, like current values.
    caching[2] = static_cast<BYTE>(changeable || wce ? 0x04 : 0x00);  // WCE
    pages.insert(pages.end(), caching.begin(), caching.end());
  }
  if (page == 0x0A || page == 0x3F) {
    std::vector<BYTE> control(12, 0);
    control[0] = 0x0A;
    control[1] = 0x0A;
    pages.insert(pages.end(), control.begin(), control.end());
  }
  std::vector<BYTE> block;
  if (!dbd) {
    ULONGLONG blocks = 0;
    DWORD blockBytes = 0;
    if (!Capacity(blocks, blockBytes)) return Check(kAbortedCommand, 0);
    block.assign(8, 0);
    // The block count saturates at the field's width, 24 bits in the 6-byte form and 32 in the
    // 10-byte form; in the 6-byte form byte 0 then holds the density code.
    PutBe(block, 0, std::min<ULONGLONG>(blocks, ten ? 0xFFFFFFFF : 0xFFFFFF), 4);
    if (!ten) block[0] = 0;  // density code
    PutBe(block, 5, blockBytes, 3);
  }
  const size_t headerBytes = ten ? 8 : 4;
  std::vector<BYTE> reply(headerBytes, 0);
  // READ and WRITE carry FUA to the NVMe command (DPO has nothing to change).
  if (ten) {
    // The mode data length leaves out its own field, 2 bytes here. E.g. MODE SENSE(10) with a
    // block descriptor and the caching page: 6 + 8 + 20 = 34.
    PutBe(reply, 0, headerBytes - 2 + block.size() + pages.size(), 2);
    reply[3] = kDpoFua;
    PutBe(reply, 6, block.size(), 2);
  } else {
    // Here the field is 1 byte: with a block descriptor and the caching page, 3 + 8 + 20 = 31.
    reply[0] = static_cast<BYTE>(headerBytes - 1 + block.size() + pages.size());
    reply[2] = kDpoFua;
    reply[3] = static_cast<BYTE>(block.size());
  }
  reply.insert(reply.end(), block.begin(), block.end());
  reply.insert(reply.end(), pages.begin(), pages.end());
  return Reply(reply, allocation);
}

ScsiOutcome Translator::ModeSelect(bool ten) {
  // The parameter list length comes from the CDB, not from the buffer size.
  const ULONGLONG length = ten ? GetBe(cdb_.subspan(7, 2)) : cdb_[4];
  // A zero-length list succeeds and needs no data.
  if (length == 0) return Finish(0);
  if (length > data_.size() || dataIn_ != Direction::ToDevice)
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const size_t headerBytes = ten ? 8 : 4;
  if (length < headerBytes) return Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  // The block descriptor length from the header; its descriptors are skipped.
  const size_t blockBytes = ten ? GetBe(data_.subspan(6, 2)) : data_[3];
  // Walks the pages while a two-byte page header still fits. Each page is 2 plus its length byte
  // long and must end inside the list.
  for (size_t at = headerBytes + blockBytes; at + 2 <= length;) {
    const BYTE page = data_[at] & 0x3F;
    const size_t pageBytes = 2 + data_[at + 1];
    if (at + pageBytes > length) return Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    // The caching page sets the volatile write cache from its WCE bit. A caching page too short to
    // hold that byte falls through to the refusal. The control page is accepted and ignored.
    if (page == 0x08 && pageBytes >= 3) {
      const auto set = Admin(NVME_ADMIN_COMMAND_SET_FEATURES, 0, kFeatureVolatileWriteCache, {},
                             (data_[at + 2] & 0x04) != 0 ? 1 : 0);
      if (!set.Ok()) return FromNvme(set, 0);
    } else if (page != 0x0A) {
      return Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    at += pageBytes;
  }
  // The whole parameter list counts as transferred.
  return Finish(static_cast<DWORD>(length));
}

ScsiOutcome Translator::LogSense() {
  const BYTE page = cdb_[2] & 0x3F;
  const ULONGLONG allocation = GetBe(cdb_.subspan(7, 2));
  std::vector<BYTE> reply = {page, 0, 0, 0};
  // Page 00 lists the supported pages 00h, 0Dh and 2Fh.
  if (page == 0x00) {
    reply.insert(reply.end(), {0x00, 0x0D, 0x2F});
  } else if (page == 0x0D || page == 0x2F) {
    std::vector<BYTE> smart(512);
    // The SMART log (log page 2), 512 bytes, for nsid 0xFFFFFFFF; the zero-based dword count is
    // 512 / 4 - 1 = 127.
    const auto logged = Admin(NVME_ADMIN_COMMAND_GET_LOG_PAGE, 0xFFFFFFFF,
                              0x02 | (DWORD{512 / 4 - 1} << 16), smart);
    if (!logged.Ok()) return FromNvme(logged, 0);
    // The composite temperature in kelvin sits little-endian at bytes 1..2; it is turned into
    // Celsius and clamped to 0..255, so 310 K gives 37.
    const int kelvin = smart[1] | (smart[2] << 8);
    const BYTE celsius = static_cast<BYTE>(std::clamp(kelvin - 273, 0, 255));
    if (page == 0x0D) {
      reply.insert(reply.end(), {0x00, 0x00, 0x03, 0x02, 0x00, celsius,  // temperature
                                 0x00, 0x01, 0x03, 0x02, 0x00, 0x46});   // reference temperature
    } else {
      // Any non-zero critical warning byte raises the ASC.
      const BYTE asc = smart[0] != 0 ? 0x5D : 0x00;  // failure prediction threshold exceeded
      reply.insert(reply.end(), {0x00, 0x00, 0x03, 0x04, asc, 0x00, celsius, 0x00});
    }
  } else {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  // The page length at bytes 2..3 counts the parameters after the 4-byte header.
  PutBe(reply, 2, reply.size() - 4, 2);
  return Reply(reply, allocation);
}

ScsiOutcome Translator::ReportLuns() {
  const ULONGLONG allocation = GetBe(cdb_.subspan(6, 4));
  // An allocation under 16 is refused, so the 8-byte header and one entry always fit.
  if (allocation < 16) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<BYTE> reply(16, 0);
  // List length 8: one entry, all zeros.
  reply[3] = 8;  // one LUN: 0
  return Reply(reply, allocation);
}

ScsiOutcome Translator::SynchronizeCache() {
  nvme::NvmeCommand flush;
  flush.opcode = NVME_NVM_COMMAND_FLUSH;
  flush.nsid = 1;
  // A flush moves no data, so it reports 0 transferred.
  return FromNvme(Send(nvme::Queue::Io, flush, {}), 0);
}

ScsiOutcome Translator::Unmap() {
  const ULONGLONG length = GetBe(cdb_.subspan(7, 2));
  // A zero-length list succeeds with nothing sent.
  if (length == 0) return Finish(0);
  // The list must at least hold its 8-byte header.
  if (length > data_.size() || dataIn_ != Direction::ToDevice || length < 8) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  // The block descriptor data length at bytes 2..3 must be a multiple of 16, fit within the list
  // and stay within kMaxUnmapDescriptors.
  const size_t descriptorBytes = GetBe(data_.subspan(2, 2));
  if (descriptorBytes % 16 != 0 || 8 + descriptorBytes > length ||
      descriptorBytes / 16 > kMaxUnmapDescriptors) {
    return Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  ULONGLONG capacity = 0;
  DWORD blockBytes = 0;
  if (!Capacity(capacity, blockBytes)) return Check(kAbortedCommand, 0);
  std::vector<BYTE> ranges;
  for (size_t at = 8; at < 8 + descriptorBytes; at += 16) {
    const ULONGLONG lba = GetBe(data_.subspan(at, 8));
    const DWORD count = static_cast<DWORD>(GetBe(data_.subspan(at + 8, 4)));
    // Every descriptor is range-checked before anything is sent, so one bad descriptor cancels the
    // whole UNMAP.
    if (lba > capacity || count > capacity - lba) return Check(kIllegalRequest, kAscLbaOutOfRange);
    BYTE range[16] = {};
    // The NVMe range keeps zero attributes in bytes 0..3, the block count at 4 and the starting
    // LBA at 8.
    std::memcpy(range + 4, &count, 4);
    std::memcpy(range + 8, &lba, 8);
    ranges.insert(ranges.end(), range, range + 16);
  }
  // No descriptors: success with nothing sent.
  if (ranges.empty()) return Finish(static_cast<DWORD>(length));
  nvme::NvmeCommand dsm;
  dsm.opcode = NVME_NVM_COMMAND_DATASET_MANAGEMENT;
  dsm.nsid = 1;
  // The range count is zero-based, so 3 ranges give 2.
  dsm.cdw10 = static_cast<DWORD>(ranges.size() / 16 - 1);
  dsm.cdw11 = 4;  // deallocate
  return FromNvme(Send(nvme::Queue::Io, dsm, ranges), static_cast<DWORD>(length));
}

// WRITE BUFFER: mode 0x0E downloads a piece at the buffer offset, 0x0F
// commits what was downloaded, 0x05 does both for a whole image.
ScsiOutcome Translator::WriteBuffer() {
  // The mode is the low five bits of byte 1; offset and length below are 24-bit big-endian fields.
  const BYTE mode = cdb_[1] & 0x1F;
  const ULONGLONG offset = GetBe(cdb_.subspan(3, 3));
  const ULONGLONG length = GetBe(cdb_.subspan(6, 3));
  auto commit = [&]() {
    // A Firmware Commit with the value 1 in the field starting at bit 3.
    const auto done = Admin(NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE, 0, 1u << 3, {});
    // These command-specific statuses count as success with the full length. Any other
    // command-specific failure becomes INVALID FIELD IN PARAMETER LIST, and the remaining failures
    // go through the status table.
    if (done.Sct() == NVME_STATUS_TYPE_COMMAND_SPECIFIC &&
        (done.Sc() == NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_CONVENTIONAL_RESET ||
         done.Sc() == NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_NVM_SUBSYSTEM_RESET ||
         done.Sc() == 0x11)) {
      return Finish(static_cast<DWORD>(length));
    }
    if (!done.Ok() && done.Sct() == NVME_STATUS_TYPE_COMMAND_SPECIFIC) {
      return Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    return FromNvme(done, static_cast<DWORD>(length));
  };
  // A commit alone needs no data and skips every download check.
  if (mode == 0x0F) return commit();
  if (mode != 0x0E && mode != 0x05) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  // Length and offset must be dword multiples, because the download takes both in dwords. Mode 05h
  // needs offset 0 for a whole image.
  if (length == 0 || length % 4 != 0 || offset % 4 != 0 || (mode == 0x05 && offset != 0) ||
      length > data_.size() || dataIn_ != Direction::ToDevice) {
    return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  // The dword count is zero-based and the offset is in dwords: 4096 bytes at offset 8192 give 1023
  // and 2048.
  const auto downloaded =
      Admin(NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD, 0, static_cast<DWORD>(length / 4 - 1),
            data_.subspan(0, static_cast<size_t>(length)), static_cast<DWORD>(offset / 4));
  if (!downloaded.Ok()) return FromNvme(downloaded, 0);
  // Mode 05h commits only after a successful download.
  return mode == 0x05 ? commit() : Finish(static_cast<DWORD>(length));
}

ScsiOutcome Translator::Run() {
  // Opcodes not in this list are refused as an invalid operation code before any other byte is
  // read.
  static constexpr BYTE kServed[] = {0x00, 0x03, 0x12, 0x25, 0x9E, 0x28, 0x2A,
                                     0x88, 0x8A, 0x2F, 0x8F, 0x1A, 0x5A, 0x15,
                                     0x55, 0x4D, 0xA0, 0x1B, 0x35, 0x42, 0x3B};
  const BYTE opcode = cdb_[0];
  if (std::find(std::begin(kServed), std::end(kServed), opcode) == std::end(kServed)) {
    return Check(kIllegalRequest, kAscInvalidOpcode);
  }
  // The CDB must be as long as its group says (6, 10, 12 or 16 bytes).
  const size_t needed = opcode < 0x20 ? 6 : opcode < 0x60 ? 10 : opcode >= 0xA0 ? 12 : 16;
  // Checked before any handler reads a byte beyond cdb_[0].
  if (cdb_.size() < needed) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  switch (opcode) {
    case 0x00: return Finish(0);  // TEST UNIT READY
    case 0x03: return RequestSense();
    case 0x12: return Inquiry();
    case 0x25: return ReadCapacity(false);
    case 0x9E:
      // Opcode 9Eh reaches READ CAPACITY(16) only with service action 10h.
      if ((cdb_[1] & 0x1F) != 0x10) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return ReadCapacity(true);
    case 0x28:
      // The 10-byte forms take a 4-byte LBA at byte 2 and a 2-byte count at byte 7; FUA is bit 3
      // of byte 1.
      return ReadWrite(false, GetBe(cdb_.subspan(2, 4)), GetBe(cdb_.subspan(7, 2)),
                       (cdb_[1] & 0x08) != 0);
    case 0x2A:
      return ReadWrite(true, GetBe(cdb_.subspan(2, 4)), GetBe(cdb_.subspan(7, 2)),
                       (cdb_[1] & 0x08) != 0);
    case 0x88:
      // The 16-byte forms take an 8-byte LBA at byte 2 and a 4-byte count at byte 10.
      return ReadWrite(false, GetBe(cdb_.subspan(2, 8)), GetBe(cdb_.subspan(10, 4)),
                       (cdb_[1] & 0x08) != 0);
    case 0x8A:
      return ReadWrite(true, GetBe(cdb_.subspan(2, 8)), GetBe(cdb_.subspan(10, 4)),
                       (cdb_[1] & 0x08) != 0);
    case 0x2F: return Verify(GetBe(cdb_.subspan(2, 4)), GetBe(cdb_.subspan(7, 2)));
    case 0x8F: return Verify(GetBe(cdb_.subspan(2, 8)), GetBe(cdb_.subspan(10, 4)));
    case 0x1A: return ModeSense(false);
    case 0x5A: return ModeSense(true);
    case 0x15: return ModeSelect(false);
    case 0x55: return ModeSelect(true);
    case 0x4D: return LogSense();
    case 0xA0: return ReportLuns();
    case 0x1B: return Finish(0);  // START STOP UNIT: power states are the controller's own
    case 0x35: return SynchronizeCache();
    case 0x42: return Unmap();
    case 0x3B: return WriteBuffer();
    default: return Check(kIllegalRequest, kAscInvalidOpcode);
  }
}

}  // namespace

ScsiOutcome ExecuteCdb(nvme::Controller& controller, std::span<const BYTE> cdb, Direction dataIn,
                       std::span<BYTE> data) {
  // A new Translator for each CDB, so sent_ starts empty for each request.
  return Translator(controller, cdb, dataIn, data).Run();
}

}  // namespace sim::routes
