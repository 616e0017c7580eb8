// What every vendor USB-to-NVMe bridge that tunnels NVMe commands through
// its own CDBs shares as a drive model: the disk's pass-through requests go
// through the USB port's checks; the bridge's tunnel CDBs go to the bridge
// (the trace names it), the standard ones to the bridged SSD, and any other
// opcode is refused (ILLEGAL REQUEST, INVALID COMMAND OPERATION CODE). A
// machine power cycle forgets the command in flight. The bridge keeps the
// command in flight and the SSD's power in bridge.json of the drive's state
// folder, so the next host process finds them as this one left them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "bridged_scsi.h"
#include "bridged_ssd.h"
#include "sim/drive_model.h"
#include "state/json_part.h"
#include "tunnel_sequence.h"

namespace sim::bridges {

class TunnelBridge : public DriveModel {
 public:
  TunnelBridge(const ModelConfig& config, InquiryTexts defaults, std::string name);

  [[nodiscard]] std::optional<IoResult> HandlePort(const IoRequest&) override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override;
  void PowerCycle() override;
  void Save() override {}

 protected:
  // Whether the bridge takes a CDB with this operation code as its own.
  [[nodiscard]] virtual bool IsTunnelOpcode(BYTE opcode) const = 0;
  [[nodiscard]] virtual BridgedAnswer Tunnel(const BridgedCdb& command) = 0;

  BridgedSsd ssd_;
  TunnelSequence sequence_;

 private:
  [[nodiscard]] BridgedAnswer Answer(const BridgedCdb& command);

  std::string name_;
  JsonPart state_;
};

// ILLEGAL REQUEST, INVALID FIELD IN CDB: a tunnel CDB the bridge refuses.
[[nodiscard]] BridgedAnswer InvalidField(std::string_view why);

}  // namespace sim::bridges
