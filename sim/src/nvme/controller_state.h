// Everything one controller holds, shared by the command handlers of this
// folder. Persistent (kept across power loss): NOR, fuses, slots, NAND,
// blocks, SMART counters, the error log, self-test results, sanitize,
// protection. Volatile (kept while the controller is powered, however many
// host processes come and go; cleared by a power cycle and partly by a
// reset): RAM, registers, the download buffer, features, firmware mode, the
// LLF job, the running self-test. Both live in the state folder
// (state_parts.h), so every process of the machine serves the one drive.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "address_space.h"
#include "block_store.h"
#include "firmware_slots.h"
#include "llf_jobs.h"
#include "nand_array.h"
#include "register_file.h"
#include "sim/nvme/controller.h"
#include "state/shared_state.h"
#include "state/state_bytes.h"

namespace sim::nvme {

// SMART / health counters that persist.
struct HealthCounters {
  ULONGLONG blocksRead = 0;  // data units are thousands of blocks, rounded up
  ULONGLONG blocksWritten = 0;
  ULONGLONG hostReadCommands = 0;
  ULONGLONG hostWriteCommands = 0;
  ULONGLONG powerCycles = 0;
  ULONGLONG powerOnMs = 0;  // up to the last power-on
  ULONGLONG unsafeShutdowns = 0;
  ULONGLONG mediaErrors = 0;
  ULONGLONG errorLogEntries = 0;

  // Another program's `commands` reads and as many writes, kBackgroundIoBlocks each.
  void CountBackgroundIo(DWORD commands) {
    hostReadCommands += commands;
    hostWriteCommands += commands;
    blocksRead += static_cast<ULONGLONG>(commands) * kBackgroundIoBlocks;
    blocksWritten += static_cast<ULONGLONG>(commands) * kBackgroundIoBlocks;
  }
};

struct ErrorLogEntry {
  ULONGLONG count;
  WORD sqId;
  WORD cid;
  WORD status;
  DWORD nsid;
  ULONGLONG lba;
};

// Features: current values, back to defaults at every reset.
struct FeatureValues {
  DWORD arbitration = 0;
  DWORD powerManagement = 0;
  std::array<WORD, 2> temperatureThreshold{358, 0};  // over (K), under
  DWORD errorRecovery = 0;
  DWORD volatileWriteCache = 1;
  DWORD interruptCoalescing = 0;
  DWORD asyncEventConfig = 0;
  DWORD writeAtomicity = 0;
  DWORD apstEnable = 0;
  std::array<BYTE, 256> apstTable{};
  DWORD lbaRangeCount = 0;                 // entries - 1
  MarkedBytes<4096> lbaRangeTable;         // compared by its mark on every request
  std::optional<ULONGLONG> timestampBase;  // host time at timestampSetMs
  ULONGLONG timestampSetMs = 0;
};

struct SelfTestResult {
  BYTE status;  // bits 3:0 result, 7:4 code
  ULONGLONG powerOnHours;
  DWORD nsid;
};

struct SelfTest {
  BYTE runningCode = 0;  // 0: none
  ULONGLONG startMs = 0;
  DWORD durationMs = 0;
  DWORD nsid = 0;
  std::deque<SelfTestResult> results;  // newest first, at most 20
};

struct Sanitize {
  bool running = false;
  ULONGLONG startMs = 0;
  DWORD durationMs = 0;
  DWORD cdw10 = 0;
  WORD status = 0;  // SSTAT: 0 never, 1 done, 2 running, 3 failed
};

// What the controller runs after it booted. The ROM code starts the SPI code
// only when the NOR's settings sector ends in the download tag; the SPI code
// starts the full firmware only from a NAND that holds the system an LLF
// writes. The ROM and SPI code show a small namespace (no LLF information,
// not the whole system).
enum class RunningCode { Rom, SpiCode, Firmware };
inline constexpr ULONGLONG kBootCodeBlocks = 0x10000;

struct ControllerState;
// The running firmware's system-block information laid into memory at the
// family's place for the drive's DRAM flag (qc1200_system_block.cpp).
void LaySystemBlock(ControllerState& state);

struct ControllerState {
  explicit ControllerState(ControllerConfig configuration);

