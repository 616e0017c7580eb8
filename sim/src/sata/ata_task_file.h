// The ATA registers that an ATA PASS-THROUGH(16) CDB carries (SAT), and the
// shape of the transfer it declares. The SATA drive model reads every ATA
// command from here; nothing else parses the CDB.
#pragma once

#include <optional>
#include <span>

#include "win/types.h"

namespace sim::sata {

inline constexpr BYTE kAtaPassThrough16 = 0x85;

// SAT protocol field values the drive accepts.
enum class AtaProtocol : BYTE {
  NonData = 3,
  PioDataIn = 4,
  PioDataOut = 5,
  Dma = 6,
};

struct AtaTaskFile {
  BYTE protocol = 0;
  bool extend = false;
  bool checkCondition = false;  // CK_COND: return the registers in the sense data
  bool toHost = false;          // T_DIR
  WORD features = 0;
  WORD count = 0;
  ULONGLONG lba = 0;  // 48 bits
  BYTE device = 0;
  BYTE command = 0;
};

// Decodes an ATA PASS-THROUGH(16) CDB; nullopt for any other CDB.
[[nodiscard]] std::optional<AtaTaskFile> DecodeAtaPassThrough(std::span<const BYTE> cdb);

}  // namespace sim::sata
