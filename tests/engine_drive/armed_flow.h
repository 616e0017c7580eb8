// An operation class with a hook around the steps its chains call, so that
// a fault reaches the drive just before (or just after) the step it is meant
// for, whatever the steps before it sent. The steps run as they stand.
#pragma once

#include <functional>
#include <string>

#include "MPTestOperation.h"

namespace drive_test {

template <typename Operation>
class ArmedFlow : public Operation {
 public:
  std::string armAt;      // the step the hook is for
  bool armAfter = false;  // the hook runs once the step has ended
  std::function<void(ArmedFlow&)> arm;

  BOOL DownloadBanka1ForUnlockSpi() override {
    return Arm("DownloadBanka1ForUnlockSpi",
               [this] { return Operation::DownloadBanka1ForUnlockSpi(); });
  }
  BOOL SwitchToLlfMode() override {
    return Arm("SwitchToLlfMode", [this] { return Operation::SwitchToLlfMode(); });
  }
  BOOL ResetDeviceToRomCode() override {
    return Arm("ResetDeviceToRomCode", [this] { return Operation::ResetDeviceToRomCode(); });
  }
  BOOL DownloadSpi() override {
    return Arm("DownloadSpi", [this] { return Operation::DownloadSpi(); });
  }
  BOOL WriteSettingToSip() override {
    return Arm("WriteSettingToSip", [this] { return Operation::WriteSettingToSip(); });
  }
  BOOL ResetDeviceToSpiCode() override {
    return Arm("ResetDeviceToSpiCode", [this] { return Operation::ResetDeviceToSpiCode(); });
  }
  BOOL CheckFlashType() override {
    return Arm("CheckFlashType", [this] { return Operation::CheckFlashType(); });
  }
  BOOL DownloadBanka1() override {
    return Arm("DownloadBanka1", [this] { return Operation::DownloadBanka1(); });
  }
  BOOL DownloadConfig() override {
    return Arm("DownloadConfig", [this] { return Operation::DownloadConfig(); });
  }
  BOOL DownloadFcTable() override {
    return Arm("DownloadFcTable", [this] { return Operation::DownloadFcTable(); });
  }
  BOOL LlfInit(int waitMs, int timeoutMs) override {
    return Arm("LlfInit", [&] { return Operation::LlfInit(waitMs, timeoutMs); });
  }
  BOOL EraseNandFlash(int mode) override {
    return Arm("EraseNandFlash", [&] { return Operation::EraseNandFlash(mode); });
  }
  BOOL DoLlf() override {
    return Arm("DoLlf", [this] { return Operation::DoLlf(); });
  }

  BOOL DeletePartitionInfo() override {
    return Arm("DeletePartitionInfo", [this] { return Operation::DeletePartitionInfo(); });
  }
  using Operation::ResetDevice;
  BOOL ResetDevice(int mode) override {
    return Arm("ResetDevice", [&] { return Operation::ResetDevice(mode); });
  }

  // The hook named "" runs here, before the flow's first step.
  void Start() {
    if (armAt.empty() && arm) arm(*this);
  }

 protected:
  template <typename Step>
  BOOL Arm(const char* step, Step run) {
    const bool here = arm && armAt == step;
    if (here && !armAfter) arm(*this);
    const BOOL result = run();
    if (here && armAfter) arm(*this);
    return result;
  }
};

}  // namespace drive_test
