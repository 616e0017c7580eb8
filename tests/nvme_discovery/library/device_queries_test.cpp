// DeviceOperation's device-manager queries against the discovery machine.
#include <gtest/gtest.h>

#include <winioctl.h>

#include <vector>

#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"
#include "discovery_machine.h"
#include "sim/device_tree.h"
#include "sim/machine.h"
#include "sim/pnp.h"
#include "sim/topology.h"

using discovery_test::Node;

namespace {

std::wstring Text(const CString& text) { return text.GetString(); }

TEST(DeviceQueries, InstanceIdOfTheMakerController) {
  CString id(L"stale");
  DeviceOperation::GetDeviceInstanceId(Node("nvme1"), id);
  EXPECT_EQ(Text(id).rfind(L"PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01\\", 0), 0u) << Text(id);
  DeviceOperation::GetDeviceInstanceId(0xFFFFFF, id);
  EXPECT_TRUE(id.IsEmpty());
}

TEST(DeviceQueries, MultiStringJoinsWithTabsAndEndsInTwoTabs) {
  CString ids;
  ASSERT_TRUE(DeviceOperation::GetDevPropertyStr(Node("nvme1"), SPDRP_COMPATIBLEIDS, ids));
  const std::wstring text = Text(ids);
  EXPECT_EQ(text.rfind(L"PCI\\VEN_1FAB&DEV_4C22&REV_01\tPCI\\VEN_1FAB&DEV_4C22\t", 0), 0u) << text;
  EXPECT_NE(text.find(L"\tPCI\\CC_0108\t"), std::wstring::npos);
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text.substr(text.size() - 3), L"8\t\t");  // "...PCI\CC_0108", TAB, TAB
}

