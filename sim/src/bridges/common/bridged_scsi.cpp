// The USB storage port's handling of a pass-through request to a bridged
// disk: the port's checks (pass_through_record.h), with a data length that
// names no direction refused too. Only then does the bridge see the CDB; its status and sense data
// come back in the record with the call succeeding, as the port reports a completed command.
#include "bridged_scsi.h"

#include <algorithm>
#include <string>

#include "ntddscsi.h"
#include "routes/buffered_io.h"
#include "routes/pass_through_record.h"
#include "winerror.h"

namespace sim::bridges {
namespace {

using routes::BufferedIo;
using routes::Direction;

// Builds the trace record: route, CDB hex, DataIn and length, then the bridge's outcome and detail
// members when there is an answer, and "refused" last when a refusal is given. Serve passes either
// a refusal with no answer or an answer with an empty refusal. This keeps "refused" from appearing
// twice, because CheckCondition already puts one into the answer's detail.
std::string Decode(std::span<const BYTE> cdb, const SCSI_PASS_THROUGH& record,
                   const BridgedAnswer* answer, std::string_view refusal) {
  JsonObjectText out;
  out.Text("route", "usb_bridge").Text("cdb", routes::CdbHex(cdb));
  out.Number("data_in", record.DataIn).Number("length", record.DataTransferLength);
  if (answer != nullptr) {
    routes::DescribeOutcome(out, answer->outcome, true);
    out.Members(answer->detail);
  }
  if (!refusal.empty()) out.Text("refused", refusal);
  return std::move(out).Close();
}

// Three outcomes are possible. If no record could be read, it fails with only the route and the
// refusal. If the port's checks refuse the record, it fails with the CDB decoded. Otherwise the
// handler runs and ReplyPassThrough writes its SCSI outcome into the record. `direct` selects the
// DIRECT form of the request.
IoResult Serve(BufferedIo& io, bool direct, const CdbHandler& handler) {
  const routes::CheckedPassThrough request =
      routes::CheckPassThrough(io, direct,
                               {.maxTransferLength = kUsbMaxTransferLength,
                                .maxTransferRefusal = "transfer beyond the port's maximum",
                                .lengthNeedsDirection = true});
  // Without a record there is no CDB or length to decode, so the trace has no cdb member.
  if (!request.record) {
    return BufferedIo::Fail(
        request.error,
        JsonObjectText().Text("route", "usb_bridge").Text("refused", request.refusal).Close());
  }
  if (request.Refused()) {
    return BufferedIo::Fail(request.error,
                            Decode(request.Cdb(), *request.record, nullptr, request.refusal));
  }
  // Only a request that passed every port check reaches the handler, which receives the CDB, the
  // DataIn direction and the data span.
  const BridgedAnswer answer =
      handler(BridgedCdb{request.Cdb(), request.DataDirection(), request.data});
  return routes::ReplyPassThrough(io, *request.record, answer.outcome,
                                  Decode(request.Cdb(), *request.record, &answer, {}));
}

}  // namespace

// Only the transferred count is set; every other outcome field keeps ScsiOutcome's defaults.
BridgedAnswer Good(DWORD transferred) {
  BridgedAnswer answer;
  answer.outcome.transferred = transferred;
  return answer;
}

BridgedAnswer CheckCondition(BYTE senseKey, BYTE asc, BYTE ascq, std::string_view why) {
  BridgedAnswer answer;
  routes::SetCheckCondition(answer.outcome, senseKey, asc, ascq);
  // An empty `why` adds nothing, so the detail object can stay empty.
  if (!why.empty()) answer.detail.Text("refused", why);
  return answer;
}

std::optional<IoResult> ServeBridgedPassThrough(const IoRequest& request,
                                                const CdbHandler& handler) {
  if (request.kind != IoRequest::Kind::Ioctl) return std::nullopt;
  if (request.code != IOCTL_SCSI_PASS_THROUGH && request.code != IOCTL_SCSI_PASS_THROUGH_DIRECT) {
    return std::nullopt;
  }
  BufferedIo io(request);
  // The pass-through form is told apart from the DIRECT form only by the control code.
  return Serve(io, request.code == IOCTL_SCSI_PASS_THROUGH_DIRECT, handler);
}

std::optional<BridgedAnswer> CheckDataPhase(const BridgedCdb& command, Direction expected,
                                            DWORD cdbLength) {
  // The length is compared first. A CDB announcing 512 bytes on a request with no data is refused
  // whatever its direction.
  if (command.data.size() != cdbLength) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0,
                          "length field differs from the transfer");
  }
  // With a length of zero, the direction is not checked, so any DataIn passes.
  if (cdbLength != 0 && command.direction != expected) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "transfer direction");
  }
  return std::nullopt;
}

bool AllZero(std::span<const BYTE> bytes) {
  // An empty range counts as all zero.
  return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

}  // namespace sim::bridges
