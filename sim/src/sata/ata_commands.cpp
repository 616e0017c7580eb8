/*
 * Runs one decoded ATA pass-through command on the NVMe controller core and reports it as a SCSI
 * outcome. ExecuteAta builds a one-use AtaRun over the caller's objects, and Run dispatches on the
 * COMMAND register. Each handler first asks Shaped whether protocol, T_DIR, the pass-through
 * direction and buffer length fit what the command moves, refusing with ILLEGAL REQUEST if not. It
 * then sends one or more NVMe commands through Core. A failed completion, or an unknown command,
 * becomes ABORTED COMMAND carrying the ATA error and status.
 */
#include "ata_commands.h"

#include <algorithm>

#include "common/byte_order.h"
#include "sim/nvme_exchange.h"

namespace sim::sata {
namespace {

using routes::Direction;
using routes::ScsiOutcome;

constexpr BYTE kIllegalRequest = 0x05;
constexpr BYTE kAbortedCommand = 0x0B;
constexpr BYTE kAscInvalidFieldInCdb = 0x24;
constexpr BYTE kAtaStatusError = 0x51;  // DRDY, DSC... ERR
constexpr BYTE kAtaErrorAbort = 0x04;
// The most blocks one NVMe read or write carries, since its block count in cdw12 bits 15:0 is a
// zero-based 16-bit field.
constexpr ULONGLONG kBlocksPerCore = 0x10000;
constexpr DWORD kSubSpiPageProgram = 0x07;

class AtaRun {
 public:
  AtaRun(nvme::Controller& controller, const SataSettings& settings, const AtaTaskFile& command,
         bool toHost, std::span<BYTE> data)
      : controller_(controller),
        settings_(settings),
        file_(command),
        toHost_(toHost),
        data_(data) {}

  ScsiOutcome Run();

 private:
  static ScsiOutcome Done(DWORD transferred) {
    ScsiOutcome outcome;
    outcome.transferred = transferred;
    return outcome;
  }
  static ScsiOutcome Refuse() {
    ScsiOutcome outcome;
    routes::SetCheckCondition(outcome, kIllegalRequest, kAscInvalidFieldInCdb);
    return outcome;
  }
  // ABORT: the ATA error and status in the sense data's information field.
  static ScsiOutcome Abort() {
    ScsiOutcome outcome;
    routes::SetCheckCondition(outcome, kAbortedCommand, 0x00);
    outcome.sense[0] |= 0x80;  // information field valid
    // Information field byte 3 takes the ATA ERROR register (ABRT set) and byte 4 the STATUS
    // register.
    outcome.sense[3] = kAtaErrorAbort;
    outcome.sense[4] = kAtaStatusError;
    return outcome;
  }
  ScsiOutcome FromCore(const nvme::NvmeCompletion& completion, DWORD transferred) const {
    // The byte count is reported only on success; a failed completion reports nothing moved.
    return completion.Ok() ? Done(transferred) : Abort();
  }
  // The protocol and data the command moves must be what the pass-through says.
  [[nodiscard]] bool Shaped(bool dataIn, std::size_t bytes) const {
    // With no data the caller must pass no buffer and choose the non-data protocol. Otherwise the
    // protocol must be PIO in the matching direction or DMA, and T_DIR, the pass-through direction
    // and the exact buffer length must all agree. For example, IDENTIFY with protocol 4, T_DIR set
    // and a 4096-byte buffer is refused.
    if (bytes == 0)
      return data_.empty() && file_.protocol == static_cast<BYTE>(AtaProtocol::NonData);
    const bool pio = file_.protocol ==
                     static_cast<BYTE>(dataIn ? AtaProtocol::PioDataIn : AtaProtocol::PioDataOut);
    const bool dma = file_.protocol == static_cast<BYTE>(AtaProtocol::Dma);
    return (pio || dma) && file_.toHost == dataIn && toHost_ == dataIn && data_.size() == bytes;
  }
  nvme::NvmeCompletion Core(nvme::Queue queue, const nvme::NvmeCommand& command,
                            const routes::Transfer& transfer, std::span<BYTE> data) {
    return routes::RunCommand(controller_, queue, command, transfer, data);
  }

  ScsiOutcome Identify();
  ScsiOutcome ReadWrite(bool write);
  ScsiOutcome Flush();
  ScsiOutcome DownloadMicrocode();
  ScsiOutcome SecurityErase();
  ScsiOutcome Vendor();
  ScsiOutcome SpiPageProgram();

