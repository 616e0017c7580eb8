// The NVMe SSD behind a simulated USB bridge, as the bridge firmware holds
// it: the controller, whether the bridge powers it and has its link up, and
// the disk's standard SCSI commands, which the bridge answers itself
// (INQUIRY from its own texts) or translates to NVMe for the controller.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridged_scsi.h"
#include "sim/drive_model.h"
#include "sim/nvme/controller.h"
#include "state/state_bytes.h"

namespace sim::bridges {

// Standard INQUIRY texts of the bridged disk (padded to 8, 16 and 4 bytes).
struct InquiryTexts {
  std::string vendor;
  std::string product;
  std::string revision;
};

// The check of a bridge model's "drive" (the keys of a "qrx_nvme" model) and
// "inquiry" objects.
[[nodiscard]] bool CheckBridgedSsd(const ModelConfig& config, std::string* error);

class BridgedSsd {
 public:
  // The controller comes from the model description's "drive" object, the
  // INQUIRY texts from its "inquiry" object or the bridge's defaults; the
  // machine has checked both (CheckBridgedSsd).
  BridgedSsd(const ModelConfig& config, InquiryTexts defaults);

  [[nodiscard]] nvme::Controller& Controller() { return *controller_; }
  // Powered and link up: NVMe commands reach the controller.
  [[nodiscard]] bool Ready() const { return powered_ && linkUp_; }
  [[nodiscard]] bool Powered() const { return powered_; }

  // Cuts the SSD's power: the link drops; the controller loses what it holds
  // in volatile state when the power comes back.
  void PowerOff();
  // Restores the power (a power cycle of the controller when it was off);
  // the link comes up with it unless `linkUp` is false (the bridge then
  // waits for an explicit link initialisation).
  void PowerOn(bool linkUp = true);
  // Trains the PCIe link again; false while the SSD has no power.
  [[nodiscard]] bool BringLinkUp();
  // An orderly shutdown notification: the link stays, the data is saved.
  void Shutdown();

  // The whole machine's power cycle.
  void MachinePowerCycle();

  // Power and link as the bridge's state file keeps them (JsonPart: the
  // JSON text of an object), and back: null is the state after the
  // machine's power-on.
  [[nodiscard]] std::string PowerState() const;
  [[nodiscard]] bool RestorePowerState(const nlohmann::json& state, std::string* fault);
  // The same values as bytes, for the state's change check.
  void LayPowerState(StateBytes& out) const { out.Add(powered_).Add(linkUp_).Add(lostPower_); }

  // The standard SCSI commands of the bridged disk: INQUIRY with the vital
  // product data pages 00h, 80h and 83h, REQUEST SENSE, TEST UNIT READY,
  // READ CAPACITY(10/16), READ/WRITE(10/16), SYNCHRONIZE CACHE, MODE SENSE
  // and LOG SENSE; nullopt for any other opcode.
  [[nodiscard]] std::optional<BridgedAnswer> AnswerStandardCdb(const BridgedCdb& command);
  // NOT READY, LOGICAL UNIT NOT READY: what a command that needs the SSD
  // gets while it is off or its link is down.
  [[nodiscard]] static BridgedAnswer NotReady();

 private:
  [[nodiscard]] BridgedAnswer Inquiry(const BridgedCdb& command) const;
  [[nodiscard]] BridgedAnswer VitalProductData(const BridgedCdb& command) const;
  // REQUEST SENSE while the SSD is away: the bridge's own NOT READY.
  [[nodiscard]] static BridgedAnswer NotReadySense(const BridgedCdb& command);

  std::unique_ptr<nvme::Controller> controller_;
  InquiryTexts inquiry_;
  std::string usbSerial_;  // the unit serial number page's
  bool powered_ = true;
  bool linkUp_ = true;
  bool lostPower_ = false;
};

}  // namespace sim::bridges