TEST(DeviceQueries, StringPropertyTypes) {
  CString text(L"stale");
  ASSERT_TRUE(DeviceOperation::GetDevPropertyStr(Node("nvme1"), SPDRP_DEVICEDESC, text));
  EXPECT_EQ(Text(text), L"Standard NVM Express Controller");
  // A DWORD property reads as true with an empty text.
  EXPECT_TRUE(DeviceOperation::GetDevPropertyStr(Node("nvme1"), SPDRP_BUSNUMBER, text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(DeviceOperation::GetDevPropertyStr(0xFFFFFF, SPDRP_DEVICEDESC, text));
}

TEST(DeviceQueries, FirstInterfacePathOfTheDisk) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(1);
  ASSERT_NE(disk, nullptr);
  CString path;
  ASSERT_TRUE(
      DeviceOperation::GetDevPathForCreatefile(Node(disk->key), &GUID_DEVINTERFACE_DISK, path));
  EXPECT_EQ(Text(path), disk->interfacePath);
  EXPECT_FALSE(
      DeviceOperation::GetDevPathForCreatefile(Node(disk->key), &GUID_DEVINTERFACE_VOLUME, path));
  EXPECT_TRUE(path.IsEmpty());
}

TEST(DeviceQueries, BusDeviceFunctionFromTheAddress) {
  int bus = 0, device = 0, function = 0;
  ASSERT_TRUE(DeviceOperation::GetBDFNumByDevInst(Node("nvme_4c21"), bus, device, function));
  EXPECT_EQ(bus, 3);
  EXPECT_EQ(device, 0);
  EXPECT_EQ(function, 0);
  ASSERT_TRUE(DeviceOperation::GetBDFNumByDevInst(Node("usb0"), bus, device, function));
  EXPECT_EQ(device, 20);
  // A device without the properties leaves all three at -1.
  EXPECT_FALSE(DeviceOperation::GetBDFNumByDevInst(0xFFFFFF, bus, device, function));
  EXPECT_EQ(bus, -1);
  EXPECT_EQ(device, -1);
  EXPECT_EQ(function, -1);
}

TEST(DeviceQueries, SiblingsAreAllChildrenOfTheParent) {
  // The chipset's controllers share bus 0 under the root complex.
  DevInstList list;
  list.Add(42);
  ASSERT_TRUE(DeviceOperation::GetSiblingDevices(Node("ahci0"), list));
  ASSERT_GE(list.GetSize(), 4);
  EXPECT_EQ(list[0], 42u);
  bool hasSelf = false;
  bool hasUsbHost = false;
  for (INT_PTR i = 1; i < list.GetSize(); ++i) {
    hasSelf |= list[i] == Node("ahci0");
    hasUsbHost |= list[i] == Node("usb0");
  }
  EXPECT_TRUE(hasSelf);
  EXPECT_TRUE(hasUsbHost);

  // An NVMe controller is alone behind its root port.
  DevInstList alone;
  ASSERT_TRUE(DeviceOperation::GetSiblingDevices(Node("nvme1"), alone));
  ASSERT_EQ(alone.GetSize(), 1);
  EXPECT_EQ(alone[0], Node("nvme1"));
}

TEST(DeviceQueries, RelationTextMarksTheDevice) {
  CString text;
  DeviceOperation::GetDevRelationInDeviceManagement(Node("nvme1"), text);
  const std::wstring relation = Text(text);
  EXPECT_EQ(relation.rfind(L"\r\n", 0), 0u);
  EXPECT_NE(relation.find(L"\t*Standard NVM Express Controller"), std::wstring::npos) << relation;
}

// The whole relation text of a device among siblings, built from the
// machine's own tree: the ancestors from depth 1 down to the parent, each
// indented by its depth, then the parent's children in reverse order one
// level deeper, the device marked; what the text held before stays at its
// end.
TEST(DeviceQueries, RelationTextListsAncestorsThenSiblingsInReverse) {
  const sim::DeviceTree& tree = sim::Machine::Current().Devices();
  const auto description = [&](DWORD devInst) {
    const auto& properties = tree.Find(devInst)->properties;
    const auto found = properties.find(SPDRP_DEVICEDESC);
    return found == properties.end() ? std::wstring() : found->second.strings.at(0);
  };
  const DWORD device = Node("ahci0");
  std::vector<DWORD> ancestors;  // the parent first, the root last
  for (DWORD at = tree.Find(device)->parent; at != 0; at = tree.Find(at)->parent)
    ancestors.push_back(at);
  const size_t depth = ancestors.size();
  ASSERT_GE(depth, 2u);
  std::wstring expected;
  for (size_t level = 1; level < depth; ++level)
    expected += L"\r\n" + std::wstring(level, L'\t') + description(ancestors[depth - 1 - level]);
  const std::vector<DWORD>& children = tree.Find(ancestors.front())->children;
  ASSERT_GE(children.size(), 2u);
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    if (!tree.Find(*child)->present) continue;
    expected += L"\r\n" + std::wstring(depth - 1, L'\t') + (*child == device ? L"\t*" : L"\t ") +
                description(*child);
  }

  CString text(L" (held before)");
  DeviceOperation::GetDevRelationInDeviceManagement(device, text);
  EXPECT_EQ(Text(text), expected + L" (held before)");
}

TEST(DeviceQueries, DriverVersionAndDate) {
  CString version, date;
  ASSERT_TRUE(DeviceOperation::GetDeviceDriverVerAndDate(Node("nvme1"), version, date));
  EXPECT_EQ(Text(version), L"10.0.19041.1889");
  EXPECT_EQ(Text(date), L"2006/6/21");
}

TEST(DeviceQueries, OpenDeviceLogsThePathItOpens) {
  CString path;
  ASSERT_TRUE(
      DeviceOperation::GetDevPathForCreatefile(Node("nvme1.disk0"), &GUID_DEVINTERFACE_DISK, path));
  const std::wstring wide = Text(path);
  discovery_test::ClearLog();
  const HANDLE disk = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, Node("nvme1.disk0"));
  ASSERT_NE(disk, INVALID_HANDLE_VALUE);
  CloseHandle(disk);
  EXPECT_EQ(discovery_test::CountLines("DeviceOperation::OpenDevice -> Device path: " +
                                       std::string(wide.begin(), wide.end()) + "\n"),
            1);
}

