// IOCTL_SCSI_PASS_THROUGH and IOCTL_SCSI_PASS_THROUGH_DIRECT on an NVMe disk.
// The port checks the record (pass_through_record.h) before the CDB is
// translated; the SCSI status and sense data come back in the record with
// the call succeeding.
#include "pass_through_record.h"
#include "route_handlers.h"
#include "scsi_translation.h"
#include "winerror.h"

namespace sim::routes {
namespace {

std::string DecodeCdb(const CheckedPassThrough& request, const ScsiOutcome* outcome,
                      std::string_view refusal) {
  JsonObjectText out;
  out.Text("route", "scsi");
  if (request.record) out.Text("cdb", CdbHex(request.Cdb()));
  if (outcome != nullptr) DescribeOutcome(out, *outcome, false);
  if (!refusal.empty()) out.Text("refused", refusal);
  return std::move(out).Close();
}

}  // namespace

IoResult HandleScsiPassThrough(nvme::Controller& controller, bool direct, DWORD maxTransferLength,
                               BufferedIo& io) {
  const CheckedPassThrough request =
      CheckPassThrough(io, direct,
                       {.maxTransferLength = maxTransferLength,
                        .maxTransferRefusal = "transfer beyond the adapter's maximum"});
  if (request.Refused())
    return BufferedIo::Fail(request.error, DecodeCdb(request, nullptr, request.refusal));
  const Direction dataIn = request.data.empty() ? Direction::None : request.DataDirection();
  const ScsiOutcome outcome = ExecuteCdb(controller, request.Cdb(), dataIn, request.data);
  return ReplyPassThrough(io, *request.record, outcome, DecodeCdb(request, &outcome, {}));
}

}  // namespace sim::routes
