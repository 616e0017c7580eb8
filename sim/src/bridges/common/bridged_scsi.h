// The SCSI side every simulated USB-to-NVMe bridge shares: the checks the
// USB mass-storage port makes on a pass-through request before the bridge
// sees its CDB, and the answer it writes back (SCSI status, fixed-format
// sense data, the bytes moved). A bridge model supplies only what its
// firmware does with a CDB.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "common/json_object_text.h"
#include "routes/scsi_translation.h"
#include "sim/endpoint.h"
#include "sim/nvme_exchange.h"
#include "win/types.h"

namespace sim::bridges {

// The USB storage port moves at most this much in one request.
inline constexpr DWORD kUsbMaxTransferLength = 0x10000;

// Sense keys and additional sense codes the bridges report.
using routes::kSenseAbortedCommand;
using routes::kSenseIllegalRequest;
using routes::kSenseNotReady;
inline constexpr BYTE kAscLunNotReady = 0x04;
inline constexpr BYTE kAscInvalidOpcode = 0x20;
inline constexpr BYTE kAscInvalidFieldInCdb = 0x24;
inline constexpr BYTE kAscInvalidFieldInParameterList = 0x26;
inline constexpr BYTE kAscCommandSequenceError = 0x2C;

// One CDB as the bridge firmware receives it.
struct BridgedCdb {
  std::span<const BYTE> cdb;                              // CdbLength bytes
  routes::Direction direction = routes::Direction::None;  // the request's DataIn
  std::span<BYTE> data;  // DataTransferLength bytes of the caller's data
};

// What the bridge answers. `detail` is the bridge's own decoding of the CDB
// (step, tunnelled command, refusal) for the trace record, each key once.
struct BridgedAnswer {
  routes::ScsiOutcome outcome;
  JsonObjectText detail;
};

[[nodiscard]] BridgedAnswer Good(DWORD transferred);
// CHECK CONDITION with fixed-format sense data; `why` names the refusal.
[[nodiscard]] BridgedAnswer CheckCondition(BYTE senseKey, BYTE asc, BYTE ascq,
                                           std::string_view why);

using CdbHandler = std::function<BridgedAnswer(const BridgedCdb&)>;

// IOCTL_SCSI_PASS_THROUGH and IOCTL_SCSI_PASS_THROUGH_DIRECT on a bridged
// disk, served by `handler`; nullopt for any other request.
[[nodiscard]] std::optional<IoResult> ServeBridgedPassThrough(const IoRequest& request,
                                                              const CdbHandler& handler);

// The data phase a vendor step's CDB announces must be the request's: its
// length field equal to DataTransferLength, and a transfer going the
// `expected` way. A refusal (INVALID FIELD IN CDB) when not; nullopt when so.
[[nodiscard]] std::optional<BridgedAnswer> CheckDataPhase(const BridgedCdb& command,
                                                          routes::Direction expected,
                                                          DWORD cdbLength);

// True when every byte of the range is zero.
[[nodiscard]] bool AllZero(std::span<const BYTE> bytes);

}  // namespace sim::bridges
