// The disk's SCSI command set, translated to NVMe commands on namespace 1 as
// the NVMe drivers do for the disk class driver and for pass-through.
#pragma once

#include <array>
#include <span>
#include <string>

#include "scsi_sense.h"
#include "sim/nvme/controller.h"
#include "sim/nvme_exchange.h"
#include "win/types.h"

namespace sim::routes {

inline constexpr BYTE kScsiGood = 0x00;
inline constexpr BYTE kScsiCheckCondition = 0x02;

struct ScsiOutcome {
  BYTE status = kScsiGood;
  std::array<BYTE, kFixedSenseBytes> sense{};  // fixed format, valid on CHECK CONDITION
  DWORD transferred = 0;
  std::string nvme;  // decoded NVMe commands sent, a JSON array text
};

// Makes `outcome` a CHECK CONDITION with fixed-format sense data (current error).
void SetCheckCondition(ScsiOutcome& outcome, BYTE senseKey, BYTE asc, BYTE ascq = 0);
void SetCheckCondition(ScsiOutcome& outcome, SenseCode code);

// Runs one CDB. `dataIn` is the pass-through's direction (Direction::None for
// no data); `data` the caller's data buffer of DataTransferLength bytes.
[[nodiscard]] ScsiOutcome ExecuteCdb(nvme::Controller& controller, std::span<const BYTE> cdb,
                                     Direction dataIn, std::span<BYTE> data);

}  // namespace sim::routes