  nvme::Controller& controller_;
  const SataSettings& settings_;
  const AtaTaskFile& file_;
  bool toHost_;
  std::span<BYTE> data_;
};

ScsiOutcome AtaRun::Identify() {
  if (!Shaped(true, kSectorBytes)) return Refuse();
  const auto identify = BuildIdentify(controller_, settings_);
  if (!identify) return Abort();
  std::copy(identify->begin(), identify->end(), data_.begin());
  return Done(kSectorBytes);
}

ScsiOutcome AtaRun::ReadWrite(bool write) {
  // COUNT 0 means 65536 blocks, so the buffer must then hold 65536 × 512 bytes (32 MiB); the
  // 28-bit form is refused outright.
  const ULONGLONG blocks = file_.count == 0 ? 0x10000 : file_.count;
  if (!file_.extend || !Shaped(!write, blocks * kSectorBytes)) return Refuse();
  for (ULONGLONG done = 0; done < blocks;) {
    const ULONGLONG chunk = std::min(blocks - done, kBlocksPerCore);
    nvme::NvmeCommand command;
    command.opcode = write ? NVME_NVM_COMMAND_WRITE : NVME_NVM_COMMAND_READ;
    command.nsid = 1;
    // The start LBA, advanced past the blocks already sent, is split over cdw10 (bits 31:0) and
    // cdw11 (bits 63:32).
    command.cdw10 = static_cast<DWORD>(file_.lba + done);
    command.cdw11 = static_cast<DWORD>((file_.lba + done) >> 32);
    command.cdw12 = static_cast<DWORD>(chunk - 1);
    const auto transfer = routes::StandardTransfer(nvme::Queue::Io, command);
    const auto completion = Core(nvme::Queue::Io, command, transfer,
                                 data_.subspan(done * kSectorBytes, chunk * kSectorBytes));
    // A failed chunk aborts at once, after earlier chunks have already moved their data.
    if (!completion.Ok()) return Abort();
    done += chunk;
  }
  return Done(static_cast<DWORD>(blocks * kSectorBytes));
}

ScsiOutcome AtaRun::Flush() {
  if (!Shaped(false, 0)) return Refuse();
  nvme::NvmeCommand flush;
  flush.opcode = NVME_NVM_COMMAND_FLUSH;
  flush.nsid = 1;
  return FromCore(Core(nvme::Queue::Io, flush, {}, {}), 0);
}

// Mode 3: COUNT 7:0 and LBA 7:0 hold the block count, LBA 23:8 the offset
// in blocks. No blocks ends the image: the core commits it for the next
// power cycle.
ScsiOutcome AtaRun::DownloadMicrocode() {
  const BYTE mode = static_cast<BYTE>(file_.features);
  // Activation (0Fh) only checks that it is non-data and then succeeds without calling the core;
  // modes other than 3 and 0Fh abort.
  if (mode == kDownloadActivate) return Shaped(false, 0) ? Done(0) : Refuse();
  if (mode != kDownloadWithOffsets) return Abort();
  // Example: COUNT 10h and LBA 000200h give 10h blocks (COUNT low byte, with LBA low byte as the
  // high byte) at an offset of 2 blocks.
  const DWORD blocks = static_cast<DWORD>((file_.count & 0xFF) | (file_.lba & 0xFF) << 8);
  const DWORD offset = static_cast<DWORD>((file_.lba >> 8) & 0xFFFF);
  if (!Shaped(false, static_cast<std::size_t>(blocks) * kSectorBytes)) return Refuse();
  nvme::NvmeCommand command;
  if (blocks == 0) {
    command.opcode = NVME_ADMIN_COMMAND_FIRMWARE_ACTIVATE;
    command.cdw10 = 1u << 3;  // store in slot, activate at the next reset
    const auto committed = Core(nvme::Queue::Admin, command, {}, {});
    // A commit that the core holds until a conventional reset also counts as done.
    const bool waitsForReset =
        committed.Sct() == NVME_STATUS_TYPE_COMMAND_SPECIFIC &&
        committed.Sc() == NVME_STATUS_FIRMWARE_ACTIVATION_REQUIRES_CONVENTIONAL_RESET;
    return committed.Ok() || waitsForReset ? Done(0) : Abort();
  }
  command.opcode = NVME_ADMIN_COMMAND_FIRMWARE_IMAGE_DOWNLOAD;
  // NVMe counts firmware download in dwords, zero-based. So 16 blocks give cdw10 = 16 × 128 − 1 =
  // 2047, and offset 2 gives cdw11 = 256.
  command.cdw10 = blocks * (kSectorBytes / 4) - 1;
  command.cdw11 = offset * static_cast<DWORD>(kSectorBytes / 4);
  const auto transfer = routes::StandardTransfer(nvme::Queue::Admin, command);
  return FromCore(Core(nvme::Queue::Admin, command, transfer, data_),
                  static_cast<DWORD>(data_.size()));
}

// The erase takes its 512-byte password block and clears every block.
ScsiOutcome AtaRun::SecurityErase() {
  // The core command carries no data. It sends nsid 1 with the sub-command in cdw13 bits 23:16,
  // where Vendor puts FEATURES 7:0, and reports 512 bytes moved.
  if (!Shaped(false, kSectorBytes)) return Refuse();
  nvme::NvmeCommand command;
  command.opcode = kAtaVendorControl;
  command.nsid = 1;
  command.cdw13 = 0x14u << 16;
  return FromCore(Core(nvme::Queue::Admin, command, {}, {}), kSectorBytes);
}

// SPI page program: LBA 31:0 the RAM address, LBA 47:32 the NOR offset in
// dwords, COUNT the dwords. The core copies at most a parameter word of
// bytes per command, so the front end feeds it in pieces.
ScsiOutcome AtaRun::SpiPageProgram() {
  if (!Shaped(false, 0)) return Refuse();
  constexpr DWORD kPieceBytes = 0x8000;
  const DWORD ram = static_cast<DWORD>(file_.lba);
  const DWORD nor = static_cast<DWORD>(file_.lba >> 32) * 4;
  const DWORD total = static_cast<DWORD>(file_.count) * 4;
  // Example: COUNT 4000h dwords is 10000h bytes, sent as two 8000h-byte pieces, the second at the
  // RAM and NOR offsets plus 8000h. COUNT 0 sends nothing and succeeds.
  for (DWORD done = 0; done < total; done += kPieceBytes) {
    nvme::NvmeCommand command;
    command.opcode = kAtaVendorControl;
    command.cdw12 = ram + done;
    command.cdw13 = kSubSpiPageProgram << 16 | std::min(kPieceBytes, total - done);
    command.cdw14 = nor + done;
    if (!Core(nvme::Queue::Admin, command, {}, {}).Ok()) return Abort();
  }
  return Done(0);
}

ScsiOutcome AtaRun::Vendor() {
  // The SPI page program is routed before the data checks below, since it takes no buffer.
  if (file_.command == kAtaVendorControl && (file_.features & 0xFF) == kSubSpiPageProgram)
    return SpiPageProgram();
  const bool control = file_.command == kAtaVendorControl;
  // A control command is data-in only when the caller gave a buffer to receive its result word.
  const bool dataIn = file_.command == kAtaVendorRead || file_.command == kAtaMdioRead ||
                      (control && !data_.empty());
  if (data_.size() % 4 != 0 || (!control && data_.empty()) || !Shaped(dataIn, data_.size()))
    return Refuse();
  nvme::NvmeCommand command;
  command.opcode = file_.command;
  command.nsid = 1;
  // Reads and writes put their length in dwords in cdw10; a control command gets 0 there and no
  // buffer.
  command.cdw10 = control ? 0 : static_cast<DWORD>(data_.size() / 4);
  command.cdw12 = static_cast<DWORD>(file_.lba);
  // Example: FEATURES 1207h and COUNT 0040h give cdw13 = 12070040h, which is the extra byte, the
  // sub-command and the parameter word.
  command.cdw13 = static_cast<DWORD>(file_.features >> 8) << 24 |
                  static_cast<DWORD>(file_.features & 0xFF) << 16 | file_.count;
  command.cdw14 = static_cast<DWORD>(file_.lba >> 32);
  const auto transfer = routes::VendorTransfer(
      command, control ? Direction::None : (dataIn ? Direction::FromDevice : Direction::ToDevice));
  const auto completion =
      Core(nvme::Queue::Admin, command, transfer, control ? std::span<BYTE>() : data_);
  if (!completion.Ok()) return Abort();
  if (control && !data_.empty()) {
    // The whole buffer is zeroed and only its first four bytes take dw0, little-endian, yet its
    // full length is reported.
    std::fill(data_.begin(), data_.end(), BYTE{0});
    PutLe(data_, 0, completion.dw0, 4);
  }
  return Done(static_cast<DWORD>(data_.size()));
}

ScsiOutcome AtaRun::Run() {
  switch (file_.command) {
    case kAtaIdentifyDevice: return Identify();
    case kAtaReadDmaExt: return ReadWrite(false);
    case kAtaWriteDmaExt: return ReadWrite(true);
    case kAtaFlushCache:
    case kAtaFlushCacheExt: return Flush();
    case kAtaDownloadMicrocode: return DownloadMicrocode();
    case kAtaSecurityEraseUnit: return SecurityErase();
    case kAtaVendorRead:
    case kAtaVendorWrite:
    case kAtaVendorControl:
    case kAtaMdioRead:
    case kAtaMdioWrite: return Vendor();
    default: return Abort();
  }
}

}  // namespace

ScsiOutcome ExecuteAta(nvme::Controller& controller, const SataSettings& settings,
                       const AtaTaskFile& command, bool toHost, std::span<BYTE> data) {
  // AtaRun holds references to these arguments, so it lives only for this call.
  return AtaRun(controller, settings, command, toHost, data).Run();
}

}  // namespace sim::sata
