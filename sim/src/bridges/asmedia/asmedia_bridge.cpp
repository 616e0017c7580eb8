// The ASMedia USB-to-NVMe bridge (ASM2362 and kin), drive model kind
// "asmedia_bridge". Its vendor commands are 16-byte CDBs EA (to the device)
// or EB (from the device), byte 1 0x5A, byte 2 the step, bytes 3-4 its
// arguments, bytes 12-13 the transfer length (big-endian), the rest zero:
//   EA 5A 80 00 p  64 bytes out   the NVMe submission entry (p: data phase
//                                 0 none, 1 from the device, 2 to it)
//   EB 5A 81 00 0  no data        runs a command without data
//   EB 5A 81 00 1  n bytes in     runs it, data from the device
//   EA 5A 81 00 2  n bytes out    runs it, data to the device
//   EB 5A 82 00 p  16 bytes in    the completion entry
//   EA 5A 00 01 00 no data        SSD power off
//   EA 5A 01 00 00 no data        SSD power on
//   EB 5A 02 00 00 64 bytes in    status: byte 48 link up, 49 PCIe generation, 50 lanes
// Beside them the one-step pass-through of the ASM236x, which smartctl's
// "sntasmedia" uses: E6, byte 1 the admin opcode (Identify or Get Log Page),
// byte 3 CDW10 bits 7:0, byte 7 CDW10 bits 23:16, data from the device.
// Identify reads the controller (CNS 1) or namespace 1 (CNS 0); a log page is
// read for every namespace, at most 512 bytes.
// Every other vendor CDB is refused with ILLEGAL REQUEST.
#include <array>
#include <cstring>
#include <memory>

#include "bridges/common/tunnel_bridge.h"
#include "common/byte_order.h"

namespace sim::bridges {
namespace {

using routes::Direction;

constexpr BYTE kToDevice = 0xEA;
constexpr BYTE kFromDevice = 0xEB;
constexpr BYTE kSignature = 0x5A;
constexpr BYTE kStepSubmission = 0x80;
constexpr BYTE kStepExecute = 0x81;
constexpr BYTE kStepCompletion = 0x82;
constexpr BYTE kStepPowerOff = 0x00;
constexpr BYTE kStepPowerOn = 0x01;
constexpr BYTE kStepStatus = 0x02;
constexpr DWORD kSubmissionBytes = 64;
constexpr DWORD kCompletionBytes = 16;
constexpr DWORD kStatusBytes = 64;
constexpr BYTE kLinkGeneration = 3;
constexpr BYTE kLinkLanes = 2;
constexpr BYTE kGetLogPage = 0x02;
constexpr BYTE kPassThrough = 0xE6;
constexpr BYTE kIdentify = 0x06;
constexpr BYTE kCnsNamespace = 0x00;
constexpr BYTE kCnsController = 0x01;
constexpr DWORD kIdentifyBytes = 4096;
constexpr DWORD kMaxPassThroughLogBytes = 512;
constexpr DWORD kBroadcastNamespace = 0xFFFFFFFF;

// The data phase byte 4 announces.
std::optional<Direction> PhaseOf(BYTE phase) {
  switch (phase) {
    case 0: return Direction::None;
    case 1: return Direction::FromDevice;
    case 2: return Direction::ToDevice;
    default: return std::nullopt;
  }
}

class AsmediaBridge final : public TunnelBridge {
 public:
  explicit AsmediaBridge(const ModelConfig& config)
      : TunnelBridge(config, InquiryTexts{"ASMT", "2362 NVMe", "0"}, "asmedia") {}

 private:
  [[nodiscard]] bool IsTunnelOpcode(BYTE opcode) const override {
    return opcode == kToDevice || opcode == kFromDevice || opcode == kPassThrough;
  }

