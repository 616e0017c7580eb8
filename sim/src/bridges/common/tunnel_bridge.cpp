/*
 * TunnelBridge sends each disk pass-through through the USB port's checks to Answer, which gives
 * the subclass's tunnel opcodes to Tunnel and all other opcodes to BridgedSsd. Its JsonPart keeps
 * the SSD's power flags and the TunnelSequence in bridge.json. That part is added to the
 * controller's shared state, so it is saved and restored along with the drive.
 */
#include "tunnel_bridge.h"

#include <utility>

#include "common/json_object_text.h"

namespace sim::bridges {

TunnelBridge::TunnelBridge(const ModelConfig& config, InquiryTexts defaults, std::string name)
    : ssd_(config, std::move(defaults)),
      name_(std::move(name)),
      state_(
          "bridge.json",
          [this] {
            return JsonObjectText()
                .Value("ssd", ssd_.PowerState())
                .Value("tunnel", sequence_.State())
                .Close();
          },
          [this](const nlohmann::json& state, std::string* fault) {
            const nlohmann::json none;
            // A null file, or a missing "ssd" or "tunnel" member, hands null to that part, which
            // then resets to its power-on state.
            const bool fresh = state.is_null();
            return ssd_.RestorePowerState(fresh ? none : state.value("ssd", none), fault) &&
                   sequence_.Restore(fresh ? none : state.value("tunnel", none), fault);
          },
          [this](StateBytes& out) {
            ssd_.LayPowerState(out);
            sequence_.Lay(out);
          }) {
  // The part is added only after ssd_ and sequence_ exist, because the lambdas reach them through
  // `this`.
  ssd_.Controller().Shared().Add(state_);
}

std::optional<IoResult> TunnelBridge::HandleDisk(int, const IoRequest& request) {
  // The controller's shared state is held for the whole request, as it is in PowerCycle.
  SharedState::Hold hold(ssd_.Controller().Shared());
  return ServeBridgedPassThrough(request,
                                 [this](const BridgedCdb& command) { return Answer(command); });
}

void TunnelBridge::PowerCycle() {
  SharedState::Hold hold(ssd_.Controller().Shared());
  // The command in flight is dropped before the SSD's power cycle.
  sequence_.Clear();
  ssd_.MachinePowerCycle();
}

BridgedAnswer TunnelBridge::Answer(const BridgedCdb& command) {
  // Tunnel opcodes are tested first, so a subclass's opcode wins over a standard one with the same
  // value.
  if (IsTunnelOpcode(command.cdb[0])) {
    BridgedAnswer answer = Tunnel(command);
    answer.detail.Text("bridge", name_);
    return answer;
  }
  if (auto standard = ssd_.AnswerStandardCdb(command)) return std::move(*standard);
  return CheckCondition(kSenseIllegalRequest, kAscInvalidOpcode, 0, "opcode");
}

BridgedAnswer InvalidField(std::string_view why) {
  return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0, why);
}

}  // namespace sim::bridges
