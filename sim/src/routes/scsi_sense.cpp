/*
 * Maps an NVMe completion's status type and code to a SCSI sense key, ASC and ASCQ by searching a
 * fixed table in order. It also builds the fixed-format and descriptor-format sense data for such
 * a code. SenseForStatus reports ABORTED COMMAND with zero ASC and ASCQ for any pair the table
 * lacks. Both builders take an optional progress value and store it big-endian in a sense-key
 * specific field marked valid.
 */
#include "scsi_sense.h"

#include <algorithm>
#include <iterator>

namespace sim::routes {
namespace {

// One table row: an (sct, sc) pair and the sense it reports. No pair repeats, so the first match
// is the only one.
struct StatusSense {
  nvme::StatusType sct;
  BYTE sc;
  SenseCode sense;
};

// NVMe status to sense key / ASC / ASCQ.
constexpr StatusSense kStatusSense[] = {
    {nvme::StatusType::Generic, 0x01, {kSenseIllegalRequest, 0x20, 0x00}},  // invalid opcode
    {nvme::StatusType::Generic, 0x02, {kSenseIllegalRequest, 0x24, 0x00}},  // invalid field
    {nvme::StatusType::Generic, 0x04, {kSenseMediumError, 0x00, 0x00}},     // data transfer error
    {nvme::StatusType::Generic, 0x05, {kSenseAbortedCommand, 0x0B, 0x08}},  // power loss
    {nvme::StatusType::Generic, 0x06, {kSenseHardwareError, 0x44, 0x00}},   // internal error
    {nvme::StatusType::Generic, 0x07, {kSenseAbortedCommand, 0x00, 0x00}},  // abort requested
    {nvme::StatusType::Generic, 0x0B, {kSenseIllegalRequest, 0x20, 0x09}},  // invalid namespace
    {nvme::StatusType::Generic, 0x1D, {kSenseNotReady, 0x04, 0x1B}},        // sanitize running
    {nvme::StatusType::Generic, 0x20, {kSenseDataProtect, 0x27, 0x00}},     // write protected
    {nvme::StatusType::Generic, 0x80, {kSenseIllegalRequest, 0x21, 0x00}},  // LBA out of range
    {nvme::StatusType::Generic, 0x81, {kSenseMediumError, 0x00, 0x00}},     // capacity exceeded
    {nvme::StatusType::Generic, 0x82, {kSenseNotReady, 0x04, 0x00}},        // namespace not ready
    {nvme::StatusType::MediaError, 0x80, {kSenseMediumError, 0x03, 0x00}},  // write fault
    {nvme::StatusType::MediaError, 0x81, {kSenseMediumError, 0x11, 0x00}},  // unrecovered read
    {nvme::StatusType::MediaError, 0x82, {kSenseMediumError, 0x10, 0x01}},  // guard check
    {nvme::StatusType::MediaError, 0x83, {kSenseMediumError, 0x10, 0x02}},  // application tag
    {nvme::StatusType::MediaError, 0x84, {kSenseMediumError, 0x10, 0x03}},  // reference tag
    {nvme::StatusType::MediaError, 0x85, {kSenseMiscompare, 0x1D, 0x00}},   // compare failure
    {nvme::StatusType::MediaError, 0x86, {kSenseIllegalRequest, 0x20, 0x02}},  // access denied
};

// The valid bit of the sense-key specific bytes, set whenever progress is filled in.
constexpr BYTE kSkspValid = 0x80;

}  // namespace

SenseCode SenseForStatus(const nvme::NvmeCompletion& completion) {
  const auto* found =
      std::find_if(std::begin(kStatusSense), std::end(kStatusSense), [&](const StatusSense& entry) {
        // The enum is compared by its byte value, so StatusType's values have to equal the raw
        // status type numbers the completion reports.
        return static_cast<BYTE>(entry.sct) == completion.Sct() && entry.sc == completion.Sc();
      });
  // A status absent from the table, success included, falls back to ABORTED COMMAND.
  return found != std::end(kStatusSense) ? found->sense
                                         : SenseCode{kSenseAbortedCommand, 0x00, 0x00};
}

// The array starts zeroed, so no error means key NO SENSE and zero ASC and ASCQ.
std::array<BYTE, kFixedSenseBytes> FixedSense(SenseCode code, std::optional<WORD> progress) {
  std::array<BYTE, kFixedSenseBytes> sense{};
  sense[0] = 0x70;
  sense[2] = code.key;
  // The additional length counts the bytes after byte 7: 18 - 8 = 10.
  sense[7] = kFixedSenseBytes - 8;
  sense[12] = code.asc;
  sense[13] = code.ascq;
  if (progress) {
    // Progress goes big-endian into bytes 16..17, behind the valid bit in byte 15: progress 0x1234
    // gives 80 12 34.
    sense[15] = kSkspValid;
    sense[16] = static_cast<BYTE>(*progress >> 8);
    sense[17] = static_cast<BYTE>(*progress);
  }
  return sense;
}

std::vector<BYTE> DescriptorSense(SenseCode code, std::optional<WORD> progress) {
  // Eight-byte header; byte 7 is filled once any descriptor has been appended.
  std::vector<BYTE> sense = {0x72, code.key, code.asc, code.ascq, 0, 0, 0, 0};
  // The descriptor adds 8 bytes: type 02h, additional length 6, two reserved bytes, the valid bit,
  // progress high and low, and one reserved byte.
  if (progress) {
    // Sense-key specific descriptor: the progress indication.
    sense.insert(sense.end(), {0x02, 0x06, 0, 0, kSkspValid, static_cast<BYTE>(*progress >> 8),
                               static_cast<BYTE>(*progress), 0});
  }
  // Additional length 0 without progress, or 8 with it (16 bytes in all).
  sense[7] = static_cast<BYTE>(sense.size() - 8);
  return sense;
}

}  // namespace sim::routes
