/*
 * Validates a caller's SCSI pass-through record held in the buffered request, and writes the
 * port's reply back into that record. CheckPassThrough reads the record and refuses it at the
 * first failed check, giving a Win32 error and a short reason. Otherwise it returns the record and
 * a span over the data area: the caller's own pointer for the direct form, or a range inside the
 * request buffer for the buffered form. The caller runs the CDB, then hands the same record and
 * the outcome to ReplyPassThrough, which rewrites status, length and sense and completes the
 * request. CdbHex and DescribeOutcome build the trace text.
 */
#include "pass_through_record.h"

#include <algorithm>

#include "winerror.h"

namespace sim::routes {
namespace {

// True when [offset, offset + length) fits within limit; subtracting instead of adding keeps the
// sum from wrapping. E.g. offset 40, length 20, limit 64: 20 <= 24 holds; offset 70 fails the
// first test before limit - offset could underflow.
bool Inside(ULONGLONG offset, ULONGLONG length, ULONGLONG limit) {
  return offset <= limit && length <= limit - offset;
}

// Takes the result by value so fields already set, such as record, stay in the refusal, while data
// is cleared so a refused request never carries a data span.
CheckedPassThrough Refuse(CheckedPassThrough checked, DWORD error, std::string_view why) {
  checked.error = error;
  checked.refusal = why;
  checked.data = {};
  return checked;
}

// What the port hands back to the caller: the whole buffer for data in;
// otherwise the record and its sense area only, as Windows does (a data-out
// payload is not copied back over the caller's bytes).
DWORD ReplyBytes(const BufferedIo& io, const SCSI_PASS_THROUGH& record) {
  // For data in, the whole buffer goes back. Otherwise the reply ends at the record's end or the
  // sense area's end, whichever is later, capped at the buffer size: 18 bytes of sense at offset
  // 80 past the record give 98.
  if (record.DataIn == SCSI_IOCTL_DATA_IN) return io.Size();
  ULONGLONG end = sizeof(SCSI_PASS_THROUGH);
  if (record.SenseInfoLength != 0) {
    // Widened to ULONGLONG so offset plus length cannot wrap in the narrower record fields.
    end = std::max<ULONGLONG>(end, ULONGLONG{record.SenseInfoOffset} + record.SenseInfoLength);
  }
  return static_cast<DWORD>(std::min<ULONGLONG>(end, io.Size()));
}

}  // namespace

std::span<const BYTE> CheckedPassThrough::Cdb() const {
  // A record refused for being short or for its Length never gets stored, so no CDB is reported
  // for it.
  if (!record) return {};
  // Also clamped to the array, because record is stored before the CDB length check and Cdb() is
  // still called on a record refused for CdbLength.
  return {record->Cdb, std::min<size_t>(record->CdbLength, sizeof(record->Cdb))};
}

Direction CheckedPassThrough::DataDirection() const {
  // Any DataIn other than the two known values, SCSI_IOCTL_DATA_UNSPECIFIED included, reads as
  // None.
  if (!record) return Direction::None;
  switch (record->DataIn) {
    case SCSI_IOCTL_DATA_OUT: return Direction::ToDevice;
    case SCSI_IOCTL_DATA_IN: return Direction::FromDevice;
    default: return Direction::None;
  }
}

CheckedPassThrough CheckPassThrough(BufferedIo& io, bool direct, const PassThroughRules& rules) {
  // Both records share their layout up to the data pointer or offset.
  static_assert(sizeof(SCSI_PASS_THROUGH) == sizeof(SCSI_PASS_THROUGH_DIRECT));
  // The checks run in a fixed order and the first failure wins, so the order decides which error a
  // caller sees when several fields are bad.
  CheckedPassThrough checked;
  const auto spt = io.Read<SCSI_PASS_THROUGH>();
  // Both the read and the input size must cover a whole record.
  if (!spt || io.InSize() < sizeof(SCSI_PASS_THROUGH))
    return Refuse(checked, ERROR_INVALID_PARAMETER, "short record");
  if (spt->Length != sizeof(SCSI_PASS_THROUGH))
    return Refuse(checked, ERROR_REVISION_MISMATCH, "record length");
  // Stored only after Length matches, so every later refusal still carries the record for Cdb()
  // and the trace.
  checked.record = spt;
  if (spt->CdbLength == 0 || spt->CdbLength > 16)
    return Refuse(checked, ERROR_INVALID_PARAMETER, "CDB length");
  if (spt->DataIn > SCSI_IOCTL_DATA_UNSPECIFIED)
    return Refuse(checked, ERROR_INVALID_PARAMETER, "direction");
  // A zero-length sense area may have any offset; a non-empty one must lie in the output buffer,
  // since ReplyPassThrough writes sense there.
  if (spt->SenseInfoLength != 0 &&
      !Inside(spt->SenseInfoOffset, spt->SenseInfoLength, io.OutSize())) {
    return Refuse(checked, ERROR_INVALID_PARAMETER, "sense buffer beyond the request");
  }
  if (spt->DataTransferLength > rules.maxTransferLength) {
    return Refuse(checked, ERROR_INVALID_PARAMETER, rules.maxTransferRefusal);
  }
  // No data: the record passes with data empty, whatever its direction.
  if (spt->DataTransferLength == 0) return checked;
  // A length with no direction is refused when the rules ask for that; otherwise it passes with no
  // data span.
  if (spt->DataIn == SCSI_IOCTL_DATA_UNSPECIFIED) {
    if (rules.lengthNeedsDirection) {
      return Refuse(checked, ERROR_INVALID_PARAMETER, "data length without a direction");
    }
    return checked;
  }
  if (direct) {
    // Relies on the earlier successful read of the plain record, which the static_assert makes the
    // same size.
    const auto sptd = io.Read<SCSI_PASS_THROUGH_DIRECT>().value();
    if (sptd.DataBuffer == nullptr)
      return Refuse(checked, ERROR_INVALID_PARAMETER, "no data buffer");
    checked.data = std::span<BYTE>(static_cast<BYTE*>(sptd.DataBuffer), spt->DataTransferLength);
  } else {
    // Data in is written into the output buffer and data out read from the input buffer, so the
    // offset is checked against that side's size.
    const DWORD limit = spt->DataIn == SCSI_IOCTL_DATA_IN ? io.OutSize() : io.InSize();
    if (!Inside(spt->DataBufferOffset, spt->DataTransferLength, limit)) {
      return Refuse(checked, ERROR_INVALID_PARAMETER, "data beyond the request");
    }
    checked.data = io.Range(spt->DataBufferOffset, spt->DataTransferLength).value();
  }
  return checked;
}

IoResult ReplyPassThrough(BufferedIo& io, const SCSI_PASS_THROUGH& record,
                          const ScsiOutcome& outcome, std::string decoded) {
  // Starts from the caller's record so CDB, offsets and direction echo back unchanged.
  SCSI_PASS_THROUGH reply = record;
  reply.ScsiStatus = outcome.status;
  reply.DataTransferLength = outcome.transferred;
  // A sense length is reported only when sense is actually written below.
  reply.SenseInfoLength = 0;
  if (outcome.status == kScsiCheckCondition && record.SenseInfoLength != 0) {
    // At most the fixed-format size is copied, even into a larger area; CheckPassThrough placed
    // the area inside the output buffer, which is what the Range call relies on.
    const size_t senseBytes = std::min<size_t>(record.SenseInfoLength, kFixedSenseBytes);
    const auto sense = io.Range(record.SenseInfoOffset, senseBytes).value();
    std::copy_n(outcome.sense.begin(), senseBytes, sense.begin());
    reply.SenseInfoLength = static_cast<BYTE>(senseBytes);
  }
  (void)io.Write(reply);
  // The record is written first so the completed reply includes the updated status, length and
  // sense length.
  return io.Complete(ReplyBytes(io, record), std::move(decoded));
}

std::string CdbHex(std::span<const BYTE> cdb) {
  // Two characters per byte, high nibble first, no separators: {0x12, 0x0A} gives "120A".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (BYTE b : cdb) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

void DescribeOutcome(JsonObjectText& out, const ScsiOutcome& outcome, bool withAscq) {
  out.Number("scsi_status", outcome.status);
  if (outcome.status == kScsiCheckCondition) {
    // Read at the fixed-format offsets FixedSense fills: key in the low nibble of byte 2, ASC in
    // byte 12, ASCQ in byte 13.
    out.Number("sense_key", outcome.sense[2] & 0x0F).Number("asc", outcome.sense[12]);
    if (withAscq) out.Number("ascq", outcome.sense[13]);
  }
  out.Number("transferred", outcome.transferred);
  // The nvme field is left out when no NVMe command was sent.
  if (!outcome.nvme.empty()) out.Value("nvme", outcome.nvme);
}

}  // namespace sim::routes
