// Get Log Page: error information, SMART / health (counters that host I/O
// advances, power-on hours on the machine clock), firmware slot information
// with the NAND code the maker's tools read at byte 128, self-test results
// and sanitize status.
#include <algorithm>
#include <cstring>
#include <vector>

#include "command_handlers.h"
#include "common/byte_order.h"
#include "padded_text.h"

namespace sim::nvme {

namespace {

// The NAND type text, up to 4 bytes, goes at this offset of the firmware slot page.
constexpr std::size_t kNandTypeOffset = 128;
// The value is written low byte first into the two temperature bytes.
constexpr WORD kTemperatureKelvin = 313;

// These asserts fix the struct sizes and offsets, so a memcpy of each struct gives the page layout
// the handlers expect.
static_assert(sizeof(nvme_smart_log) == 512);
static_assert(offsetof(nvme_smart_log, data_units_read) == 32);
static_assert(offsetof(nvme_smart_log, num_err_log_entries) == 176);
static_assert(sizeof(nvme_firmware_slot) == 512 && offsetof(nvme_firmware_slot, frs) == 8);
static_assert(sizeof(nvme_error_log_page) == 64);
static_assert(sizeof(nvme_self_test_log) == 564);
static_assert(sizeof(nvme_sanitize_log_page) == 512);

// Writes the value into the 16-byte counter field through PutLe.
void Put128(__u8 (&field)[16], ULONGLONG value) { PutLe({field, 16}, 0, value, 16); }

// One data unit is 1000 blocks, rounded up: 1 block gives 1, 1000 gives 1, and 1001 gives 2.
ULONGLONG DataUnits(ULONGLONG blocks) { return (blocks + 999) / 1000; }

std::vector<BYTE> FirmwareSlotPage(const ControllerState& state) {
  nvme_firmware_slot page{};
  const auto pending = state.firmware.PendingSlot();
  // The active slot goes in the low nibble and the pending slot in the high nibble, or 0 if there
  // is none. Active 1 with pending 2 gives 0x21.
  page.afi = static_cast<__u8>(state.firmware.ActiveSlot() | ((pending ? *pending : 0) << 4));
  // A slot with no content keeps a zeroed revision.
  for (BYTE slot = 1; slot <= state.firmware.SlotCount(); ++slot) {
    if (const auto& content = state.firmware.Slot(slot)) {
      PutPaddedText({reinterpret_cast<BYTE*>(page.frs[slot - 1]), 8}, content->revision);
    }
  }
  std::vector<BYTE> bytes(sizeof page);
  std::memcpy(bytes.data(), &page, sizeof page);
  // The text is placed after the struct copy, straight into the byte page.
  PutPaddedText(std::span(bytes).subspan(kNandTypeOffset, 4), state.config.nand.typeText, 0);
  return bytes;
}

std::vector<BYTE> ErrorPage(const ControllerState& state, std::size_t length) {
  // The buffer holds at least one entry, even when the requested length is shorter.
  std::vector<BYTE> bytes(std::max<std::size_t>(length, sizeof(nvme_error_log_page)), 0);
  std::size_t at = 0;
  for (const ErrorLogEntry& entry : state.errorLog) {
    // An entry that does not fully fit is dropped, and the bytes it would have taken stay zero.
    if (at + sizeof(nvme_error_log_page) > bytes.size()) break;
    nvme_error_log_page record{};
    record.error_count = entry.count;
    record.sqid = entry.sqId;
    record.cmdid = entry.cid;
    record.status_field = entry.status;
    record.parm_error_location = 0xFFFF;
    record.lba = entry.lba;
    record.nsid = entry.nsid;
    std::memcpy(bytes.data() + at, &record, sizeof record);
    at += sizeof record;
  }
  return bytes;
}

std::vector<BYTE> SelfTestPage(const ControllerState& state) {
  nvme_self_test_log log{};
  log.current_operation = state.selfTest.runningCode;
  if (state.selfTest.runningCode != 0) {
    // The percent is capped at 99 while the test runs. For example, a short test at 60000 of
    // 120000 ms reports 50.
    const ULONGLONG elapsed = state.Now() - std::min(state.Now(), state.selfTest.startMs);
    log.completion = static_cast<__u8>(
        std::min<ULONGLONG>(elapsed * 100 / std::max<DWORD>(state.selfTest.durationMs, 1), 99));
  }
  for (auto& result : log.result) result.dsts = 0x0F;  // entry not used
  std::size_t i = 0;
  for (const SelfTestResult& result : state.selfTest.results) {
    // At most NVME_LOG_ST_MAX_RESULTS results are copied, in the order the deque holds them.
    if (i == NVME_LOG_ST_MAX_RESULTS) break;
    log.result[i].dsts = result.status;
    log.result[i].poh = result.powerOnHours;
    log.result[i].nsid = result.nsid;
    ++i;
  }
  std::vector<BYTE> bytes(sizeof log);
  std::memcpy(bytes.data(), &log, sizeof log);
  return bytes;
}

std::vector<BYTE> SanitizePage(const ControllerState& state) {
  nvme_sanitize_log_page page{};
  const Sanitize& sanitize = state.sanitize;
  if (sanitize.running) {
    const ULONGLONG elapsed = state.Now() - std::min(state.Now(), sanitize.startMs);
    // Progress is a fraction of 65536. For example, 10000 of 20000 ms gives 32768, and the value
    // is capped at 65535. When no sanitize runs, the field reads 0xFFFF.
    page.sprog = static_cast<__le16>(
        std::min<ULONGLONG>(elapsed * 65536 / std::max<DWORD>(sanitize.durationMs, 1), 65535));
  } else {
    page.sprog = 0xFFFF;
  }
  page.sstat = sanitize.status;
  page.scdw10 = sanitize.cdw10;
  // These estimated-time fields are fixed and do not come from the state.
  page.etbe = 20;
  page.etce = 2;
  page.eto = 0xFFFFFFFF;
  std::vector<BYTE> bytes(sizeof page);
  std::memcpy(bytes.data(), &page, sizeof page);
  return bytes;
}

}  // namespace

// Fills the caller's 512-byte page. The health counters are copied as they are, except that block
// counts become data units and power-on hours come from the clock.
void BuildSmartLog(const ControllerState& state, std::span<BYTE, 512> page) {
  nvme_smart_log log{};
  const HealthCounters& health = state.health;
  log.temperature[0] = static_cast<__u8>(kTemperatureKelvin);
  log.temperature[1] = static_cast<__u8>(kTemperatureKelvin >> 8);
  log.avail_spare = 100;
  log.spare_thresh = 10;
  Put128(log.data_units_read, DataUnits(health.blocksRead));
  Put128(log.data_units_written, DataUnits(health.blocksWritten));
  Put128(log.host_reads, health.hostReadCommands);
  Put128(log.host_writes, health.hostWriteCommands);
  Put128(log.power_cycles, health.powerCycles);
  Put128(log.power_on_hours, state.PowerOnHours());
  Put128(log.unsafe_shutdowns, health.unsafeShutdowns);
  Put128(log.media_errors, health.mediaErrors);
  Put128(log.num_err_log_entries, health.errorLogEntries);
  std::memcpy(page.data(), &log, sizeof log);
}

NvmeCompletion ExecuteGetLogPage(ControllerState& state, const NvmeCommand& command,
                                 std::span<BYTE> data) {
  // NUMD is a 0-based dword count whose low 16 bits are in CDW10 bits 31:16 and whose high bits
  // are in CDW11 bits 15:0. For example, a high half of 0x007F in CDW10 and 0 in CDW11 give 128
  // dwords, which is 512 bytes.
  const BYTE logId = command.cdw10 & 0xFF;
  const ULONGLONG dwords =
      ((static_cast<ULONGLONG>(command.cdw11 & 0xFFFF) << 16) | (command.cdw10 >> 16)) + 1;
  const ULONGLONG length = dwords * 4;
  // The offset is 64 bits wide, with CDW12 as its low half and CDW13 as its high half.
  const ULONGLONG offset = (static_cast<ULONGLONG>(command.cdw13) << 32) | command.cdw12;
  // A buffer that is too small fails before any page is built.
  if (data.size() < length) return DataTransferError();
  if ((offset & 3) != 0) return InvalidField();
  std::vector<BYTE> page;
  switch (logId) {
    case NVME_LOG_LID_ERROR:
      page =
          ErrorPage(state, static_cast<std::size_t>(std::min<ULONGLONG>(offset + length, 64 * 64)));
      break;
    case NVME_LOG_LID_SMART: {
      // The SMART page accepts only nsid 0, 1 or all namespaces.
      if (command.nsid != 0 && command.nsid != 1 && command.nsid != NVME_NSID_ALL)
        return InvalidNamespace();
      page.resize(512);
      BuildSmartLog(state, std::span<BYTE, 512>(page.data(), 512));
      break;
    }
    case NVME_LOG_LID_FW_SLOT: page = FirmwareSlotPage(state); break;
    case NVME_LOG_LID_DEVICE_SELF_TEST: page = SelfTestPage(state); break;
    case NVME_LOG_LID_SANITIZE: page = SanitizePage(state); break;
    default: return NvmeCompletion::Error(StatusType::CommandSpecific, NVME_SC_INVALID_LOG_PAGE);
  }
  // An offset that lies at or past the end of the built page is an invalid field.
  if (offset >= page.size()) return InvalidField();
  // The page tail from the offset is handed to ReturnData, together with the requested length.
  ReturnData(data, std::span(page).subspan(static_cast<std::size_t>(offset)),
             static_cast<std::size_t>(length));
  return NvmeCompletion::Success();
}

}  // namespace sim::nvme
