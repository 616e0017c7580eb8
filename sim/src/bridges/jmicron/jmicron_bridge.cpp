// The JMicron USB-to-NVMe bridge (JMS583 and kin), drive model kind
// "jmicron_bridge". Its tunnel CDB is 12 bytes: A1, 0x80 + step (bit 7 set;
// clear, A1 is an ATA PASS-THROUGH(12), which this bridge does not serve),
// byte 2 zero, bytes 3-5 the transfer length (big-endian), bytes 6-11 zero.
//   step 0   512 bytes out   control block: "NVME", 4 zero bytes, the NVMe
//                            submission entry at 8, a bridge control code at
//                            72 (nonzero: no NVMe command; 1 SSD power off,
//                            2 power on, 3 link init after power on, 4
//                            relink, 5 link init after reconnect, 6 normal
//                            shutdown; 3 and 5 are refused sooner than
//                            1000 ms after 2 on the machine clock, while the
//                            SSD is still powering up)
//   step 1   no data         runs the command without data
//   step 2   n bytes in      runs it, data from the device
//   step 3   n bytes out     runs it, data to the device
//   step 15  512 bytes in    completion block: "NVME", the controller's
//                            completion queue entry at 8 (DW0 at 8, DW1 at
//                            12, SQ head 16, SQ id 18, command id 20, the
//                            status word at 22: phase tag clear in bit 0,
//                            SC in bits 8:1, SCT in 11:9, More 14, DNR 15)
// Every other A1 CDB is refused with ILLEGAL REQUEST.
#include <cstring>
#include <memory>
#include <optional>

#include "bridges/common/tunnel_bridge.h"
#include "common/byte_order.h"
#include "platform/clock.h"

namespace sim::bridges {
namespace {

using routes::Direction;

constexpr BYTE kOpcode = 0xA1;
constexpr BYTE kTunnelFlag = 0x80;
constexpr BYTE kStepControlBlock = 0;
constexpr BYTE kStepNoData = 1;
constexpr BYTE kStepDataIn = 2;
constexpr BYTE kStepDataOut = 3;
constexpr BYTE kStepCompletion = 15;
constexpr DWORD kBlockBytes = 512;
constexpr size_t kEntryOffset = 8;
constexpr size_t kControlOffset = 72;
constexpr WORD kPhaseTag = 1;
constexpr char kMagic[4] = {'N', 'V', 'M', 'E'};
constexpr ULONGLONG kPowerUpMs = 1000;  // from power on until the link can be initialised

enum ControlCode : DWORD {
  kPowerOff = 1,
  kPowerOn = 2,
  kInitAfterPowerOn = 3,
  kRelink = 4,
  kInitAfterReconnect = 5,
  kNormalShutdown = 6,
};

ULONGLONG NowMs() {
  return platform::clock::MonotonicTicks() / platform::clock::kTicksPerMillisecond;
}

BridgedAnswer InvalidField(std::string_view why) {
  return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, why);
}
BridgedAnswer InvalidParameter(std::string_view why) {
  return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInParameterList, 0, why);
}

class JmicronBridge final : public TunnelBridge {
 public:
  explicit JmicronBridge(const ModelConfig& config)
      : TunnelBridge(config, InquiryTexts{"JMicron", "Tech", "0204"}, "jmicron") {}

 private:
  [[nodiscard]] bool IsTunnelOpcode(BYTE opcode) const override { return opcode == kOpcode; }

  BridgedAnswer Tunnel(const BridgedCdb& command) override {
    const auto cdb = command.cdb;
    if (cdb.size() != 12) return InvalidField("tunnel CDB length");
    if ((cdb[1] & kTunnelFlag) == 0) return InvalidField("ATA pass-through is not served");
    if (cdb[2] != 0 || !AllZero(cdb.subspan(6, 6))) return InvalidField("reserved bytes");
    const BYTE step = cdb[1] & ~kTunnelFlag;
    const auto length = static_cast<DWORD>(GetBe(cdb.subspan(3, 3)));
    switch (step) {
      case kStepControlBlock: return ControlBlock(command, length);
      case kStepNoData: return Execute(command, Direction::None, length);
      case kStepDataIn: return Execute(command, Direction::FromDevice, length);
      case kStepDataOut: return Execute(command, Direction::ToDevice, length);
      case kStepCompletion: return Completion(command, length);
      default: return InvalidField("step");
    }
  }

