// Sense data of the disk's SCSI commands: the sense key and additional sense
// code an NVMe status stands for, as the NVMe drivers translate them, and the
// fixed and descriptor formats a CHECK CONDITION or REQUEST SENSE returns.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "sim/nvme/command.h"
#include "win/types.h"

namespace sim::routes {

inline constexpr size_t kFixedSenseBytes = 18;

inline constexpr BYTE kSenseNoSense = 0x00;
inline constexpr BYTE kSenseNotReady = 0x02;
inline constexpr BYTE kSenseMediumError = 0x03;
inline constexpr BYTE kSenseHardwareError = 0x04;
inline constexpr BYTE kSenseIllegalRequest = 0x05;
inline constexpr BYTE kSenseDataProtect = 0x07;
inline constexpr BYTE kSenseAbortedCommand = 0x0B;
inline constexpr BYTE kSenseMiscompare = 0x0E;

struct SenseCode {
  BYTE key = kSenseNoSense;
  BYTE asc = 0;
  BYTE ascq = 0;
  friend bool operator==(const SenseCode&, const SenseCode&) = default;
};

// The sense a failed NVMe command reports; ABORTED COMMAND for a status
// without a SCSI counterpart.
[[nodiscard]] SenseCode SenseForStatus(const nvme::NvmeCompletion& completion);

// Current error, fixed format (response code 70h). `progress` (0..65535 of
// the whole) fills the sense-key specific progress indication.
[[nodiscard]] std::array<BYTE, kFixedSenseBytes> FixedSense(
    SenseCode code, std::optional<WORD> progress = std::nullopt);
// Current error, descriptor format (response code 72h), with a sense-key
// specific descriptor when `progress` is given.
[[nodiscard]] std::vector<BYTE> DescriptorSense(SenseCode code,
                                                std::optional<WORD> progress = std::nullopt);

}  // namespace sim::routes
