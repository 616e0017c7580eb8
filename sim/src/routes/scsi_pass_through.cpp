// IOCTL_SCSI_PASS_THROUGH and IOCTL_SCSI_PASS_THROUGH_DIRECT on an NVMe disk.
// The port checks the record (its Length must be the size of this build's
// record, CDB length 1..16, a known direction, buffers inside the request)
// before the CDB is translated; the SCSI status and sense data come back in
// the record with the call succeeding.
#include <cstring>

#include <nlohmann/json.hpp>

#include "route_handlers.h"
#include "scsi_translation.h"
#include "winerror.h"

namespace sim::routes {
namespace {

bool Inside(ULONGLONG offset, ULONGLONG length, ULONGLONG limit) {
  return offset <= limit && length <= limit - offset;
}

std::string DecodeCdb(std::span<const BYTE> cdb, const ScsiOutcome* outcome, std::string_view refusal) {
  nlohmann::ordered_json out;
  out["route"] = "scsi";
  std::string hex;
  for (BYTE b : cdb) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  out["cdb"] = hex;
  if (outcome != nullptr) {
    out["scsi_status"] = outcome->status;
    if (outcome->status == kScsiCheckCondition) {
      out["sense_key"] = outcome->sense[2] & 0x0F;
      out["asc"] = outcome->sense[12];
    }
    out["transferred"] = outcome->transferred;
    if (!outcome->nvme.empty()) out["nvme"] = nlohmann::json::parse(outcome->nvme);
  }
  if (!refusal.empty()) out["refused"] = std::string(refusal);
  return out.dump();
}

}  // namespace

IoResult HandleScsiPassThrough(nvme::Controller& controller, bool direct, DWORD maxTransferLength,
                               BufferedIo& io) {
  // Both records share their layout up to the data pointer or offset.
  static_assert(sizeof(SCSI_PASS_THROUGH) == sizeof(SCSI_PASS_THROUGH_DIRECT));
  const auto spt = io.Read<SCSI_PASS_THROUGH>();
  if (!spt || io.InSize() < sizeof(SCSI_PASS_THROUGH)) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER, R"({"route":"scsi","refused":"short record"})");
  }
  if (spt->Length != sizeof(SCSI_PASS_THROUGH)) {
    return BufferedIo::Fail(ERROR_REVISION_MISMATCH, R"({"route":"scsi","refused":"record length"})");
  }
  const std::span<const BYTE> cdb(spt->Cdb, spt->CdbLength <= 16 ? spt->CdbLength : 16);
  auto refuse = [&](std::string_view why) { return BufferedIo::Fail(ERROR_INVALID_PARAMETER, DecodeCdb(cdb, nullptr, why)); };
  if (spt->CdbLength == 0 || spt->CdbLength > 16) return refuse("CDB length");
  if (spt->DataIn > SCSI_IOCTL_DATA_UNSPECIFIED) return refuse("direction");
  if (spt->SenseInfoLength != 0 && !Inside(spt->SenseInfoOffset, spt->SenseInfoLength, io.OutSize())) {
    return refuse("sense buffer beyond the request");
  }
  if (spt->DataTransferLength > maxTransferLength) return refuse("transfer beyond the adapter's maximum");

  std::span<BYTE> data;
  if (spt->DataTransferLength != 0 && spt->DataIn != SCSI_IOCTL_DATA_UNSPECIFIED) {
    if (direct) {
      const auto sptd = io.Read<SCSI_PASS_THROUGH_DIRECT>().value();
      if (sptd.DataBuffer == nullptr) return refuse("no data buffer");
      data = std::span<BYTE>(static_cast<BYTE*>(sptd.DataBuffer), spt->DataTransferLength);
    } else {
      const DWORD limit = spt->DataIn == SCSI_IOCTL_DATA_IN ? io.OutSize() : io.InSize();
      if (!Inside(spt->DataBufferOffset, spt->DataTransferLength, limit)) return refuse("data beyond the request");
      data = io.Range(spt->DataBufferOffset, spt->DataTransferLength).value();
    }
  }
  const Direction dataIn = data.empty() ? Direction::None
                           : spt->DataIn == SCSI_IOCTL_DATA_IN ? Direction::FromDevice
                                                               : Direction::ToDevice;
  const ScsiOutcome outcome = ExecuteCdb(controller, cdb, dataIn, data);

  SCSI_PASS_THROUGH answer = *spt;
  answer.ScsiStatus = outcome.status;
  answer.DataTransferLength = outcome.transferred;
  answer.SenseInfoLength = 0;
  if (outcome.status == kScsiCheckCondition && spt->SenseInfoLength != 0) {
    const size_t senseBytes = std::min<size_t>(spt->SenseInfoLength, kFixedSenseBytes);
    const auto sense = io.Range(spt->SenseInfoOffset, senseBytes).value();
    std::copy_n(outcome.sense.begin(), senseBytes, sense.begin());
    answer.SenseInfoLength = static_cast<BYTE>(senseBytes);
  }
  (void)io.Write(answer);
  return io.Complete(io.Size(), DecodeCdb(cdb, &outcome, {}));
}

}  // namespace sim::routes
