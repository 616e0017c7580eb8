// The controller: command dispatch by queue and opcode, boot, resets and
// the public face of the state the other files of this folder serve.
#include "sim/nvme/controller.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "command_handlers.h"
#include "state_parts.h"

namespace sim::nvme {

namespace {

constexpr std::size_t kMaxErrorLogEntries = 64;
constexpr DWORD kStrapDram = 1u << 27;
constexpr BYTE kDownloadTag[4] = {0x55, 0xAA, 0x55, 0xAA};
constexpr BYTE kVendorWriteOpcode = 0xFB;

const FamilyInfo& RequireFamily(const ControllerConfig& config) {
  return config.family != nullptr ? *config.family : *FindFamily("foreign");
}

DWORD StrapValue(const ControllerConfig& config) {
  return (config.strapExtra & ~kStrapDram) | (config.dramLess ? 0 : kStrapDram);
}

}  // namespace

std::vector<BYTE> ControllerState::FactoryNor() const {
  std::vector<BYTE> fresh(kNorSize, 0xFF);
  if (config.bootsSpiCode)
    std::copy(std::begin(kDownloadTag), std::end(kDownloadTag), fresh.end() - 4);
  return fresh;
}

std::vector<BYTE> ControllerState::FactoryEfuse() const {
  std::vector<BYTE> fresh(EfuseSize(family.fuse), 0);
  for (const EfuseWord& word : config.efuse)
    BurnEfuseWord(family.fuse, fresh, word.index, word.value);
  return fresh;
}

bool ControllerState::NorHoldsDownloadTag() const {
  return std::equal(std::begin(kDownloadTag), std::end(kDownloadTag), nor.end() - 4);
}

RunningCode ControllerState::BootCode(std::optional<bool> forceSpi) const {
  const bool startsFirmware = formatted && !forceSpi && !registers.LlfModeLatched();
  if (!forceSpi.value_or(NorHoldsDownloadTag())) {
    return startsFirmware && config.romBootsSystem ? RunningCode::Firmware : RunningCode::Rom;
  }
  return startsFirmware ? RunningCode::Firmware : RunningCode::SpiCode;
}

ULONGLONG ControllerState::VisibleBlocks() const {
  const ULONGLONG capacity = blocks.Capacity();
  return running == RunningCode::Firmware ? capacity : std::min(capacity, kBootCodeBlocks);
}

bool ControllerState::InVisibleRange(ULONGLONG lba, ULONGLONG count) const {
  const ULONGLONG visible = VisibleBlocks();
  return count <= visible && lba <= visible - count;
}

void ControllerState::BootInto(RunningCode code) {
  running = code;
  // The EA bit tells code started from the NOR: the ROM code and a system
  // it booted itself run without it.
  const bool fromNor =
      code == RunningCode::SpiCode || (code == RunningCode::Firmware && NorHoldsDownloadTag());
  registers.PowerOn(fromNor ? kDeviceModeEa : 0);
  if (code == RunningCode::Firmware) LaySystemBlock(*this);
}

ControllerState::ControllerState(ControllerConfig configuration)
    : config(std::move(configuration)),
      family(RequireFamily(config)),
      nor(FactoryNor()),
      registers(family, family.chipId | (config.edition & 0xF), StrapValue(config),
                config.spiVersionTag),
      space(family, nor, norChanged, registers, norLocked),
      blocks(config.capacityBlocks),
      nand(config.nand),
      firmware(family, config.dramLess, config.activation.value_or(family.activation),
               config.firmwareRevision),
      formatted(config.formatted),
      shared(config.stateFolder) {
  registers.Efuse() = FactoryEfuse();
  registers.SetThermalSensor(config.thermalSensor);
  norLocked = config.norLocked;
  registers.SetOtpDead(config.otpDead);
  llf.SetDuration(config.llfJobMs);
}

void ControllerState::Boot(std::optional<bool> forceSpi) {
  space.ClearRam();
  BootInto(BootCode(forceSpi));
  firmwareMode = 0;
  llf.Clear();
  firmware.ClearDownload();
}

void ControllerState::PowerOnVolatileState(ULONGLONG poweredOnAt) {
  BootInto(BootCode(std::nullopt));
  firmwareMode = 0;
  llf.Clear();
  features = FeatureValues{};
  selfTest.runningCode = 0;
  nand.RestoreFeatures({});
  poweredOnAtMs = poweredOnAt;
}

void ControllerState::Advance() {
  if (family.vendorCommands) {
    if (const auto finished = llf.Update(Now(), space, family.llf)) FinishLlfJob(*this, *finished);
  }
  AdvanceMaintenance(*this);
}

void ControllerState::RecordError(const NvmeCommand& command, const NvmeCompletion& completion,
                                  ULONGLONG lba) {
  ++health.errorLogEntries;
  errorLog.push_front(
      {health.errorLogEntries, completion.sqId, command.cid, completion.status, command.nsid, lba});
  if (errorLog.size() > kMaxErrorLogEntries) errorLog.pop_back();
}

struct Controller::State : ControllerState {
  using ControllerState::ControllerState;
};

Controller::Controller(ControllerConfig config)
    : state_(std::make_unique<State>(std::move(config))) {
  // A new drive powered on with the machine; the state folder's parts
  // replace this at the first operation.
  state_->poweredOnAtMs = state_->PowerOnTime();
  state_->Boot(std::nullopt);
  AddStateParts(*state_);
}

Controller::~Controller() = default;

NvmeCompletion Controller::Execute(Queue queue, const NvmeCommand& command, std::span<BYTE> data) {
  SharedState::Hold hold(state_->shared);
  ControllerState& s = *state_;
  if (s.offline) return Generic(NVME_SC_POWER_LOSS);  // without power it runs nothing
  // The machine's faults first: they may change how jobs progress.
  const CommandFault fault = s.commandFaults ? s.commandFaults(queue, command) : CommandFault{};
  s.Advance();
  s.health.CountBackgroundIo(fault.backgroundIo);
  NvmeCompletion completion;
  if (fault.kind == CommandFault::Kind::Status) {
    completion = NvmeCompletion::Error(fault.sct, fault.sc);
  } else if (fault.kind == CommandFault::Kind::PowerLoss) {
    // The power goes while the command runs: no completion is posted, what
    // the controller held in volatile memory (the download) is gone, and it
    // answers nothing until the machine powers it on again.
    ++s.health.unsafeShutdowns;
    s.Boot(std::nullopt);
    s.PowerOnVolatileState(s.Now());
    s.offline = true;
    if (s.config.powerLost) s.config.powerLost();
    return Generic(NVME_SC_POWER_LOSS);
  } else if (data.size() > kMaxDataTransferBytes) {
    completion = InvalidField();  // beyond MDTS
    if (queue == Queue::Io) completion.sqId = 1;
  } else if (queue == Queue::Io) {
    completion = ExecuteNvm(s, command, data);
    completion.sqId = 1;
  } else if (s.sanitize.running && AdminRefusedWhileSanitizing(command.opcode)) {
    completion = Generic(NVME_SC_SANITIZE_IN_PROGRESS);
  } else {
    switch (command.opcode) {
      case nvme_admin_identify: completion = ExecuteIdentify(s, command, data); break;
      case nvme_admin_get_log_page: completion = ExecuteGetLogPage(s, command, data); break;
      case nvme_admin_get_features: completion = ExecuteGetFeatures(s, command, data); break;
      case nvme_admin_set_features: completion = ExecuteSetFeatures(s, command, data); break;
      case nvme_admin_fw_download: completion = ExecuteFirmwareDownload(s, command, data); break;
      case nvme_admin_fw_commit: completion = s.firmware.Commit(command.cdw10); break;
      case nvme_admin_format_nvm: completion = ExecuteFormat(s, command); break;
      case nvme_admin_sanitize_nvm: completion = ExecuteSanitize(s, command); break;
      case nvme_admin_dev_self_test: completion = ExecuteSelfTest(s, command); break;
      case nvme_admin_abort_cmd:
        // Every command completes before its submission returns: there is
        // never one left to abort (DW0 bit 0 set: not aborted).
        completion = NvmeCompletion::Success(1);
        break;
      default:
        completion = command.opcode >= 0xC0 ? ExecuteVendor(s, command, data) : InvalidOpcode();
        break;
    }
  }
  if (fault.kind == CommandFault::Kind::WeakProgram && completion.Ok()) {
    if (command.opcode == kVendorWriteOpcode) {
      // A weak cell: the first byte the vendor write put at its address
      // (CDW12) differs from the host's data in its lowest bit.
      BYTE first = 0;
      if (s.space.Read(command.cdw12, std::span(&first, 1))) {
        first ^= 0x01;
        (void)s.space.Write(command.cdw12, std::span<const BYTE>(&first, 1));
      }
    } else if (command.cdw14 < s.nor.size()) {
      // A weak cell: the first byte the SPI program wrote (CDW14 its NOR
      // offset) differs from the RAM image in its lowest bit.
      s.nor[command.cdw14] ^= 0x01;
      s.norChanged.Note(command.cdw14, 1);
    }
  }
  completion.cid = command.cid;
  // Commit statuses that announce a reset are successes for the error log.
  const bool commitNotice = command.opcode == nvme_admin_fw_commit && queue == Queue::Admin &&
                            completion.Sct() == static_cast<BYTE>(StatusType::CommandSpecific) &&
                            (completion.Sc() == NVME_SC_FW_NEEDS_CONV_RESET ||
                             completion.Sc() == NVME_SC_FW_NEEDS_SUBSYS_RESET ||
                             completion.Sc() == NVME_SC_FW_NEEDS_RESET);
  if (!completion.Ok() && !commitNotice) {
    s.RecordError(
        command, completion,
        queue == Queue::Io ? (static_cast<ULONGLONG>(command.cdw11) << 32) | command.cdw10 : 0);
  }
  return completion;
}

void Controller::PowerCycle() {
  SharedState::Hold hold(state_->shared);
  ControllerState& s = *state_;
  s.Advance();
  s.health.powerOnMs += s.Now() - std::min(s.Now(), s.poweredOnAtMs);
  ++s.health.powerCycles;
  s.firmware.OnReset(ActivationReset::Conventional);
  // A sanitize the power interrupted starts again at power-on and runs to
  // its end: the media is never left half-erased and usable.
  if (s.sanitize.running) s.sanitize.startMs = s.Now();
  s.Boot(std::nullopt);
  s.PowerOnVolatileState(s.Now());  // a power loss aborts a self-test too
  s.offline = false;
}

bool Controller::Offline() const {
  SharedState::Hold hold(state_->shared);
  return state_->offline;
}

void Controller::Reset() {
  SharedState::Hold hold(state_->shared);
  ControllerState& s = *state_;
  if (s.offline) return;
  s.Advance();
  s.firmware.OnReset(ActivationReset::Controller);
  s.firmware.ClearDownload();
  s.features = FeatureValues{};
}

bool Controller::Save() {
  SharedState::Hold hold(state_->shared);
  return true;
}

SharedState& Controller::Shared() { return state_->shared; }

const FamilyInfo& Controller::Family() const { return state_->family; }
WORD Controller::PciVendorId() const { return state_->VendorId(); }
WORD Controller::PciDeviceId() const {
  return state_->config.deviceId.value_or(state_->family.deviceIds.front());
}
WORD Controller::PciSubsystemVendorId() const { return state_->SubsystemVendorId(); }
WORD Controller::PciSubsystemId() const { return PciDeviceId(); }
std::string Controller::ActiveRevision() const {
  SharedState::Hold hold(state_->shared);
  return state_->firmware.ActiveRevision();
}

bool Controller::ReadMemory(DWORD address, std::span<BYTE> out) {
  SharedState::Hold hold(state_->shared);
  state_->Advance();
  return state_->family.vendorCommands && state_->space.Read(address, out);
}

bool Controller::WriteMemory(DWORD address, std::span<const BYTE> in) {
  SharedState::Hold hold(state_->shared);
  state_->Advance();
  return state_->family.vendorCommands && state_->space.Write(address, in);
}

void Controller::SetRebootHandler(std::function<void(DWORD)> handler) {
  state_->rebootHandler = std::move(handler);
}
void Controller::SetLlfFault(LlfFault fault) { state_->llf.SetFault(std::move(fault)); }

void Controller::SetStuckRegisterBits(std::map<DWORD, DWORD> stuck) {
  state_->registers.SetStuckBits(std::move(stuck));
}
void Controller::SetThermalSensor(DWORD word) {
  SharedState::Hold hold(state_->shared);
  state_->registers.SetThermalSensor(word);
}
void Controller::ReplaceOtp(std::span<const BYTE> bytes) {
  SharedState::Hold hold(state_->shared);
  std::vector<BYTE>& otp = state_->registers.Otp();
  std::fill(otp.begin(), otp.end(), BYTE{0xFF});
  std::copy_n(bytes.begin(), std::min(bytes.size(), otp.size()), otp.begin());
}
void Controller::SetCommandFaults(CommandFaultSource source) {
  state_->commandFaults = std::move(source);
}

NvmeCommand NvmeCommand::FromBytes(std::span<const BYTE, 64> raw) {
  NvmeCommand command;
  std::memcpy(&command, raw.data(), sizeof command);
  return command;
}

void NvmeCommand::ToBytes(std::span<BYTE, 64> raw) const {
  std::memcpy(raw.data(), this, sizeof *this);
}

}  // namespace sim::nvme
