// The maker's USB-to-NVMe bridge (QB2000/QB2100/QB2110/QB2200) as a drive
// model of kind "qrx_bridge": on its USB disk's handle it answers SCSI
// pass-through with the disk's standard commands, the vendor command set
// (0xE2 read / 0xE3 write with a QKV_CMD code: memory and flash, registers,
// boot source, jig power, restart, settings) and the NVMe tunnel (0xE4 /
// 0xE5) to the QC-family controller it carries. Every CDB is little-endian;
// anything a real bridge refuses gets CHECK CONDITION with ILLEGAL REQUEST.
#pragma once

#include <memory>
#include <optional>

#include "bridges/common/bridged_ssd.h"
#include "qrx_bridge_state.h"
#include "sim/drive_model.h"
#include "state/json_part.h"

namespace sim::bridges::qrx {

class QrxBridge final : public DriveModel {
 public:
  explicit QrxBridge(const ModelConfig& config);

  [[nodiscard]] std::optional<IoResult> HandlePort(const IoRequest&) override {
    return std::nullopt;
  }
  [[nodiscard]] std::optional<IoResult> HandleDisk(int lun, const IoRequest& request) override;
  void PowerCycle() override;
  void Save() override {}

 private:
  [[nodiscard]] BridgedAnswer Answer(const BridgedCdb& command);
  [[nodiscard]] BridgedAnswer VendorCommand(const BridgedCdb& command);
  [[nodiscard]] BridgedAnswer VendorRead(BYTE code, DWORD address, DWORD length,
                                         std::span<BYTE> data);
  [[nodiscard]] BridgedAnswer VendorWrite(BYTE code, BYTE subCommand, DWORD address, DWORD length,
                                          std::span<const BYTE> data);
  [[nodiscard]] BridgedAnswer Tunnel(const BridgedCdb& command);
  [[nodiscard]] std::optional<DWORD> ReadRegister(DWORD address) const;
  [[nodiscard]] bool WriteRegister(DWORD address, DWORD value);

  // Whether the bridge is off the bus after a restart; comes back (and
  // applies the restart) once its time has passed on the machine clock.
  [[nodiscard]] bool Away();
  void Restart();
  [[nodiscard]] DWORD CurrentLink() const;
  // What the bridge holds while powered, for bridge.json, and back (null:
  // as the machine's power-on leaves it).
  [[nodiscard]] std::string PoweredState() const;
  [[nodiscard]] bool RestorePoweredState(const nlohmann::json& state, std::string* fault);
  // The same values as bytes, for the state's change check.
  void LayPoweredState(StateBytes& out) const;

  BridgeIdentity identity_;
  BridgeStore store_;
  std::unique_ptr<BridgedSsd> ssd_;
  BYTE bootSource_ = 1;  // 1 flash image, 2 golden image, 0 ROM
  DWORD link_ = kLinkSuper;
  DWORD lpmRegister_ = 0x00400000;  // link power management, bit 22 enabled
  bool unlocked_ = false;           // flash writes accepted after the unlock read
  std::optional<DWORD> pendingPage_;
  DWORD nvmeTimeoutSeconds_ = 12;
  ULONGLONG awayUntilMs_ = 0;
  JsonPart powered_;
};

}  // namespace sim::bridges::qrx
