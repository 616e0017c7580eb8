// The drive scans, enumerations and list look-ups against the discovery
// machine, and the requests a scan sends.
#include <gtest/gtest.h>

#include <winioctl.h>

#include <set>

#include "discovery/DeviceOperation.h"
#include "discovery_machine.h"

using discovery_test::CountLines;
using discovery_test::Node;

namespace {

std::vector<DEVINST> Entries(const DevInstList& list) {
  std::vector<DEVINST> entries;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) entries.push_back(list[i]);
  return entries;
}

std::vector<DEVINST> Nodes(std::initializer_list<const char*> keys) {
  std::vector<DEVINST> nodes;
  for (const char* key : keys) nodes.push_back(Node(key));
  return nodes;
}

TEST(ControllerScan, BypassesTheSystemDiskAndSkipsControllersWithoutDisk) {
  discovery_test::ClearLog();
  DevInstList list;
  list.Add(1);
  list.Add(2);
  EXPECT_EQ(DeviceOperation::ScanNvmeCongtoller(list, TRUE), 3);
  std::vector<DEVINST> expected = {1, 2};
  for (DEVINST node : Nodes({"nvme1", "nvme_4c21", "nvme_data"})) expected.push_back(node);
  EXPECT_EQ(Entries(list), expected);
  EXPECT_EQ(CountLines("DeviceOperation::ScanNvmeCongtoller -> Bypass the system drive\n"), 1);

  DevInstList all;
  EXPECT_EQ(DeviceOperation::ScanNvmeCongtoller(all, FALSE), 4);
  EXPECT_EQ(Entries(all), Nodes({"nvme0", "nvme1", "nvme_4c21", "nvme_data"}));
}

TEST(ControllerScan, StopsAtTheCapacity) {
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanNvmeCongtoller(list, FALSE, 2), 2);
  EXPECT_EQ(Entries(list), Nodes({"nvme0", "nvme1"}));
}

TEST(ControllerScan, MakerScanTakesOnlyTheMakersControllers) {
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanQxNvmeCongtoller(list, TRUE), 2);
  EXPECT_EQ(Entries(list), Nodes({"nvme1", "nvme_4c21"}));
  DEVINST first = 0;
  ASSERT_TRUE(DeviceOperation::FindQxNvmeController(first));
  EXPECT_EQ(first, Node("nvme1"));
}

TEST(ControllerScan, TraceShowsOnlyTheSystemDiskTest) {
  DevInstList list;
  discovery_test::MarkTrace();
  (void)DeviceOperation::ScanNvmeCongtoller(list, FALSE);
  EXPECT_TRUE(discovery_test::TraceSinceMark().empty());

  discovery_test::MarkTrace();
  (void)DeviceOperation::ScanNvmeCongtoller(list, TRUE);
  const auto records = discovery_test::TraceSinceMark();
  ASSERT_FALSE(records.empty());
  for (const auto& record : records) {
    if (record.value("type", "") != "io") continue;
    EXPECT_EQ(record.value("op", ""), "ioctl") << record.dump();
    EXPECT_EQ(record.value("code", ""), "0x002D1080")
        << record.dump();  // IOCTL_STORAGE_GET_DEVICE_NUMBER
  }
}

TEST(IrstScan, TakesDisksUnderAnIntelRstParentOnly) {
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanNvmeIrstDisk(list, TRUE), 2);
  EXPECT_EQ(Entries(list), Nodes({"rst0.disk0", "rst0.disk1"}));
}

TEST(UsbScan, NameRulesWithAnyBridge) {
  discovery_test::ClearLog();
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanNvmeUsbDisk(list, TRUE), 3);
  // Port 4 carries the maker's name but its bridge does not answer: skipped
  // although "NVME" (a later rule) is in its ID.
  EXPECT_EQ(Entries(list), Nodes({"usb0.port1.disk", "usb0.port2.disk", "usb0.port3.disk"}));
}

TEST(UsbScan, OnlyTheMakersBridgeWithoutAnyBridge) {
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanNvmeUsbDisk(list, FALSE), 1);
  EXPECT_EQ(Entries(list), Nodes({"usb0.port1.disk"}));
  EXPECT_TRUE(DeviceOperation::IsQxUsbNvmeDisk(Node("usb0.port1.disk")));
  EXPECT_FALSE(DeviceOperation::IsQxUsbNvmeDisk(Node("usb0.port3.disk")));
}

TEST(Lookups, NvmeDiskParentVolumeOfDisk) {
  DevInstList disks;
  const int count = DeviceOperation::EnumDisks(disks);
  ASSERT_EQ(count, 12);
  const int index = DeviceOperation::GetNvmeDisk(disks);
  ASSERT_LT(index, count);
  EXPECT_EQ(disks[index], Node("nvme_4c21.disk0"));
  EXPECT_EQ(DeviceOperation::GetNvmeDisk(DevInstList()), 0);

  const int byParent = DeviceOperation::FindByParent(disks, Node("nvme1"));
  ASSERT_LT(byParent, count);
  EXPECT_EQ(disks[byParent], Node("nvme1.disk0"));
  EXPECT_EQ(DeviceOperation::FindByParent(disks, Node("nvme_empty")), count);

  DevInstList volumes;
  ASSERT_EQ(DeviceOperation::EnumVolumes(volumes), 3);
  const int volume = DeviceOperation::FindVolumeOfDisk(volumes, Node("nvme_4c21.disk0"));
  ASSERT_LT(volume, 3);
  EXPECT_EQ(DeviceOperation::GetDiskNum(volumes[volume], &GUID_DEVINTERFACE_VOLUME), 2);
  EXPECT_EQ(DeviceOperation::FindVolumeOfDisk(volumes, Node("nvme_empty")), 3);
}

TEST(Lookups, NvmeClassTest) {
  EXPECT_TRUE(DeviceOperation::IsNvmeDevice(Node("nvme_empty")));
  EXPECT_FALSE(DeviceOperation::IsNvmeDevice(Node("ahci0")));
  EXPECT_FALSE(DeviceOperation::IsNvmeDevice(Node("nvme1.disk0")));
}

}  // namespace
