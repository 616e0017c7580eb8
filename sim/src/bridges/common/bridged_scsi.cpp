// The USB storage port's handling of a pass-through request to a bridged
// disk: the record must be this build's (Length), the CDB 1..16 bytes, the
// direction known, the sense area and (buffered) the data inside the request,
// the transfer within the port's maximum. Only then does the bridge see the
// CDB; its status and sense data come back in the record with the call
// succeeding, as the port reports a completed command.
#include "bridged_scsi.h"

#include <algorithm>
#include <string>

#include "../../routes/buffered_io.h"
#include "ntddscsi.h"
#include "winerror.h"

namespace sim::bridges {
namespace {

using routes::BufferedIo;
using routes::Direction;

bool Inside(ULONGLONG offset, ULONGLONG length, ULONGLONG limit) {
  return offset <= limit && length <= limit - offset;
}

std::string HexText(std::span<const BYTE> bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (BYTE b : bytes) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

std::string Decode(std::span<const BYTE> cdb, BYTE dataIn, DWORD length, const BridgedAnswer* answer,
                   std::string_view refusal) {
  nlohmann::ordered_json out;
  out["route"] = "usb_bridge";
  out["cdb"] = HexText(cdb);
  out["data_in"] = dataIn;
  out["length"] = length;
  if (answer != nullptr) {
    const routes::ScsiOutcome& outcome = answer->outcome;
    out["scsi_status"] = outcome.status;
    if (outcome.status == routes::kScsiCheckCondition) {
      out["sense_key"] = outcome.sense[2] & 0x0F;
      out["asc"] = outcome.sense[12];
      out["ascq"] = outcome.sense[13];
    }
    out["transferred"] = outcome.transferred;
    if (!outcome.nvme.empty()) out["nvme"] = nlohmann::json::parse(outcome.nvme, nullptr, false);
    for (const auto& [key, value] : answer->detail.items()) out[key] = value;
  }
  if (!refusal.empty()) out["refused"] = std::string(refusal);
  return out.dump();
}

Direction DirectionOf(BYTE dataIn) {
  switch (dataIn) {
    case SCSI_IOCTL_DATA_OUT: return Direction::ToDevice;
    case SCSI_IOCTL_DATA_IN: return Direction::FromDevice;
    default: return Direction::None;
  }
}

IoResult Serve(BufferedIo& io, bool direct, const CdbHandler& handler) {
  static_assert(sizeof(SCSI_PASS_THROUGH) == sizeof(SCSI_PASS_THROUGH_DIRECT));
  const auto spt = io.Read<SCSI_PASS_THROUGH>();
  if (!spt || io.InSize() < sizeof(SCSI_PASS_THROUGH)) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER, R"({"route":"usb_bridge","refused":"short record"})");
  }
  if (spt->Length != sizeof(SCSI_PASS_THROUGH)) {
    return BufferedIo::Fail(ERROR_REVISION_MISMATCH, R"({"route":"usb_bridge","refused":"record length"})");
  }
  const std::span<const BYTE> cdb(spt->Cdb, std::min<size_t>(spt->CdbLength, sizeof(spt->Cdb)));
  auto refuse = [&](std::string_view why) {
    return BufferedIo::Fail(ERROR_INVALID_PARAMETER, Decode(cdb, spt->DataIn, spt->DataTransferLength, nullptr, why));
  };
  if (spt->CdbLength == 0 || spt->CdbLength > 16) return refuse("CDB length");
  if (spt->DataIn > SCSI_IOCTL_DATA_UNSPECIFIED) return refuse("direction");
  if (spt->SenseInfoLength != 0 && !Inside(spt->SenseInfoOffset, spt->SenseInfoLength, io.OutSize())) {
    return refuse("sense buffer beyond the request");
  }
  if (spt->DataTransferLength > kUsbMaxTransferLength) return refuse("transfer beyond the port's maximum");

  std::span<BYTE> data;
  if (spt->DataTransferLength != 0) {
    if (spt->DataIn == SCSI_IOCTL_DATA_UNSPECIFIED) return refuse("data length without a direction");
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
  const BridgedAnswer answer = handler(BridgedCdb{cdb, DirectionOf(spt->DataIn), data});

  SCSI_PASS_THROUGH reply = *spt;
  reply.ScsiStatus = answer.outcome.status;
  reply.DataTransferLength = answer.outcome.transferred;
  reply.SenseInfoLength = 0;
  if (answer.outcome.status == routes::kScsiCheckCondition && spt->SenseInfoLength != 0) {
    const size_t senseBytes = std::min<size_t>(spt->SenseInfoLength, routes::kFixedSenseBytes);
    const auto sense = io.Range(spt->SenseInfoOffset, senseBytes).value();
    std::copy_n(answer.outcome.sense.begin(), senseBytes, sense.begin());
    reply.SenseInfoLength = static_cast<BYTE>(senseBytes);
  }
  (void)io.Write(reply);
  return io.Complete(io.Size(), Decode(cdb, spt->DataIn, spt->DataTransferLength, &answer, {}));
}

}  // namespace

BridgedAnswer Good(DWORD transferred) {
  BridgedAnswer answer;
  answer.outcome.transferred = transferred;
  return answer;
}

BridgedAnswer CheckCondition(BYTE senseKey, BYTE asc, BYTE ascq, std::string_view why) {
  BridgedAnswer answer;
  routes::ScsiOutcome& outcome = answer.outcome;
  outcome.status = routes::kScsiCheckCondition;
  outcome.sense[0] = 0x70;  // current error, fixed format
  outcome.sense[2] = senseKey;
  outcome.sense[7] = routes::kFixedSenseBytes - 8;
  outcome.sense[12] = asc;
  outcome.sense[13] = ascq;
  if (!why.empty()) answer.detail["refused"] = std::string(why);
  return answer;
}

std::optional<IoResult> ServeBridgedPassThrough(const IoRequest& request, const CdbHandler& handler) {
  if (request.kind != IoRequest::Kind::Ioctl) return std::nullopt;
  if (request.code != IOCTL_SCSI_PASS_THROUGH && request.code != IOCTL_SCSI_PASS_THROUGH_DIRECT) {
    return std::nullopt;
  }
  BufferedIo io(request);
  return Serve(io, request.code == IOCTL_SCSI_PASS_THROUGH_DIRECT, handler);
}

std::optional<BridgedAnswer> CheckDataPhase(const BridgedCdb& command, Direction expected, DWORD cdbLength) {
  if (command.data.size() != cdbLength) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "length field differs from the transfer");
  }
  if (cdbLength != 0 && command.direction != expected) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, "transfer direction");
  }
  return std::nullopt;
}

DWORD BigEndian(std::span<const BYTE> bytes) {
  DWORD value = 0;
  for (BYTE b : bytes) value = (value << 8) | b;
  return value;
}

bool AllZero(std::span<const BYTE> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](BYTE b) { return b == 0; });
}

}  // namespace sim::bridges
