// The storage port's side of IOCTL_SCSI_PASS_THROUGH(_DIRECT), shared by the
// NVMe disk's port and the USB storage port: the checks of the record before
// any CDB reaches a device (Length of this build's record, CDB length 1..16,
// a known direction, the sense area and the buffered data inside the
// request, the transfer within the port's maximum), and the reply written
// back into the record (SCSI status, bytes moved, fixed-format sense data).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "buffered_io.h"
#include "common/json_object_text.h"
#include "ntddscsi.h"
#include "scsi_translation.h"
#include "win/types.h"
#include "winerror.h"

namespace sim::routes {

struct PassThroughRules {
  DWORD maxTransferLength = 0;
  std::string_view maxTransferRefusal;  // the refusal's name when beyond it
  // A data length without a direction is refused (the USB port); otherwise
  // the request simply moves no data.
  bool lengthNeedsDirection = false;
};

struct CheckedPassThrough {
  std::optional<SCSI_PASS_THROUGH> record;  // null when the record was refused whole
  std::span<BYTE> data;                     // the caller's data, empty for none
  DWORD error = ERROR_SUCCESS;              // the refusal's error, if refused
  std::string_view refusal;                 // and its name

  [[nodiscard]] bool Refused() const { return error != ERROR_SUCCESS; }
  // The CDB's bytes (at most 16); empty when the record was refused whole.
  [[nodiscard]] std::span<const BYTE> Cdb() const;
  [[nodiscard]] Direction DataDirection() const;
};

[[nodiscard]] CheckedPassThrough CheckPassThrough(BufferedIo& io, bool direct,
                                                  const PassThroughRules& rules);

// Writes the outcome into the caller's record and sense area and completes
// the request, with `decoded` for the trace. A request without data in
// returns the record and the sense area, never its payload.
[[nodiscard]] IoResult ReplyPassThrough(BufferedIo& io, const SCSI_PASS_THROUGH& record,
                                        const ScsiOutcome& outcome, std::string decoded);

// The trace's view of a pass-through: the CDB as upper-case hex, and the
// outcome's status, sense key, ASC (and ASCQ), bytes moved and NVMe commands.
[[nodiscard]] std::string CdbHex(std::span<const BYTE> cdb);
void DescribeOutcome(JsonObjectText& out, const ScsiOutcome& outcome, bool withAscq);

}  // namespace sim::routes
