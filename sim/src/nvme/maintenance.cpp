// Format NVM, Sanitize and Device Self-test, and the firmware image download
// that feeds the slots. Sanitize and self-tests run on the machine clock.
#include <algorithm>

#include "command_handlers.h"

namespace sim::nvme {

namespace {

// Sanitize and self-test durations are measured in milliseconds of the controller clock.
constexpr DWORD kSanitizeBlockEraseMs = 20000;
constexpr DWORD kSanitizeCryptoMs = 2000;
constexpr DWORD kShortSelfTestMs = 120000;
constexpr DWORD kExtendedSelfTestMs = 600000;  // EDSTT: 10 minutes
// Only the newest 20 self-test results are kept, and the oldest is dropped.
constexpr std::size_t kMaxSelfTestResults = 20;
// These are sanitize action values from CDW10 bits 2:0.
constexpr BYTE kSanitizeExitFailure = 1;
constexpr BYTE kSanitizeBlockErase = 2;
constexpr BYTE kSanitizeCryptoErase = 4;
// These are status values that go in the low bits of the sanitize status.
constexpr WORD kSanitizeDone = 1;
constexpr WORD kSanitizeRunning = 2;
constexpr DWORD kFormatCryptoErase = 2;  // Secure Erase Settings

void FinishSelfTest(ControllerState& state, BYTE result) {
  SelfTest& test = state.selfTest;
  // The result byte holds the test code in its high nibble and the result in its low nibble. An
  // aborted extended test gives 0x21. The newest result goes at the front.
  test.results.push_front(
      {static_cast<BYTE>((test.runningCode << 4) | result), state.PowerOnHours(), test.nsid});
  if (test.results.size() > kMaxSelfTestResults) test.results.pop_back();
  // A running code of 0 is what marks that no test runs.
  test.runningCode = 0;
}

}  // namespace

NvmeCompletion ExecuteFirmwareDownload(ControllerState& state, const NvmeCommand& command,
                                       std::span<BYTE> data) {
  // NUMD is 0-based: CDW10 = 0 moves 4 bytes. CDW11 is passed on to Download as it is.
  const std::size_t bytes = (static_cast<std::size_t>(command.cdw10) + 1) * 4;
  if (data.size() < bytes) return DataTransferError();
  return state.firmware.Download(command.cdw11, data.first(bytes));
}

NvmeCompletion ExecuteFormat(ControllerState& state, const NvmeCommand& command) {
  if (command.nsid != 1 && command.nsid != NVME_NSID_ALL) return InvalidNamespace();
  // The namespace has one LBA format without metadata, and so no protection
  // information (DPC 0): another format or any PI type is a format it lacks.
  const DWORD format = command.cdw10 & 0xF;
  const DWORD protection = (command.cdw10 >> 5) & 7;
  if (format != 0 || protection != 0)
    return NvmeCompletion::Error(StatusType::CommandSpecific, NVME_SC_INVALID_FORMAT);
  // Secure erase settings 0, 1 and 2 are accepted, and 2 is accepted only when the config allows
  // it. Every accepted setting erases all blocks in the same way.
  const DWORD secureErase = (command.cdw10 >> 9) & 7;
  if (secureErase > kFormatCryptoErase ||
      (secureErase == kFormatCryptoErase && !state.config.formatCryptoErase)) {
    return InvalidField();
  }
  if (state.writeProtected) return Generic(NVME_SC_NS_WRITE_PROTECTED);
  // Format erases at once, with no timed phase, unlike sanitize.
  state.blocks.EraseAll();
  return NvmeCompletion::Success();
}

NvmeCompletion ExecuteSanitize(ControllerState& state, const NvmeCommand& command) {
  const BYTE action = command.cdw10 & 7;
  // While a sanitize runs, every action is refused, exit failure included.
  if (state.sanitize.running) return Generic(NVME_SC_SANITIZE_IN_PROGRESS);
  // Exit failure mode is accepted but changes nothing.
  if (action == kSanitizeExitFailure) return NvmeCompletion::Success();
  if (action != kSanitizeBlockErase && action != kSanitizeCryptoErase) return InvalidField();
  if (state.writeProtected) return Generic(NVME_SC_NS_WRITE_PROTECTED);
  // Only the state is recorded here. AdvanceMaintenance erases the blocks once the duration has
  // passed.
  state.sanitize = {true, state.Now(),
                    action == kSanitizeBlockErase ? kSanitizeBlockEraseMs : kSanitizeCryptoMs,
                    command.cdw10, kSanitizeRunning};
  return NvmeCompletion::Success();
}

// Returns true for the opcodes that are listed as refused while a sanitize runs.
bool AdminRefusedWhileSanitizing(BYTE opcode) {
  switch (opcode) {
    case nvme_admin_format_nvm:
    case nvme_admin_dev_self_test:
    case nvme_admin_fw_download:
    case nvme_admin_fw_commit:
    case nvme_admin_ns_mgmt:
    case nvme_admin_ns_attach: return true;
    default: return false;
  }
}

NvmeCompletion ExecuteSelfTest(ControllerState& state, const NvmeCommand& command) {
  const BYTE code = command.cdw10 & 0xF;
  if (command.nsid != 0 && command.nsid != 1 && command.nsid != NVME_NSID_ALL)
    return InvalidNamespace();
  // Abort records result 1 only when a test is running, and it succeeds even when none is.
  if (code == 0xF) {  // abort the running test
    if (state.selfTest.runningCode != 0) FinishSelfTest(state, 1);
    return NvmeCompletion::Success();
  }
  // Code 1 starts the short test and code 2 the extended one.
  if (code != 1 && code != 2) return InvalidField();
  if (state.selfTest.runningCode != 0) {
    return NvmeCompletion::Error(StatusType::CommandSpecific, NVME_SC_SELF_TEST_IN_PROGRESS);
  }
  state.selfTest.runningCode = code;
  state.selfTest.startMs = state.Now();
  state.selfTest.durationMs = code == 1 ? kShortSelfTestMs : kExtendedSelfTestMs;
  state.selfTest.nsid = command.nsid;
  return NvmeCompletion::Success();
}

// Completion is seen only when this is called. A test or sanitize whose time has passed finishes
// on the next call.
void AdvanceMaintenance(ControllerState& state) {
  const ULONGLONG now = state.Now();
  if (state.selfTest.runningCode != 0 &&
      now - std::min(now, state.selfTest.startMs) >= state.selfTest.durationMs) {
    FinishSelfTest(state, 0);
  }
  if (state.sanitize.running &&
      now - std::min(now, state.sanitize.startMs) >= state.sanitize.durationMs) {
    state.blocks.EraseAll();
    state.sanitize.running = false;
    // The status value works out to 0x109.
    state.sanitize.status = kSanitizeDone | (1 << 3) | (1 << 8);  // one pass, global data erased
  }
}

}  // namespace sim::nvme
