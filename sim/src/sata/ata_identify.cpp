/*
 * Builds the 512-byte IDENTIFY DEVICE block from two NVMe Identify commands to the core, one for
 * the controller data (CNS 1) and one for namespace 1 (CNS 0), plus the SATA settings. Strings
 * from the controller data are trimmed and re-packed in ATA byte order. Capacity comes from the
 * namespace size, and the last byte is a checksum over all the rest.
 */
#include "ata_identify.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_order.h"
#include "sim/nvme_exchange.h"

namespace sim::sata {
namespace {

std::optional<std::vector<BYTE>> CoreIdentify(nvme::Controller& controller, DWORD cns, DWORD nsid) {
  // 4096 bytes is the size of an NVMe Identify data structure.
  std::vector<BYTE> data(4096, 0);
  nvme::NvmeCommand command;
  command.opcode = NVME_ADMIN_COMMAND_IDENTIFY;
  command.nsid = nsid;
  command.cdw10 = cns;
  const auto transfer = routes::StandardTransfer(nvme::Queue::Admin, command);
  if (!routes::RunCommand(controller, nvme::Queue::Admin, command, transfer, data).Ok())
    return std::nullopt;
  return data;
}

void PutWord(std::span<BYTE> identify, std::size_t word, WORD value) {
  PutLe(identify, word * 2, value, 2);
}

// ATA strings: two characters per word, the first in the high byte, padded
// with blanks.
void PutAtaString(std::span<BYTE> identify, std::size_t word, std::size_t words,
                  std::string_view text) {
  for (std::size_t i = 0; i < words * 2; ++i) {
    const char ch = i < text.size() ? text[i] : ' ';
    // i ^ 1 swaps the bytes in each word: "AB" is stored as 'B' then 'A', so the word reads 4142h
    // with 'A' high. Text beyond words × 2 characters is dropped.
    identify[word * 2 + (i ^ 1)] = static_cast<BYTE>(ch);
  }
}

std::string Trimmed(const std::vector<BYTE>& data, std::size_t at, std::size_t bytes) {
  std::string text(reinterpret_cast<const char*>(data.data() + at), bytes);
  // NVMe strings are blank-padded; cutting at the first NUL also handles zero-filled ones.
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::optional<std::array<BYTE, kSectorBytes>> BuildIdentify(nvme::Controller& controller,
                                                            const SataSettings& settings) {
  const auto core = CoreIdentify(controller, 1, 0);
  const auto space = CoreIdentify(controller, 0, 1);
  if (!core || !space) return std::nullopt;
  std::array<BYTE, kSectorBytes> identify{};
  const ULONGLONG sectors = GetLe(*space, 0, 8);
  PutWord(identify, 0, 0x0040);  // fixed device
  // Controller bytes 4, 24 and 64 hold the NVMe serial, model and firmware revision; namespace
  // bytes 0-7 hold its size in blocks.
  PutAtaString(identify, kWordSerial, 10, Trimmed(*core, 4, 20));
  PutAtaString(identify, kWordRevision, 4, Trimmed(*core, 64, 8));
  PutAtaString(identify, kWordModel, 20, Trimmed(*core, 24, 40));
  PutWord(identify, 49, 0x0300);  // LBA and DMA
  // Words 60-61 take the 28-bit count, capped at 0FFFFFFFh, while words 100-103 carry the full
  // size.
  PutLe(identify, 60 * 2, std::min<ULONGLONG>(sectors, 0x0FFFFFFF), 4);
  PutWord(identify, 76, 0x000E);  // SATA 1.5, 3.0 and 6.0 Gbps
  PutWord(identify, kWordSataCurrent, static_cast<WORD>((settings.speed & 0x7) << 1));
  PutWord(identify, 80, 0x01F0);  // ATA8-ACS and earlier
  PutWord(identify, 83, 0x4400);  // 48-bit addresses
  PutWord(identify, 86, 0x0400);
  PutLe(identify, kWordLba48 * 2, sectors, 8);
  PutWord(identify, 106, 0x4000);  // 512-byte logical sectors
  for (std::size_t i = 0; i < 4; ++i)
    PutWord(identify, kWordWwn + i, static_cast<WORD>(settings.wwn >> (48 - 16 * i)));
  PutAtaString(identify, kWordVendorText, 8,
               "QUENRIX_" + std::string(controller.Family().identifyText));
  std::copy_n(space->begin() + 4080, 8, identify.begin() + kWordVendorWords * 2);
  // Integrity word: signature A5h, then the byte that makes all 512 sum to 0.
  identify[kWordIntegrity * 2] = 0xA5;
  BYTE sum = 0;
  for (std::size_t i = 0; i < kSectorBytes - 1; ++i) sum = static_cast<BYTE>(sum + identify[i]);
  // Example: if the first 511 bytes sum to 37h modulo 256, the last byte is C9h; a sum of 0 gives
  // 0.
  identify[kSectorBytes - 1] = static_cast<BYTE>(0x100 - sum);
  return identify;
}

}  // namespace sim::sata
