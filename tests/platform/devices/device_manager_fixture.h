// A default machine served to the device manager and the device namespace,
// with a hand-built test device under the root whose properties, interfaces
// and drivers the conformance tables read.
#pragma once

#include <gtest/gtest.h>

#include <setupapi.h>
#include <windows.h>
#include <winioctl.h>

#include "sim/device_namespace.h"
#include "sim/pnp.h"
#include "test_machine.h"

namespace sim_test {

inline constexpr GUID kTestInterface = {
    0x11112222, 0x3333, 0x4444, {0x55, 0x55, 0x66, 0x66, 0x77, 0x77, 0x88, 0x88}};
inline constexpr GUID kTestClass = {
    0x99990000, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

class DeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(machine_.machine, nullptr) << machine_.error;
    sim::SetServedMachine(machine_.machine.get());
    sim::DevNode& node = Tree().Add(Tree().Root(), L"TEST\\WIDGET\\1&2abc", kTestClass);
    node.properties[SPDRP_DEVICEDESC] = {REG_SZ, {L"Alpha"}, 0, {}};
    node.properties[SPDRP_HARDWAREID] = {REG_MULTI_SZ, {L"A", L"BC"}, 0, {}};
    node.properties[SPDRP_ADDRESS] = {REG_DWORD, {}, 0x00050002, {}};
    Tree().AddInterface(node, {kTestInterface, L"\\\\?\\test#widget#1&2abc#first"});
    Tree().AddInterface(node, {kTestInterface, L"\\\\?\\test#widget#1&2abc#second"});
    node.compatibleDrivers.push_back(
        {L"Widget driver", L"Maker", L"Provider", 0x000A000049E50001ull, 0x01D75B2A5C9B8000ull});
    widget_ = node.devInst;
  }
  void TearDown() override { sim::SetServedMachine(nullptr); }

  sim::Machine& Machine() { return *machine_.machine; }
  sim::DeviceTree& Tree() { return machine_.machine->Devices(); }
  DWORD Widget() const { return widget_; }
  DWORD KeyNode(const std::string& key) {
    for (DWORD devInst : Tree().PresentInOrder()) {
      if (Tree().Find(devInst)->deviceKey == key) return devInst;
    }
    return 0;
  }

 private:
  test_support::TempMachine machine_;
  DWORD widget_ = 0;
};

// The set member for a device of an all-classes present set.
inline bool FindMember(HDEVINFO set, DWORD devInst, SP_DEVINFO_DATA& data) {
  for (DWORD i = 0;; ++i) {
    data = {};
    data.cbSize = sizeof(data);
    if (!SetupDiEnumDeviceInfo(set, i, &data)) return false;
    if (data.DevInst == devInst) return true;
  }
}

}  // namespace sim_test