  BridgedAnswer Tunnel(const BridgedCdb& command) override {
    if (command.cdb[0] == kPassThrough) return PassThrough(command);
    const auto cdb = command.cdb;
    if (cdb.size() != 16) return InvalidField("vendor CDB length");
    if (cdb[1] != kSignature) return InvalidField("byte 1");
    if (!AllZero(cdb.subspan(5, 7)) || !AllZero(cdb.subspan(14, 2)))
      return InvalidField("reserved bytes");
    const BYTE step = cdb[2];
    const BYTE argument = cdb[3];
    const BYTE phase = cdb[4];
    const auto length = static_cast<DWORD>(GetBe(cdb.subspan(12, 2)));
    const bool out = cdb[0] == kToDevice;
    switch (step) {
      case kStepSubmission:
        if (!out || argument != 0) return InvalidField("submission step");
        return Submission(command, phase, length);
      case kStepExecute:
        if (argument != 0) return InvalidField("execute step");
        return Execute(command, phase, out, length);
      case kStepCompletion:
        if (out || argument != 0 || !PhaseOf(phase)) return InvalidField("completion step");
        return Completion(command, length);
      case kStepPowerOff:
        if (!out || argument != 1 || phase != 0) return InvalidField("power off");
        return Power(command, length, false);
      case kStepPowerOn:
        if (!out || argument != 0 || phase != 0) return InvalidField("power on");
        return Power(command, length, true);
      case kStepStatus:
        if (out || argument != 0 || phase != 0) return InvalidField("status");
        return Status(command, length);
      default: return InvalidField("step");
    }
  }

  BridgedAnswer Submission(const BridgedCdb& command, BYTE phase, DWORD length) {
    const auto declared = PhaseOf(phase);
    if (!declared) return InvalidField("data phase");
    if (length != kSubmissionBytes) return InvalidField("submission length");
    if (auto refused = CheckDataPhase(command, Direction::ToDevice, length)) return *refused;
    if (!ssd_.Ready()) return BridgedSsd::NotReady();
    const nvme::NvmeCommand entry = routes::CommandFromHost(command.data);
    if ((entry.flags & 0x03) != 0) {
      return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInParameterList, 0,
                            "fused operation");
    }
    sequence_.Submit(entry, declared);
    BridgedAnswer answer = Good(length);
    answer.detail.Text("step", "submission").Hex("entry", command.data.data(), command.data.size());
    return answer;
  }

  BridgedAnswer Execute(const BridgedCdb& command, BYTE phase, bool out, DWORD length) {
    const auto declared = PhaseOf(phase);
    if (!declared) return InvalidField("data phase");
    // The CDB's own direction must carry the phase: EB for none and in, EA for out.
    if (out != (*declared == Direction::ToDevice)) return InvalidField("execute direction");
    if ((*declared == Direction::None) != (length == 0)) return InvalidField("execute length");
    if (auto refused = CheckDataPhase(command, *declared, length)) return *refused;
    if (!ssd_.Ready()) return BridgedSsd::NotReady();
    // The bridge sizes a log page read from its data phase when the host
    // leaves the dword count at zero.
    if (nvme::NvmeCommand* pending = sequence_.Pending();
        pending != nullptr && pending->opcode == kGetLogPage && (pending->cdw10 >> 16) == 0 &&
        (pending->cdw11 & 0xFFFF) == 0 && length >= 8) {
      pending->cdw10 |= (length / 4 - 1) << 16;
    }
    BridgedAnswer answer = sequence_.Execute(ssd_.Controller(), *declared, command.data, "asmedia");
    answer.detail.Text("step", "execute");
    return answer;
  }

  BridgedAnswer Completion(const BridgedCdb& command, DWORD length) {
    if (length != kCompletionBytes) return InvalidField("completion length");
    if (auto refused = CheckDataPhase(command, Direction::FromDevice, length)) return *refused;
    const auto completion = sequence_.TakeCompletion();
    if (!completion) {
      return CheckCondition(kSenseIllegalRequest, kAscCommandSequenceError, 0,
                            "completion without a command");
    }
    nvme::NvmeCompletion entry = *completion;
    entry.status |= 1;  // phase tag of a posted entry
    static_assert(sizeof(entry) == kCompletionBytes);
    std::memcpy(command.data.data(), &entry, kCompletionBytes);
    BridgedAnswer answer = Good(length);
    answer.detail.Text("step", "completion");
    answer.detail.Number("sc", completion->Sc()).Number("sct", completion->Sct());
    return answer;
  }

