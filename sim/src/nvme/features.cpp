// Get Features / Set Features of the standard set the host and its tools
// use. Values are volatile (no feature is saveable); an unknown identifier is
// refused with Invalid Field.
#include <algorithm>
#include <array>

#include "command_handlers.h"
#include "common/byte_order.h"

namespace sim::nvme {

namespace {

constexpr std::size_t kLbaRangeBytes = 4096;
constexpr std::size_t kLbaRangeEntry = 64;
constexpr std::size_t kApstBytes = 256;
constexpr std::size_t kTimestampBytes = 8;
constexpr DWORD kMaxQueues = 63;  // 0-based count the controller allocates
constexpr BYTE kHighestPowerState = 4;

enum class Select { Current = 0, Default = 1, Saved = 2, Capabilities = 3 };

// Both Get and Set pass through this gate first, so an identifier outside this list is refused
// with Invalid Field before any value is read or changed.
bool Known(BYTE fid) {
  switch (fid) {
    case NVME_FEAT_FID_ARBITRATION:
    case NVME_FEAT_FID_POWER_MGMT:
    case NVME_FEAT_FID_LBA_RANGE:
    case NVME_FEAT_FID_TEMP_THRESH:
    case NVME_FEAT_FID_ERR_RECOVERY:
    case NVME_FEAT_FID_VOLATILE_WC:
    case NVME_FEAT_FID_NUM_QUEUES:
    case NVME_FEAT_FID_IRQ_COALESCE:
    case NVME_FEAT_FID_WRITE_ATOMIC:
    case NVME_FEAT_FID_ASYNC_EVENT:
    case NVME_FEAT_FID_AUTO_PST:
    case NVME_FEAT_FID_TIMESTAMP: return true;
    default: return false;
  }
}

// Size of the data buffer a Get fills. It is zero for features whose whole value travels in
// completion dword 0, so the size check in Get passes even with an empty buffer.
std::size_t DataBytes(BYTE fid) {
  switch (fid) {
    case NVME_FEAT_FID_LBA_RANGE: return kLbaRangeBytes;
    case NVME_FEAT_FID_AUTO_PST: return kApstBytes;
    case NVME_FEAT_FID_TIMESTAMP: return kTimestampBytes;
    default: return 0;
  }
}

// Temperature threshold: THSEL bits 21:20 (0 over, 1 under), TMPSEL 19:16.
std::optional<std::size_t> ThresholdIndex(DWORD cdw11) {
  // Example: cdw11 = 0x00110000 gives THSEL 1 (under) and TMPSEL 1, so the index is 1. THSEL 2 or
  // 3, or a sensor above 8, is refused. Only THSEL picks the slot, so all sensors share one
  // over-threshold and one under-threshold.
  const DWORD select = (cdw11 >> 20) & 3;
  const DWORD sensor = (cdw11 >> 16) & 0xF;
  if (select > 1 || sensor > 8) return std::nullopt;
  return select;
}

DWORD CurrentValue(const FeatureValues& f, BYTE fid, DWORD cdw11) {
  switch (fid) {
    case NVME_FEAT_FID_ARBITRATION: return f.arbitration;
    case NVME_FEAT_FID_POWER_MGMT: return f.powerManagement;
    case NVME_FEAT_FID_LBA_RANGE: return f.lbaRangeCount;
    case NVME_FEAT_FID_TEMP_THRESH:
      return f.temperatureThreshold[ThresholdIndex(cdw11).value_or(0)];
    case NVME_FEAT_FID_ERR_RECOVERY: return f.errorRecovery;
    case NVME_FEAT_FID_VOLATILE_WC: return f.volatileWriteCache;
    // Ignores any stored value and reports 64 submission and 64 completion queues, 0-based in both
    // halves: (63 << 16) | 63 = 0x003F003F.
    case NVME_FEAT_FID_NUM_QUEUES: return (kMaxQueues << 16) | kMaxQueues;
    case NVME_FEAT_FID_IRQ_COALESCE: return f.interruptCoalescing;
    case NVME_FEAT_FID_WRITE_ATOMIC: return f.writeAtomicity;
    case NVME_FEAT_FID_ASYNC_EVENT: return f.asyncEventConfig;
    case NVME_FEAT_FID_AUTO_PST: return f.apstEnable;
    default: return 0;
  }
}

std::array<BYTE, kTimestampBytes> Timestamp(const ControllerState& state) {
  const FeatureValues& f = state.features;
  const ULONGLONG now = state.Now();
  // Once the host has set a timestamp, its value advances by the milliseconds elapsed since the
  // Set. For example, base 1000 set at Now 5000 reads 1250 at Now 5250. Without a Set, the value
  // is the milliseconds since power-on.
  const ULONGLONG value =
      f.timestampBase ? *f.timestampBase + (now - f.timestampSetMs) : now - state.poweredOnAtMs;
  std::array<BYTE, kTimestampBytes> bytes{};
  // Only the low 48 bits are returned, in the six bytes the timestamp field holds.
  PutLe(bytes, 0, value, 6);
  bytes[6] = f.timestampBase ? 0x02 : 0x00;  // origin: set by the host, or since reset
  return bytes;
}

}  // namespace

NvmeCompletion ExecuteGetFeatures(ControllerState& state, const NvmeCommand& command,
                                  std::span<BYTE> data) {
  const BYTE fid = command.cdw10 & 0xFF;
  // Select is three bits, so values 4 to 7 become out-of-range enum values that the next check
  // refuses.
  const auto select = static_cast<Select>((command.cdw10 >> 8) & 7);
  if (!Known(fid) || static_cast<int>(select) > 3) return InvalidField();
  if (fid == NVME_FEAT_FID_TEMP_THRESH && !ThresholdIndex(command.cdw11)) return InvalidField();
  if (select == Select::Capabilities) {
    return NvmeCompletion::Success(
        fid == NVME_FEAT_FID_LBA_RANGE ? 0x6 : 0x4);  // changeable (per namespace)
  }
  // Default and Saved both read a default-constructed set of values; since nothing can be saved,
  // Saved reports the defaults.
  const FeatureValues defaults;
  const FeatureValues& values = select == Select::Current ? state.features : defaults;
  const std::size_t bytes = DataBytes(fid);
  if (data.size() < bytes) return DataTransferError();
  switch (fid) {
    case NVME_FEAT_FID_LBA_RANGE: ReturnData(data, values.lbaRangeTable.Bytes(), bytes); break;
    case NVME_FEAT_FID_AUTO_PST: ReturnData(data, values.apstTable, bytes); break;
    case NVME_FEAT_FID_TIMESTAMP: ReturnData(data, Timestamp(state), bytes); break;
    default: break;
  }
  // For the LBA range feature, dword 0 carries the 0-based entry count; the other features with
  // data still return their dword value here.
  return NvmeCompletion::Success(CurrentValue(values, fid, command.cdw11));
}

NvmeCompletion ExecuteSetFeatures(ControllerState& state, const NvmeCommand& command,
                                  std::span<BYTE> data) {
  const BYTE fid = command.cdw10 & 0xFF;
  if (!Known(fid)) return InvalidField();
  // Bit 31 asks to save the value. Every feature is volatile, so the command is refused before any
  // state changes.
  if (command.cdw10 & 0x80000000u) {
    return NvmeCompletion::Error(StatusType::CommandSpecific, NVME_SC_FEATURE_NOT_SAVEABLE);
  }
  FeatureValues& f = state.features;
  const DWORD value = command.cdw11;
  switch (fid) {
    case NVME_FEAT_FID_ARBITRATION: f.arbitration = value; break;
    case NVME_FEAT_FID_POWER_MGMT:
      // The power state field is bits 4:0, so state 5 or higher is refused. The stored low byte
      // also keeps bits 7:5 of the value.
      if ((value & 0x1F) > kHighestPowerState) return InvalidField();
      f.powerManagement = value & 0xFF;
      break;
    case NVME_FEAT_FID_LBA_RANGE: {
      // The entry count is 0-based in bits 5:0. Count 0 needs 64 bytes and count 63 needs 4096,
      // which is exactly the table size, so the copy always fits.
      const std::size_t bytes = ((value & 0x3F) + 1) * kLbaRangeEntry;
      if (data.size() < bytes) return DataTransferError();
      auto& table = f.lbaRangeTable.Change();
      // Clearing first makes entries beyond the new count read back as zeros on a later Get.
      table.fill(0);
      std::copy_n(data.begin(), bytes, table.begin());
      f.lbaRangeCount = value & 0x3F;
      break;
    }
    case NVME_FEAT_FID_TEMP_THRESH: {
      const auto index = ThresholdIndex(value);
      if (!index) return InvalidField();
      // Keeps bits 15:0, the threshold itself, in the slot that THSEL chose.
      f.temperatureThreshold[*index] = static_cast<WORD>(value);
      break;
    }
    case NVME_FEAT_FID_ERR_RECOVERY: f.errorRecovery = value; break;
    case NVME_FEAT_FID_VOLATILE_WC: f.volatileWriteCache = value & 1; break;
    case NVME_FEAT_FID_NUM_QUEUES:
      // The host's driver set the count and created its I/O queues when it
      // started the controller, before any command could be passed through.
      return CommandSequenceError();
    case NVME_FEAT_FID_IRQ_COALESCE: f.interruptCoalescing = value; break;
    case NVME_FEAT_FID_WRITE_ATOMIC: f.writeAtomicity = value & 1; break;
    case NVME_FEAT_FID_ASYNC_EVENT: f.asyncEventConfig = value; break;
    case NVME_FEAT_FID_AUTO_PST:
      if (data.size() < kApstBytes) return DataTransferError();
      // The whole table is stored even when bit 0 turns autonomous transitions off.
      std::copy_n(data.begin(), kApstBytes, f.apstTable.begin());
      f.apstEnable = value & 1;
      break;
    case NVME_FEAT_FID_TIMESTAMP:
      if (data.size() < kTimestampBytes) return DataTransferError();
      // Only six bytes are read. The Set time is recorded so that later Gets advance from the
      // host's value.
      f.timestampBase = GetLe(data, 0, 6);
      f.timestampSetMs = state.Now();
      break;
    default: return InvalidField();
  }
  return NvmeCompletion::Success();
}

}  // namespace sim::nvme