// A device without a driver of its description leaves no old texts behind.
TEST(DeviceQueries, DriverVersionAndDateFailEmptyTheTexts) {
  CString version(L"1.2.3.4"), date(L"2001/1/1");
  EXPECT_FALSE(DeviceOperation::GetDeviceDriverVerAndDate(Node("usb0.port1.disk"), version, date));
  EXPECT_TRUE(version.IsEmpty());
  EXPECT_TRUE(date.IsEmpty());
}

class WithoutAnId : public ::testing::TestWithParam<DEVINST> {};

// A device whose instance ID cannot be read (DEVINST 0, or one that does not
// exist) has no path and opens nothing; it is not the system disk and not
// the maker's bridge, and nothing is sent anywhere.
TEST_P(WithoutAnId, OpensNothing) {
  const DEVINST device = GetParam();
  discovery_test::MarkTrace();
  CString path(L"stale");
  EXPECT_FALSE(DeviceOperation::GetDevPathForCreatefile(device, &GUID_DEVINTERFACE_DISK, path));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_EQ(DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, device), INVALID_HANDLE_VALUE);
  EXPECT_EQ(DeviceOperation::GetDiskNum(device, &GUID_DEVINTERFACE_DISK), -1);
  EXPECT_EQ(DiskOperation::GetDiskNum(device), -1);
  EXPECT_FALSE(DeviceOperation::IsQxUsbNvmeDisk(device));
  CString version(L"1.2.3.4"), date(L"2001/1/1");
  EXPECT_FALSE(DeviceOperation::GetDeviceDriverVerAndDate(device, version, date));
  EXPECT_TRUE(version.IsEmpty() && date.IsEmpty());
  EXPECT_TRUE(discovery_test::TraceSinceMark().empty());

  // The system disk test reads the system disk's number only.
  discovery_test::MarkTrace();
  EXPECT_FALSE(DiskOperation::IsSystemDisk(device));
  for (const nlohmann::json& record : discovery_test::TraceSinceMark())
    EXPECT_EQ(record.value("device", ""), "volume C:") << record.dump();
}

INSTANTIATE_TEST_SUITE_P(Devices, WithoutAnId, ::testing::Values(DEVINST{0}, DEVINST{0xFFFFFF}),
                         [](const auto& param) { return param.param == 0 ? "Zero" : "Gone"; });

TEST(DeviceQueries, PcieBaseFromMcfg) {
  discovery_test::ClearLog();
  UINT64 base = ~0ULL;
  ASSERT_TRUE(DeviceOperation::GetPcieBar(base));
  EXPECT_EQ(base, 0xE0000000ULL);
  EXPECT_EQ(discovery_test::CountLines("DeviceOperation::GetPcieBar -> pciebar: 0xe0000000\n"), 1);
}

// A device that left comes back as a new device instance only when the
// tree is enumerated again from its root.
TEST(DeviceQueries, RescanBringsBackADeviceThatLeft) {
  sim::Machine& machine = sim::Machine::Current();
  const DEVINST before = Node("nvme_empty");
  ASSERT_NE(before, 0u);
  sim::ScheduleDeviceRestart(machine, before, 0, 0);
  CString id;
  DeviceOperation::GetDeviceInstanceId(before, id);  // the removal is applied on the way
  EXPECT_EQ(Node("nvme_empty"), 0u);
  ASSERT_TRUE(DeviceOperation::RescanDevices());
  const DEVINST after = Node("nvme_empty");
  EXPECT_NE(after, 0u);
  EXPECT_NE(after, before);
  EXPECT_TRUE(DeviceOperation::IsNvmeDevice(after));
}

}  // namespace
