/*
 * Implements the drive model registered as "qrx_bridge", which wraps a BridgedSsd and a
 * BridgeStore holding the bridge's flash and settings. A static registrar hooks a factory and a
 * config check into the drive-model registry. Each disk request runs under the SSD controller's
 * SharedState hold. While the bridge is away after a restart, requests are refused; otherwise SCSI
 * pass-through is dispatched by the first CDB byte to the vendor commands, the NVMe tunnel or the
 * SSD's standard CDBs. Volatile powered fields persist in bridge.json through a JsonPart, and
 * Restart rebuilds them from the flash's signature tag.
 */
#include "qrx_bridge_model.h"

#include "common/json_object_text.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/field_reader.h"
#include "ntddscsi.h"
#include "platform/clock.h"
#include "winerror.h"

namespace sim::bridges::qrx {
namespace {

// First CDB byte values that Answer routes to the vendor set (E2, E3) or to the NVMe tunnel (E4,
// E5); HandleDisk's stall check matches the tunnel pair as well.
constexpr BYTE kOpVendorRead = 0xE2;
constexpr BYTE kOpVendorWrite = 0xE3;
constexpr BYTE kOpNvmeRead = 0xE4;
constexpr BYTE kOpNvmeWrite = 0xE5;

// Whole milliseconds on the monotonic clock, the same scale in which awayUntilMs_ deadlines are
// stored and compared.
ULONGLONG NowMs() {
  return platform::clock::MonotonicTicks() / platform::clock::kTicksPerMillisecond;
}

// Maps the signature record's tag to bootSource_: the flash tag gives 1, the golden tag 2, and any
// other value, the ROM tag among them, gives 0.
BYTE BootSourceOf(DWORD tag) {
  if (tag == kTagFlash) return 1;
  if (tag == kTagGolden) return 2;
  return 0;
}

// The CDB of a pass-through record, for the checks made before the bridge
// firmware sees it; nullopt when the record is too short to hold one.
std::optional<SCSI_PASS_THROUGH> RequestHeader(const IoRequest& request) {
  // Returns nullopt rather than reading past the buffer when the input is null or shorter than the
  // header, and when the CDB length is zero, which would leave Cdb[0] meaningless.
  if (request.in == nullptr || request.inSize < sizeof(SCSI_PASS_THROUGH)) return std::nullopt;
  SCSI_PASS_THROUGH header;
  std::memcpy(&header, request.in, sizeof header);
  if (header.CdbLength == 0) return std::nullopt;
  return header;
}

// A request the bridge never answers ends when the storage port gives up on
// it: after the request's time-out, in machine time.
void WaitForTimeOut(const SCSI_PASS_THROUGH& header) {
  // TimeOutValue counts seconds, so 30 becomes 30000 machine milliseconds, which ToRealNanoseconds
  // scales to host time before this thread sleeps.
  const ULONGLONG machineMs = ULONGLONG{header.TimeOutValue} * 1000;
  std::this_thread::sleep_for(
      std::chrono::nanoseconds(platform::clock::ToRealNanoseconds(machineMs)));
}

// Builds a refusal with no SCSI answer: the Windows error code plus a JSON note naming the route
// and the reason.
IoResult Failed(DWORD error, const char* why) {
  IoResult result;
  result.error = error;
  result.decoded = nlohmann::json{{"route", "usb_bridge"}, {"refused", why}}.dump();
  result.decodedIsJson = true;
  return result;
}

// FromDescription is called only for the faults it writes into *error, and the identity it returns
// is discarded; the SSD part is checked only when the bridge's own fields left error empty.
bool CheckBridge(const ModelConfig& config, std::string* error) {
  (void)BridgeIdentity::FromDescription(config, error);
  return error->empty() && CheckBridgedSsd(config, error);
}

// A namespace-scope object whose constructor registers the model during static initialisation,
// pairing the factory with CheckBridge.
struct Registrar {
  Registrar() {
    RegisterDriveModel(
        "qrx_bridge", [](const ModelConfig& config) { return std::make_unique<QrxBridge>(config); },
        CheckBridge);
  }
};
const Registrar registrar;

}  // namespace

// store_ and ssd_ are built from identity_, which is declared before them. The INQUIRY product
// gets " NVMe" appended. The lambdas capture this, so the shared state calls back into this object
// whenever it reads, restores or compares bridge.json.
QrxBridge::QrxBridge(const ModelConfig& config)
    : identity_(BridgeIdentity::FromDescription(config)),
      store_(identity_),
      ssd_(std::make_unique<BridgedSsd>(
          config, InquiryTexts{identity_.vendor, identity_.product + " NVMe", identity_.revision})),
      powered_(
          "bridge.json", [this] { return PoweredState(); },
          [this](const nlohmann::json& state, std::string* fault) {
            return RestorePoweredState(state, fault);
          },
          [this](StateBytes& out) { LayPoweredState(out); }) {
  // The initial boot source and link follow the freshly formatted flash until the registered state
  // parts load and RestorePoweredState replaces them.
  bootSource_ = BootSourceOf(store_.FwsigTag());
  link_ = CurrentLink();
  // The flash first: a fresh bridge.json boots from what it holds.
  ssd_->Controller().Shared().Add(store_);
  ssd_->Controller().Shared().Add(powered_);
}

// pendingPage is written as null when no page is pending, and the SSD's own power state is nested
// under "ssd".
std::string QrxBridge::PoweredState() const {
  JsonObjectText out;
  out.Number("awayUntilMs", awayUntilMs_).Number("bootSource", bootSource_);
  out.Number("link", link_).Number("lpm", lpmRegister_);
  out.Number("nvmeTimeoutSeconds", nvmeTimeoutSeconds_);
  if (pendingPage_) {
    out.Number("pendingPage", *pendingPage_);
  } else {
    out.Null("pendingPage");
  }
  return std::move(out).Value("ssd", ssd_->PowerState()).Flag("unlocked", unlocked_).Close();
}

// Covers the same fields as PoweredState, so a change in any of them shows in the byte comparison;
// the SSD appends its own bytes last.
void QrxBridge::LayPoweredState(StateBytes& out) const {
  out.Add(bootSource_).Add(link_).Add(lpmRegister_).Add(unlocked_).Add(pendingPage_);
  out.Add(nvmeTimeoutSeconds_).Add(awayUntilMs_);
  ssd_->LayPowerState(out);
}

bool QrxBridge::RestorePoweredState(const nlohmann::json& state, std::string* fault) {
  if (state.is_null()) {
    // As the machine's power-on leaves the bridge: started from its flash.
    awayUntilMs_ = 0;
    Restart();
    return ssd_->RestorePowerState(nullptr, fault);
  }
  // Each key is read with a default and an upper bound; for example, bootSource defaults to 1 with
  // bound 2. The && short-circuit means the SSD state is restored only when the bridge fields read
  // cleanly.
  FieldReader bridge(state, "", fault);
  bootSource_ = static_cast<BYTE>(bridge.Number("bootSource", 1, 2));
  link_ = static_cast<DWORD>(bridge.Number("link", kLinkSuper, 7));
  lpmRegister_ = static_cast<DWORD>(bridge.Number("lpm", 0x00400000, 0xFFFFFFFF));
  unlocked_ = bridge.Flag("unlocked", false);
  // An absent or null pendingPage leaves it reset, and any number sets it.
  pendingPage_.reset();
  if (bridge.Has("pendingPage") && !bridge.IsNull("pendingPage"))
    pendingPage_ = static_cast<DWORD>(bridge.Number("pendingPage", 0, 0xFFFFFFFF));
  nvmeTimeoutSeconds_ = static_cast<DWORD>(bridge.Number("nvmeTimeoutSeconds", 12, 0xFFFFFFFF));
  // A restored non-zero deadline keeps the bridge off the bus until that monotonic time, after
  // which Away applies the restart.
  awayUntilMs_ = bridge.Number("awayUntilMs", 0);
  return bridge.Ok() && ssd_->RestorePowerState(state.value("ssd", nlohmann::json()), fault);
}

// Bit 0 of the dummy14 setting forces high speed (USB 2) whatever link the description gives.
DWORD QrxBridge::CurrentLink() const {
  return (store_.Settings().dummy14 & 1) != 0 ? kLinkHigh : identity_.link;
}

// Zero means present. On the first call after the deadline passes, the deadline is cleared and
// Restart is applied, so a restart's effects land on the next request.
bool QrxBridge::Away() {
  if (awayUntilMs_ == 0) return false;
  if (NowMs() < awayUntilMs_) return true;
  awayUntilMs_ = 0;
  Restart();
  return false;
}

// The bridge firmware starts again: it boots the image the signature record
// names, trains the link (USB 2 when forced) and powers the SSD.
void QrxBridge::Restart() {
  // Resets every powered field except awayUntilMs_, which callers clear themselves; with the
  // golden tag in the signature record, bootSource_ becomes 2.
  bootSource_ = BootSourceOf(store_.FwsigTag());
  link_ = CurrentLink();
  lpmRegister_ = 0x00400000;
  unlocked_ = false;
  pendingPage_.reset();
  nvmeTimeoutSeconds_ = 12;
  ssd_->PowerOn();
}

// The hold lasts the whole request, a stalled tunnel's sleep included. Away is checked before the
// pass-through test, so every request kind is refused while restarting; other requests get
// nullopt.
std::optional<IoResult> QrxBridge::HandleDisk(int /*lun*/, const IoRequest& request) {
  SharedState::Hold hold(ssd_->Controller().Shared());
  const bool passThrough =
      request.kind == IoRequest::Kind::Ioctl &&
      (request.code == IOCTL_SCSI_PASS_THROUGH || request.code == IOCTL_SCSI_PASS_THROUGH_DIRECT);
  if (Away()) return Failed(ERROR_DEVICE_NOT_CONNECTED, "bridge restarting");
  if (!passThrough) return std::nullopt;
  const auto header = RequestHeader(request);
  // With stallTunnel set, a tunnel CDB gets no answer. The request waits out its own time-out and
  // fails with ERROR_SEM_TIMEOUT, leaving the bridge's state untouched.
  if (identity_.stallTunnel && header &&
      (header->Cdb[0] == kOpNvmeRead || header->Cdb[0] == kOpNvmeWrite)) {
    WaitForTimeOut(*header);
    return Failed(ERROR_SEM_TIMEOUT, "tunnelled command stalled");
  }
  return ServeBridgedPassThrough(request,
                                 [this](const BridgedCdb& command) { return Answer(command); });
}

// Vendor and tunnel opcodes are taken first, so the SSD's standard handling never sees them; an
// opcode neither side knows gets ILLEGAL REQUEST with invalid operation code.
BridgedAnswer QrxBridge::Answer(const BridgedCdb& command) {
  switch (command.cdb[0]) {
    case kOpVendorRead:
    case kOpVendorWrite: return VendorCommand(command);
    case kOpNvmeRead:
    case kOpNvmeWrite: return Tunnel(command);
    default: break;
  }
  if (auto answer = ssd_->AnswerStandardCdb(command)) return *answer;
  return CheckCondition(kSenseIllegalRequest, kAscInvalidOpcode, 0, "operation code");
}

// The SSD sees the machine power cycle before Restart powers it on again, and clearing
// awayUntilMs_ cancels any pending restart window.
void QrxBridge::PowerCycle() {
  SharedState::Hold hold(ssd_->Controller().Shared());
  ssd_->MachinePowerCycle();
  awayUntilMs_ = 0;
  Restart();
}

}  // namespace sim::bridges::qrx