  [[nodiscard]] ULONGLONG Now() const { return config.clock ? config.clock() : 0; }
  // When the controller last powered on (the machine's power-on).
  [[nodiscard]] ULONGLONG PowerOnTime() const {
    return config.powerOnTime ? config.powerOnTime() : Now();
  }
  // What a boot starts: the ROM code, or the SPI code when the NOR's
  // settings sector holds the download tag (or as `forceSpi` says, a reboot
  // into one of them), the SPI code going on to the full firmware when the
  // NAND holds the system and nothing forced the SPI code. A ROM code that
  // boots the system (romBootsSystem) goes on to it in the same way.
  [[nodiscard]] RunningCode BootCode(std::optional<bool> forceSpi) const;
  [[nodiscard]] bool NorHoldsDownloadTag() const;
  // The namespace the running code shows, in blocks, and whether a range
  // of blocks lies inside it.
  [[nodiscard]] ULONGLONG VisibleBlocks() const;
  [[nodiscard]] bool InVisibleRange(ULONGLONG lba, ULONGLONG count) const;
  // The NOR of a new drive.
  [[nodiscard]] std::vector<BYTE> FactoryNor() const;
  // The efuse of a new drive: the factory's words burnt in.
  [[nodiscard]] std::vector<BYTE> FactoryEfuse() const;
  // The PCI vendor IDs, as the machine's controller entry gives them.
  [[nodiscard]] WORD VendorId() const { return config.vendorId.value_or(family.vendorId); }
  [[nodiscard]] WORD SubsystemVendorId() const {
    return config.subsystemVendorId.value_or(family.subsystemVendorId);
  }
  [[nodiscard]] ULONGLONG PowerOnHours() const {
    return (health.powerOnMs + Now() - poweredOnAtMs) / 3600000;
  }
  // Brings jobs, self-tests and sanitize up to the clock.
  void Advance();
  // Boot after power-on or a reboot: RAM and registers clear, the ROM code
  // starts the code BootCode picks, the download buffer and the LLF job go.
  void Boot(std::optional<bool> forceSpi);
  // Starts `code` with the registers of a power-on.
  void BootInto(RunningCode code);
  // The volatile state a power-on at `poweredOnAt` leaves, but for RAM and
  // the download (parts of their own): registers, mode, job, features.
  void PowerOnVolatileState(ULONGLONG poweredOnAt);
  void RecordError(const NvmeCommand& command, const NvmeCompletion& completion, ULONGLONG lba);

  ControllerConfig config;
  const FamilyInfo& family;
  std::vector<BYTE> nor;
  // Noted by every writer of `nor`, so that a request writes the part of
  // nor.bin that changed and tells that nothing did without comparing.
  ChangedRange norChanged;
  bool norLocked = false;  // from the configuration at the first load
  bool writeProtected = false;
  RegisterFile registers;
  AddressSpace space;
  BlockStore blocks;
  NandArray nand;
  FirmwareSlots firmware;
  LlfJobs llf;
  HealthCounters health;
  ULONGLONG poweredOnAtMs = 0;
  std::deque<ErrorLogEntry> errorLog;  // newest first
  FeatureValues features;
  SelfTest selfTest;
  Sanitize sanitize;
  BYTE firmwareMode = 0;                        // 0 normal, 1 LLF
  RunningCode running = RunningCode::Firmware;  // volatile: set by every boot
  bool formatted = true;  // the NAND holds the system (kept across power loss)
  bool offline = false;   // lost its power; back at the machine's power cycle
  std::function<void(DWORD)> rebootHandler;
  CommandFaultSource commandFaults;

  // The state folder, shared with the machine's other processes, and its parts.
  SharedState shared;
  std::vector<std::unique_ptr<StatePart>> parts;
};

}  // namespace sim::nvme