  BridgedAnswer Power(const BridgedCdb& command, DWORD length, bool on) {
    if (length != 0) return InvalidField("power request with data");
    if (auto refused = CheckDataPhase(command, Direction::None, length)) return *refused;
    sequence_.Clear();
    if (on) {
      ssd_.PowerOn();
    } else {
      ssd_.PowerOff();
    }
    BridgedAnswer answer = Good(0);
    answer.detail.Text("step", on ? "power on" : "power off");
    return answer;
  }

  BridgedAnswer Status(const BridgedCdb& command, DWORD length) {
    if (length != kStatusBytes) return InvalidField("status length");
    if (auto refused = CheckDataPhase(command, Direction::FromDevice, length)) return *refused;
    std::fill(command.data.begin(), command.data.end(), BYTE{0});
    if (ssd_.Ready()) {
      command.data[48] = 1;
      command.data[49] = kLinkGeneration;
      command.data[50] = kLinkLanes;
    }
    BridgedAnswer answer = Good(length);
    answer.detail.Text("step", "status");
    return answer;
  }

  // E6: builds the admin command from the CDB, runs it with the request's
  // data and answers GOOD, or CHECK CONDITION (ABORTED COMMAND) when the
  // controller completes it with an error.
  BridgedAnswer PassThrough(const BridgedCdb& command) {
    const auto cdb = command.cdb;
    if (cdb.size() != 16) return InvalidField("pass-through CDB length");
    if (cdb[2] != 0 || !AllZero(cdb.subspan(4, 3)) || !AllZero(cdb.subspan(8, 8))) {
      return InvalidField("pass-through reserved bytes");
    }
    nvme::NvmeCommand entry{};
    entry.opcode = cdb[1];
    entry.cdw10 = static_cast<DWORD>(cdb[3]) | (static_cast<DWORD>(cdb[7]) << 16);
    DWORD length = 0;
    switch (entry.opcode) {
      case kIdentify:
        if (cdb[7] != 0 || (cdb[3] != kCnsController && cdb[3] != kCnsNamespace))
          return InvalidField("identify CNS");
        entry.nsid = cdb[3] == kCnsNamespace ? 1 : 0;
        length = kIdentifyBytes;
        break;
      case kGetLogPage:
        entry.nsid = kBroadcastNamespace;
        length = (static_cast<DWORD>(cdb[7]) + 1) * 4;
        if (length > kMaxPassThroughLogBytes) return InvalidField("log page length");
        break;
      default: return InvalidField("pass-through opcode");
    }
    if (auto refused = CheckDataPhase(command, Direction::FromDevice, length)) return *refused;
    if (!ssd_.Ready()) return BridgedSsd::NotReady();
    sequence_.Clear();  // the one-step command takes the bridge's command slot
    sequence_.Submit(entry, Direction::FromDevice);
    BridgedAnswer answer =
        sequence_.Execute(ssd_.Controller(), Direction::FromDevice, command.data, "asmedia");
    const auto completion = sequence_.TakeCompletion();
    if (completion && !completion->Ok()) {
      BridgedAnswer failed = CheckCondition(kSenseAbortedCommand, 0, 0, "NVMe status");
      failed.outcome.nvme = answer.outcome.nvme;
      failed.detail.Number("sc", completion->Sc()).Number("sct", completion->Sct());
      answer = std::move(failed);
    }
    answer.detail.Text("step", "pass-through");
    return answer;
  }
};

struct Registrar {
  Registrar() {
    RegisterDriveModel(
        "asmedia_bridge",
        [](const ModelConfig& config) { return std::make_unique<AsmediaBridge>(config); },
        CheckBridgedSsd);
  }
};
const Registrar registrar;

}  // namespace
}  // namespace sim::bridges
