// The configuration manager, the class installer's enable/disable and
// re-enumeration after a device restart, on the simulated device tree.
#include <cfgmgr32.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_manager_fixture.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/trace.h"

namespace {

using sim_test::DeviceManagerTest;
using sim_test::FindMember;

// The device-manager fixture under its own name, for the configuration-manager calls.
class CfgMgrTest : public DeviceManagerTest {};

TEST_F(CfgMgrTest, ParentChildSiblingAndDepth) {
  const DWORD controller = KeyNode("nvme1");
  const DWORD disk = KeyNode("nvme1.disk0");
  const DWORD otherController = KeyNode("nvme0");
  ASSERT_NE(controller, 0u);
  // Filled with a marker so each check shows the call wrote the output.
  DEVINST found = 0xDEADBEEF;
  EXPECT_EQ(CM_Get_Child(&found, controller, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(found, disk);
  EXPECT_EQ(CM_Get_Parent(&found, disk, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(found, controller);
  // Each NVMe controller hangs under a root port of its own; the ports are siblings.
  DEVINST port = 0;
  DEVINST otherPort = 0;
  EXPECT_EQ(CM_Get_Parent(&port, controller, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(CM_Get_Parent(&otherPort, otherController, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_NE(port, otherPort);
  // The next sibling of nvme0's port is nvme1's port, so nvme0's port comes first.
  EXPECT_EQ(CM_Get_Sibling(&found, otherPort, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(found, port);
  // nvme0's controller is the last child of its port.
  EXPECT_EQ(CM_Get_Sibling(&found, otherController, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));

  // The widget was the last node added under the root, so it has no next sibling; 0 never names a
  // node, and flag 1 is not accepted.
  struct Case {
    const char* name;
    CONFIGRET (*call)(PDEVINST, DEVINST, ULONG);
    DEVINST from;
    ULONG flags;
    CONFIGRET result;
  } cases[] = {
      {"last sibling", CM_Get_Sibling, Widget(), 0, CR_NO_SUCH_DEVNODE},
      {"leaf has no child", CM_Get_Child, disk, 0, CR_NO_SUCH_DEVNODE},
      {"root has no parent", CM_Get_Parent, Tree().Root(), 0, CR_NO_SUCH_DEVNODE},
      {"unknown devinst", CM_Get_Parent, 0x7FFF, 0, CR_INVALID_DEVNODE},
      {"devinst 0", CM_Get_Child, 0, 0, CR_INVALID_DEVNODE},
      {"flags", CM_Get_Child, controller, 1, CR_INVALID_FLAG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    found = 0xDEADBEEF;
    EXPECT_EQ(c.call(&found, c.from, c.flags), c.result);
    EXPECT_EQ(found, 0u) << "the output is cleared on failure";
  }
  EXPECT_EQ(CM_Get_Parent(nullptr, disk, 0), static_cast<CONFIGRET>(CR_INVALID_POINTER));

  // Depth counts the links up to the root: 0 for the root, 1 for the widget directly below it.
  ULONG depth = 99;
  EXPECT_EQ(CM_Get_Depth(&depth, Tree().Root(), 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(depth, 0u);
  EXPECT_EQ(CM_Get_Depth(&depth, Widget(), 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(depth, 1u);
  EXPECT_EQ(CM_Get_Depth(&depth, disk, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(depth, 4u);  // root complex, root port, controller, disk
}

TEST_F(CfgMgrTest, DeviceIdSizes) {
  // The size CM_Get_Device_ID_Size reports is the length in characters, without the terminator.
  const std::wstring id = Tree().Find(Widget())->instanceId;
  const auto length = static_cast<ULONG>(id.size());
  ULONG size = 0;
  ASSERT_EQ(CM_Get_Device_ID_Size(&size, Widget(), 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(size, length);
  // Each case gives a buffer length and what must land in it: one short truncates and fails, the
  // exact length succeeds without a terminator, and one more adds the terminator.
  struct Case {
    ULONG bufferLength;
    CONFIGRET result;
    std::wstring text;
    bool terminated;
  } cases[] = {
      {length - 1, CR_BUFFER_SMALL, id.substr(0, length - 1), false},
      {length, CR_SUCCESS, id, false},
      {length + 1, CR_SUCCESS, id, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferLength);
    // Four spare '#' fillers past the ID show exactly where the copy stops and whether a
    // terminator was written.
    std::vector<WCHAR> buffer(length + 4, L'#');
    EXPECT_EQ(CM_Get_Device_IDW(Widget(), buffer.data(), c.bufferLength, 0), c.result);
    EXPECT_EQ(std::wstring(buffer.data(), c.text.size()), c.text);
    EXPECT_EQ(buffer[c.text.size()], c.terminated ? L'\0' : L'#');
  }
  WCHAR one[4];
  EXPECT_EQ(CM_Get_Device_IDW(Widget(), nullptr, 4, 0), static_cast<CONFIGRET>(CR_INVALID_POINTER));
  EXPECT_EQ(CM_Get_Device_IDW(0x7FFF, one, 4, 0), static_cast<CONFIGRET>(CR_INVALID_DEVNODE));
}

TEST_F(CfgMgrTest, LocateByInstanceId) {
  DEVINST found = 0;
  EXPECT_EQ(CM_Locate_DevNode_ExW(&found, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr),
            static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(found, Tree().Root());
  // This ID differs in case from the widget's, so lookup by instance ID ignores case.
  std::wstring lower = L"test\\widget\\1&2ABC";
  EXPECT_EQ(CM_Locate_DevNodeW(&found, lower.data(), 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(found, Widget());
  std::wstring unknown = L"TEST\\WIDGET\\9";
  EXPECT_EQ(CM_Locate_DevNodeW(&found, unknown.data(), 0),
            static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
  EXPECT_EQ(CM_Locate_DevNodeW(&found, lower.data(), 0x80),
            static_cast<CONFIGRET>(CR_INVALID_FLAG));
}

// Drives the class installer through SetupAPI and reads the results back from the device tree, the
// disk interfaces and the machine's trace.
class ClassInstallerTest : public DeviceManagerTest {
 protected:
  // Runs DIF_PROPERTYCHANGE as the updater does: whether the class installer
  // took the change, with the install flags in *flags, else its last error
  // in *error.
  bool TryChangeState(DWORD devInst, DWORD stateChange, DWORD* flags, DWORD* error) {
    // A fresh set of every present device for each call, destroyed before returning, so no set
    // state carries over between changes.
    HDEVINFO set =
        SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
    SP_DEVINFO_DATA data{};
    EXPECT_TRUE(FindMember(set, devInst, data));
    SP_PROPCHANGE_PARAMS params{};
    // cbSize is the header's size, not the whole structure's; InstallParameterErrors shows the
    // larger value is refused.
    params.ClassInstallHeader.cbSize = sizeof(SP_CLASSINSTALL_HEADER);
    params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
    params.StateChange = stateChange;
    params.Scope = DICS_FLAG_CONFIGSPECIFIC;
    // Without these parameters the class installer call fails with ERROR_NO_CLASSINSTALL_PARAMS.
    EXPECT_TRUE(
        SetupDiSetClassInstallParamsW(set, &data, &params.ClassInstallHeader, sizeof(params)));
    // The marker goes in just before the call, and the error is read right after it, before other
    // calls can change it.
    SetLastError(0xDEADBEEF);
    const bool took = SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &data) != FALSE;
    *error = took ? 0 : GetLastError();
    SP_DEVINSTALL_PARAMS_W install{};
    install.cbSize = sizeof(install);
    // The install flags are read whether or not the change was taken, so a DI_NEEDREBOOT answer
    // shows up in them.
    EXPECT_TRUE(SetupDiGetDeviceInstallParamsW(set, &data, &install));
    *flags = install.Flags;
    SetupDiDestroyDeviceInfoList(set);
    return took;
  }
  // The install flags of a change the class installer takes.
  DWORD ChangeState(DWORD devInst, DWORD stateChange) {
    DWORD flags = 0;
    DWORD error = 0;
    EXPECT_TRUE(TryChangeState(devInst, stateChange, &flags, &error)) << error;
    return flags;
  }
  // The changes the trace kept since `from`: "<device key> <instance ID>
  // enabled" (or "disabled").
  std::vector<std::string> EnableChanges(std::uint64_t from) {
    std::vector<std::string> changes;
    for (const nlohmann::json& record : Machine().GetTrace().Since(from)) {
      // Only device-enable records count; every other record type in the trace is skipped.
      if (record.value("type", "") != "device-enable") continue;
      changes.push_back(record.value("device", "") + " " + record.value("instance", "") +
                        (record.value("enabled", false) ? " enabled" : " disabled"));
    }
    return changes;
  }
  std::vector<DWORD> PresentDisks() {
    // Disks are counted by their disk interface, so a disk whose controller is disabled drops out
    // of the list.
    HDEVINFO disks = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_DISK, nullptr, nullptr,
                                          DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    std::vector<DWORD> seen;
    SP_DEVINFO_DATA data{};
    data.cbSize = sizeof(data);
    for (DWORD i = 0; SetupDiEnumDeviceInfo(disks, i, &data); ++i) seen.push_back(data.DevInst);
    SetupDiDestroyDeviceInfoList(disks);
    return seen;
  }
};

TEST_F(ClassInstallerTest, DisabledControllerKeepsAProblemAndLosesItsDisk) {
  const DWORD controller = KeyNode("nvme1");
  const DWORD disk = KeyNode("nvme1.disk0");
  // Trace position before the changes, so EnableChanges sees only this test's two.
  const std::uint64_t from = Machine().GetTrace().Position();
  // Flags of 0 mean the change needs no reboot and is applied at once.
  EXPECT_EQ(ChangeState(controller, DICS_DISABLE), 0u);
  ULONG status = 0;
  ULONG problem = 0;
  ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, controller, 0),
            static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_NE(status & DN_HAS_PROBLEM, 0u);
  EXPECT_EQ(problem, static_cast<ULONG>(CM_PROB_DISABLED));
  // Only nvme0's disk is left, and nvme1's disk is gone as a node, not just hidden.
  EXPECT_EQ(PresentDisks(), (std::vector<DWORD>{KeyNode("nvme0.disk0")}));
  DEVINST child = 0;
  EXPECT_EQ(CM_Get_Child(&child, controller, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
  EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, disk, 0),
            static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));

  EXPECT_EQ(ChangeState(controller, DICS_ENABLE), 0u);
  ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, controller, 0),
            static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(status & DN_HAS_PROBLEM, 0u);
  EXPECT_EQ(problem, 0u);
  EXPECT_EQ(PresentDisks().size(), 2u);
  EXPECT_EQ(CM_Get_Child(&child, controller, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  // After enabling, the disk returns under the same devinst, unlike a restarted disk, which comes
  // back as a new instance.
  EXPECT_EQ(child, disk);
  // Each change is in the trace under the device it changed.
  const std::string node = "nvme1 " + platform::ToUtf8(Tree().Find(controller)->instanceId);
  EXPECT_EQ(EnableChanges(from), (std::vector<std::string>{node + " disabled", node + " enabled"}));
}

TEST_F(ClassInstallerTest, ChangeThatNeedsARebootReportsItAndWaits) {
  const DWORD controller = KeyNode("nvme1");
  // With DI_NEEDREBOOT the change is reported in the flags but left undone, so the controller
  // stays enabled and no trace record appears.
  sim::SetPropertyChangeFlags(Machine(), controller, DI_NEEDREBOOT);
  const std::uint64_t from = Machine().GetTrace().Position();
  EXPECT_EQ(ChangeState(controller, DICS_DISABLE), static_cast<DWORD>(DI_NEEDREBOOT));
  EXPECT_FALSE(Tree().Find(controller)->disabled);
  EXPECT_TRUE(EnableChanges(from).empty());  // nothing changed yet
}

// Windows cannot run without the disk of its system volume: neither that
// disk nor its controller can be disabled, and both stay.
TEST_F(ClassInstallerTest, TheSystemDiskAndItsControllerCannotBeDisabled) {
  const sim::DiskInfo* system = nullptr;
  for (const sim::DiskInfo& disk : Machine().GetTopology().disks) {
    // The loop keeps the last disk flagged as the system disk.
    if (disk.system) system = &disk;
  }
  ASSERT_NE(system, nullptr);
  // First the system disk, then its parent, the controller.
  for (const DWORD devInst : {system->devInst, Tree().Find(system->devInst)->parent}) {
    SCOPED_TRACE(devInst);
    DWORD flags = 0;
    DWORD error = 0;
    const std::uint64_t from = Machine().GetTrace().Position();
    EXPECT_FALSE(TryChangeState(devInst, DICS_DISABLE, &flags, &error));
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_DISABLEABLE));
    EXPECT_FALSE(Tree().Find(devInst)->disabled);
    EXPECT_TRUE(EnableChanges(from).empty());
    const std::vector<DWORD> disks = PresentDisks();
    EXPECT_NE(std::find(disks.begin(), disks.end(), system->devInst), disks.end());
  }
}

TEST_F(ClassInstallerTest, InstallParameterErrors) {
  HDEVINFO set = SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
  SP_DEVINFO_DATA data{};
  ASSERT_TRUE(FindMember(set, Widget(), data));
  SetLastError(0xDEADBEEF);
  // No class-install parameters are set on this set yet.
  EXPECT_FALSE(SetupDiCallClassInstaller(DIF_PROPERTYCHANGE, set, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_CLASSINSTALL_PARAMS));
  SP_PROPCHANGE_PARAMS params{};
  params.ClassInstallHeader.cbSize = sizeof(SP_PROPCHANGE_PARAMS);  // must be the header's size
  params.ClassInstallHeader.InstallFunction = DIF_PROPERTYCHANGE;
  params.StateChange = DICS_DISABLE;
  params.Scope = DICS_FLAG_GLOBAL;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(
      SetupDiSetClassInstallParamsW(set, &data, &params.ClassInstallHeader, sizeof(params)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  SP_DEVINSTALL_PARAMS_W install{};
  // 8 is not the structure's size, so the buffer is refused.
  install.cbSize = 8;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(SetupDiGetDeviceInstallParamsW(set, &data, &install));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  SetupDiDestroyDeviceInfoList(set);
}

// A drive that reboots leaves and comes back as a new device instance once
// the tree is re-enumerated after its return time.
TEST_F(ClassInstallerTest, RestartedDiskComesBackAsNewInstanceAfterReenumeration) {
  const DWORD disk = KeyNode("nvme1.disk0");
  const DWORD controller = KeyNode("nvme1");
  std::wstring oldId = Tree().Find(disk)->instanceId;
  // A return time of 0 makes the disk due both to leave and to come back right away.
  sim::ScheduleDeviceRestart(Machine(), disk, 0, 0);

  DEVINST found = 0;
  EXPECT_EQ(CM_Get_Child(&found, controller, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE))
      << "gone as soon as it is due";
  EXPECT_EQ(CM_Locate_DevNodeW(&found, oldId.data(), 0),
            static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));

  DEVINST root = 0;
  ASSERT_EQ(CM_Locate_DevNode_ExW(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL, nullptr),
            static_cast<CONFIGRET>(CR_SUCCESS));
  // Re-enumerating from the root brings in the arrival that is due.
  ASSERT_EQ(CM_Reenumerate_DevNode_Ex(root, 0, nullptr), static_cast<CONFIGRET>(CR_SUCCESS));
  ASSERT_EQ(CM_Get_Child(&found, controller, 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_NE(found, disk);
  const sim::DevNode* fresh = Tree().Find(found);
  EXPECT_NE(fresh->instanceId, oldId);
  // The new instance ID differs only after its last backslash, and the device key stays the same,
  // so KeyNode still finds the disk.
  EXPECT_EQ(fresh->instanceId.substr(0, oldId.rfind(L'\\')), oldId.substr(0, oldId.rfind(L'\\')));
  EXPECT_EQ(fresh->deviceKey, "nvme1.disk0");
  // The returned disk is listed after nvme0's disk.
  EXPECT_EQ(PresentDisks(), (std::vector<DWORD>{KeyNode("nvme0.disk0"), found}));
}

TEST_F(ClassInstallerTest, ArrivalWaitsForItsTimeAndAReenumeration) {
  const DWORD disk = KeyNode("nvme1.disk0");
  sim::ScheduleDeviceRestart(Machine(), disk, 0, 3'600'000);  // back in an hour
  // Even after a re-enumeration the disk is not due for an hour, so it stays away.
  ASSERT_EQ(CM_Reenumerate_DevNode(Tree().Root(), 0), static_cast<CONFIGRET>(CR_SUCCESS));
  EXPECT_EQ(PresentDisks(), (std::vector<DWORD>{KeyNode("nvme0.disk0")}));
}

// A device enabled again enumerates what hangs below it: an arrival that
// is due comes in without a re-enumeration, one that is not stays away.
TEST_F(ClassInstallerTest, EnablingADeviceBringsTheArrivalsDueBelowIt) {
  const DWORD controller = KeyNode("nvme1");
  for (const ULONGLONG returnAfterMs : {ULONGLONG{0}, ULONGLONG{3'600'000}}) {
    SCOPED_TRACE(returnAfterMs);
    // Looked up by key on each pass, because after the first pass the disk is back under a new
    // devinst.
    const DWORD disk = Tree().PresentByKey("nvme1.disk0")->devInst;
    sim::ScheduleDeviceRestart(Machine(), disk, 0, returnAfterMs);
    DEVINST found = 0;
    // In both passes the disk leaves at once.
    ASSERT_EQ(CM_Get_Child(&found, controller, 0), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    // Disable, then enable the controller, with no re-enumeration call.
    EXPECT_EQ(ChangeState(controller, DICS_DISABLE), 0u);
    EXPECT_EQ(ChangeState(controller, DICS_ENABLE), 0u);
    // With a return time of 0 the arrival is due, so enabling brings the disk back; with an hour
    // to go, it stays gone.
    const bool due = returnAfterMs == 0;
    EXPECT_EQ(CM_Get_Child(&found, controller, 0),
              static_cast<CONFIGRET>(due ? CR_SUCCESS : CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(PresentDisks().size(), due ? 2u : 1u);
  }
}

}  // namespace