  BridgedAnswer ControlBlock(const BridgedCdb& command, DWORD length) {
    if (length != kBlockBytes) return InvalidField("control block length");
    if (auto refused = CheckDataPhase(command, Direction::ToDevice, length)) return *refused;
    const auto block = command.data;
    if (std::memcmp(block.data(), kMagic, sizeof kMagic) != 0) return InvalidParameter("signature");
    if (!AllZero(block.subspan(4, 4))) return InvalidParameter("bytes 4-7");
    DWORD control = 0;
    std::memcpy(&control, block.data() + kControlOffset, sizeof control);
    if (control != 0) return Control(control);
    if (!ssd_.Ready()) return BridgedSsd::NotReady();
    const nvme::NvmeCommand entry = routes::CommandFromHost(block.subspan(kEntryOffset, 64));
    if ((entry.flags & 0x03) != 0) return InvalidParameter("fused operation");
    sequence_.Submit(entry, std::nullopt);
    BridgedAnswer answer = Good(length);
    answer.detail.Text("step", "submission").Hex("block", block.data(), block.size());
    return answer;
  }

  BridgedAnswer Control(DWORD code) {
    switch (code) {
      case kPowerOff:
        sequence_.Clear();
        ssd_.PowerOff();
        break;
      case kPowerOn:
        sequence_.Clear();
        ssd_.PowerOn(false);  // the link waits for its initialisation code
        poweredOnAtMs_ = NowMs();
        break;
      case kInitAfterPowerOn:
      case kInitAfterReconnect:
        if (poweredOnAtMs_ && NowMs() - *poweredOnAtMs_ < kPowerUpMs) {
          return BridgedSsd::NotReady();
        }
        if (!ssd_.BringLinkUp()) return BridgedSsd::NotReady();
        break;
      case kRelink:
        if (!ssd_.BringLinkUp()) return BridgedSsd::NotReady();
        break;
      case kNormalShutdown:
        if (!ssd_.Ready()) return BridgedSsd::NotReady();
        ssd_.Shutdown();
        break;
      default: return InvalidParameter("control code");
    }
    BridgedAnswer answer = Good(kBlockBytes);
    answer.detail.Text("step", "control").Number("control", code);
    return answer;
  }

  BridgedAnswer Execute(const BridgedCdb& command, Direction direction, DWORD length) {
    if ((direction == Direction::None) != (length == 0)) return InvalidField("execute length");
    if (auto refused = CheckDataPhase(command, direction, length)) return *refused;
    if (!ssd_.Ready()) return BridgedSsd::NotReady();
    BridgedAnswer answer = sequence_.Execute(ssd_.Controller(), direction, command.data, "jmicron");
    answer.detail.Text("step", "execute");
    return answer;
  }

  BridgedAnswer Completion(const BridgedCdb& command, DWORD length) {
    if (length != kBlockBytes) return InvalidField("completion block length");
    if (auto refused = CheckDataPhase(command, Direction::FromDevice, length)) return *refused;
    const auto completion = sequence_.TakeCompletion();
    if (!completion) {
      return CheckCondition(kSenseIllegalRequest, kAscCommandSequenceError, 0,
                            "completion without a command");
    }
    const auto block = command.data;
    std::fill(block.begin(), block.end(), BYTE{0});
    std::memcpy(block.data(), kMagic, sizeof kMagic);
    nvme::NvmeCompletion entry = *completion;
    entry.status &= static_cast<WORD>(~kPhaseTag);
    static_assert(kEntryOffset + sizeof entry <= kBlockBytes);
    std::memcpy(block.data() + kEntryOffset, &entry, sizeof entry);
    BridgedAnswer answer = Good(length);
    answer.detail.Text("step", "completion");
    answer.detail.Number("sc", completion->Sc()).Number("sct", completion->Sct());
    return answer;
  }

  std::optional<ULONGLONG> poweredOnAtMs_;  // the last power-on code, machine clock
};

struct Registrar {
  Registrar() {
    RegisterDriveModel(
        "jmicron_bridge",
        [](const ModelConfig& config) { return std::make_unique<JmicronBridge>(config); },
        CheckBridgedSsd);
  }
};
const Registrar registrar;

}  // namespace
}  // namespace sim::bridges
