#include "tunnel_sequence.h"

namespace sim::bridges {

void TunnelSequence::Submit(const nvme::NvmeCommand& command,
                            std::optional<routes::Direction> declared) {
  pending_ = command;
  declared_ = declared;
  completion_.reset();
}

BridgedAnswer TunnelSequence::Execute(nvme::Controller& controller, routes::Direction direction,
                                      std::span<BYTE> data, std::string_view route) {
  if (!pending_) {
    return CheckCondition(kSenseIllegalRequest, kAscCommandSequenceError, 0,
                          "execute step without a submission entry");
  }
  if (declared_ && *declared_ != direction) {
    return CheckCondition(kSenseIllegalRequest, kAscInvalidFieldInCdb, 0,
                          "data phase differs from the submission's");
  }
  const nvme::NvmeCommand command = *pending_;
  const routes::Transfer transfer{data.empty() ? routes::Direction::None : direction, data.size()};
  const nvme::NvmeCompletion completion =
      routes::RunCommand(controller, nvme::Queue::Admin, command, transfer, data);
  pending_.reset();
  completion_ = completion;
  BridgedAnswer answer = Good(static_cast<DWORD>(data.size()));
  answer.outcome.nvme =
      routes::DecodeNvme(route, nvme::Queue::Admin, command, transfer, completion);
  return answer;
}

std::optional<nvme::NvmeCompletion> TunnelSequence::TakeCompletion() {
  std::optional<nvme::NvmeCompletion> taken = completion_;
  completion_.reset();
  return taken;
}

void TunnelSequence::Clear() {
  pending_.reset();
  declared_.reset();
  completion_.reset();
}

}  // namespace sim::bridges
