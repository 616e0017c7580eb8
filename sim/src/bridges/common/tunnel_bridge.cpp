#include "tunnel_bridge.h"

#include <utility>

namespace sim::bridges {

TunnelBridge::TunnelBridge(const ModelConfig& config, InquiryTexts defaults, std::string name)
    : ssd_(config, std::move(defaults)), name_(std::move(name)) {}

std::optional<IoResult> TunnelBridge::HandleDisk(int, const IoRequest& request) {
  return ServeBridgedPassThrough(request,
                                 [this](const BridgedCdb& command) { return Answer(command); });
}

void TunnelBridge::PowerCycle() {
  sequence_.Clear();
  ssd_.MachinePowerCycle();
}

BridgedAnswer TunnelBridge::Answer(const BridgedCdb& command) {
  if (IsTunnelOpcode(command.cdb[0])) {
    BridgedAnswer answer = Tunnel(command);
    answer.detail["bridge"] = name_;
    return answer;
  }
  if (auto standard = ssd_.AnswerStandardCdb(command)) return std::move(*standard);
  return CheckCondition(kSenseIllegalRequest, kAscInvalidOpcode, 0, "opcode");
}

BridgedAnswer InvalidField(std::string_view why) {
  return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, why);
}

}  // namespace sim::bridges
