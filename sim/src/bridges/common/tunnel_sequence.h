// The three steps of an NVMe command tunnelled through a vendor bridge's
// SCSI commands: the host writes the submission entry, then a step runs the
// command with its data (or none), then the host reads the completion. The
// bridge keeps one command at a time; a step out of this order is refused.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridged_scsi.h"
#include "sim/nvme/command.h"
#include "sim/nvme/controller.h"
#include "state/state_bytes.h"

namespace sim::bridges {

class TunnelSequence {
 public:
  // A new submission entry replaces whatever the bridge held. `declared` is
  // the data phase the host announced with it, when the bridge's CDB has one.
  void Submit(const nvme::NvmeCommand& command, std::optional<routes::Direction> declared);

  // The submitted command not yet run, for a bridge that completes fields
  // of it from the data step; nullptr when none waits.
  [[nodiscard]] nvme::NvmeCommand* Pending() { return pending_ ? &*pending_ : nullptr; }

  // Runs the submitted command on the controller with the step's data
  // (`direction` None for a step without data). Refused with a command
  // sequence error when no command waits, and with an invalid field when the
  // step's direction is not the one the host declared. `route` names the
  // bridge in the trace.
  [[nodiscard]] BridgedAnswer Execute(nvme::Controller& controller, routes::Direction direction,
                                      std::span<BYTE> data, std::string_view route);

  // The completion of the command that ran, once; nullopt when none ran
  // since the last submission.
  [[nodiscard]] std::optional<nvme::NvmeCompletion> TakeCompletion();

  // Forgets the command in flight (the SSD lost power).
  void Clear();

  // The command in flight as the bridge's state file keeps it (the JSON
  // text of an object), and back (null: none).
  [[nodiscard]] std::string State() const;
  [[nodiscard]] bool Restore(const nlohmann::json& state, std::string* fault);
  // The same values as bytes, for the state's change check.
  void Lay(StateBytes& out) const;

 private:
  std::optional<nvme::NvmeCommand> pending_;
  std::optional<routes::Direction> declared_;
  std::optional<nvme::NvmeCompletion> completion_;
};

}  // namespace sim::bridges
