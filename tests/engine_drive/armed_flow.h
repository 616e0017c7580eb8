// A flow class of the engine's QC1100 families with a hook before the steps
// of its chains, so that a fault reaches the drive just before the step it
// is meant for, whatever the steps before it sent. The steps themselves run
// as they stand.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace drive_test {

template <typename Flow>
class Armed : public Flow {
 public:
  std::string armAt;
  std::function<void(Armed&)> arm;

  BOOL DownloadBanka1ForUnlockSpi() override {
    return Arm("DownloadBanka1ForUnlockSpi", [this] { return Flow::DownloadBanka1ForUnlockSpi(); });
  }
  BOOL SwitchToLlfMode() override {
    return Arm("SwitchToLlfMode", [this] { return Flow::SwitchToLlfMode(); });
  }
  BOOL ResetDeviceToRomCode() override {
    return Arm("ResetDeviceToRomCode", [this] { return Flow::ResetDeviceToRomCode(); });
  }
  BOOL DownloadSpi() override {
    return Arm("DownloadSpi", [this] { return Flow::DownloadSpi(); });
  }
  BOOL WriteSettingToSip() override {
    return Arm("WriteSettingToSip", [this] { return Flow::WriteSettingToSip(); });
  }
  BOOL ResetDeviceToSpiCode() override {
    return Arm("ResetDeviceToSpiCode", [this] { return Flow::ResetDeviceToSpiCode(); });
  }
  BOOL CheckFlashType() override {
    return Arm("CheckFlashType", [this] { return Flow::CheckFlashType(); });
  }
  BOOL DownloadBanka1() override {
    return Arm("DownloadBanka1", [this] { return Flow::DownloadBanka1(); });
  }
  BOOL DownloadConfig() override {
    return Arm("DownloadConfig", [this] { return Flow::DownloadConfig(); });
  }
  BOOL LlfInit(int waitMs, int timeoutMs) override {
    return Arm("LlfInit", [&] { return Flow::LlfInit(waitMs, timeoutMs); });
  }
  BOOL EraseNandFlash(int mode) override {
    return Arm("EraseNandFlash", [&] { return Flow::EraseNandFlash(mode); });
  }
  BOOL DoLlf() override {
    return Arm("DoLlf", [this] { return Flow::DoLlf(); });
  }
  BOOL DeletePartitionInfo() override {
    return Arm("DeletePartitionInfo", [this] { return Flow::DeletePartitionInfo(); });
  }
  BOOL ResetDevice(int mode) override {
    return Arm("ResetDevice", [&] { return Flow::ResetDevice(mode); });
  }

  // The hook named "" runs here, before the flow's first step.
  void Start() {
    if (armAt.empty() && arm) arm(*this);
  }

 private:
  template <typename Step>
  BOOL Arm(const char* step, Step run) {
    if (arm && armAt == step) arm(*this);
    return run();
  }
};

// A status the controller answers a command of `opcode` with (Invalid
// Field), from its nth command of that opcode on.
inline nlohmann::json Refused(const char* opcode, int nth = 1) {
  return {{"kind", "nvme_status"}, {"nvme_opcode", opcode}, {"sct", 0}, {"sc", 2}, {"nth", nth}};
}

}  // namespace drive_test
