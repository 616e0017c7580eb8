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

// Copies the list into a vector so that EXPECT_EQ compares the whole order at once and prints both
// sides on a mismatch.
std::vector<DEVINST> Entries(const DevInstList& list) {
  std::vector<DEVINST> entries;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) entries.push_back(list[i]);
  return entries;
}

// Resolves machine keys to device nodes in the given order, e.g. {"nvme0", "nvme1"} becomes two
// DEVINSTs for comparison with Entries.
std::vector<DEVINST> Nodes(std::initializer_list<const char*> keys) {
  std::vector<DEVINST> nodes;
  for (const char* key : keys) nodes.push_back(Node(key));
  return nodes;
}

// The scan appends to the list without clearing it: the two entries seeded here stay in front, and
// the return value counts only the three nodes added, not the five the list then holds. With the
// flag TRUE, nvme0 is left out and one bypass line is logged. nvme_empty is absent from both runs.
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
  // With the flag FALSE, nvme0 is taken too, so a fresh list gets four entries in device order.
  EXPECT_EQ(DeviceOperation::ScanNvmeCongtoller(all, FALSE), 4);
  EXPECT_EQ(Entries(all), Nodes({"nvme0", "nvme1", "nvme_4c21", "nvme_data"}));
}

TEST(ControllerScan, StopsAtTheCapacity) {
  DevInstList list;
  // The third argument caps the scan: with 2 it stops after nvme0 and nvme1 and reports 2, even
  // though nvme_4c21 and nvme_data would also match.
  EXPECT_EQ(DeviceOperation::ScanNvmeCongtoller(list, FALSE, 2), 2);
  EXPECT_EQ(Entries(list), Nodes({"nvme0", "nvme1"}));
}

TEST(ControllerScan, MakerScanTakesOnlyTheMakersControllers) {
  DevInstList list;
  // Of the four controllers, the maker scan keeps only nvme1 and nvme_4c21, and
  // FindQxNvmeController yields the first of those.
  EXPECT_EQ(DeviceOperation::ScanQxNvmeCongtoller(list, TRUE), 2);
  EXPECT_EQ(Entries(list), Nodes({"nvme1", "nvme_4c21"}));
  DEVINST first = 0;
  ASSERT_TRUE(DeviceOperation::FindQxNvmeController(first));
  EXPECT_EQ(first, Node("nvme1"));
}

// The plain scan must send no I/O at all. With the system-drive test on, every I/O record must be
// the same device-number ioctl.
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
    // Non-I/O trace records such as opens or log entries are skipped, and only "io" records are
    // checked.
    if (record.value("type", "") != "io") continue;
    EXPECT_EQ(record.value("op", ""), "ioctl") << record.dump();
    EXPECT_EQ(record.value("code", ""), "0x002D1080")
        << record.dump();  // IOCTL_STORAGE_GET_DEVICE_NUMBER
  }
}

// Only the two disks of rst0 are taken, in device order.
TEST(IrstScan, TakesDisksUnderAnIntelRstParentOnly) {
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanNvmeIrstDisk(list, TRUE), 2);
  EXPECT_EQ(Entries(list), Nodes({"rst0.disk0", "rst0.disk1"}));
}

struct RuleCase {
  int port;
  bool anyBridge;  // taken with anyBridge set
  bool makerOnly;  // taken with anyBridge clear
  // Printed with the port on a failed expectation, so a mismatch names the rule that was meant to
  // decide.
  const char* why;
};

// Every USB disk of the machine and how the scan takes it (see
// machine_setup.cpp for the disks of ports 6 to 15): the first rule that
// matches decides, and no later rule is tried.
const RuleCase kRules[] = {
    {1, true, true, "the maker's name, and its bridge answers (rule 1)"},
    {2, true, false, "\"ASM\" in the disk ID (rule 2) before VID_174C&PID_2362 (rule 7)"},
    {3, true, false, "VID_152D&PID_0583 (rule 6)"},
    {4, false, false, "the maker's name, no bridge answers: \"NVME\" (rule 2) is not tried"},
    {5, false, false, "no rule"},
    {6, true, false, "\"NVME\" in the disk ID (rule 2)"},
    {7, true, false, "\"JM\" in the disk ID (rule 3)"},
    {8, true, false, "\"VORNA\" and PID_0583 (rule 4)"},
    {9, true, false, "VID_0E7B&PID_0562 (rule 5)"},
    {10, true, false, "VID_152D&PID_0580 (rule 6)"},
    {11, true, false, "VID_174C&PID_1F00 (rule 7)"},
    {12, false, false, "VID_174C without a listed PID"},
    {13, false, false, "\"VORNA\" without PID_0583"},
    {14, false, false, "TK520, no bridge answers (rule 1)"},
    {15, false, false, "QB2000, no bridge answers (rule 1)"},
};

// Builds a disk key from a port number, e.g. 3 gives "usb0.port3.disk".
std::string UsbDisk(int port) { return "usb0.port" + std::to_string(port) + ".disk"; }

// Linear search by node value; the list's order does not matter here.
bool Has(const DevInstList& list, DEVINST device) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (list[i] == device) return true;
  }
  return false;
}

// One scan per mode, run once, then each table row is checked against both lists.
TEST(UsbScan, EveryNameRuleInOrder) {
  DevInstList any;
  DevInstList maker;
  (void)DeviceOperation::ScanNvmeUsbDisk(any, TRUE);
  (void)DeviceOperation::ScanNvmeUsbDisk(maker, FALSE);
  int anyCount = 0;
  for (const RuleCase& rule : kRules) {
    const DEVINST disk = Node(UsbDisk(rule.port));
    // A row whose key resolves to no node stops the test here, before two misleading membership
    // checks.
    ASSERT_NE(disk, 0u) << rule.port;
    EXPECT_EQ(Has(any, disk), rule.anyBridge) << "port " << rule.port << ": " << rule.why;
    EXPECT_EQ(Has(maker, disk), rule.makerOnly) << "port " << rule.port << ": " << rule.why;
    // Nine rows have anyBridge set. Matching the list size to that count proves that no disk
    // outside the table was taken.
    anyCount += rule.anyBridge ? 1 : 0;
  }
  // Only USB disks, in the device manager's order.
  EXPECT_EQ(any.GetSize(), anyCount);
  // Only the port 1 row has makerOnly set.
  EXPECT_EQ(maker.GetSize(), 1);
}

// Port 3 is taken by the any-bridge scan through its VID and PID (rule 6), but IsQxUsbNvmeDisk
// still rejects it.
TEST(UsbScan, OnlyTheMakersBridgeWithoutAnyBridge) {
  DevInstList list;
  EXPECT_EQ(DeviceOperation::ScanNvmeUsbDisk(list, FALSE), 1);
  EXPECT_EQ(Entries(list), Nodes({"usb0.port1.disk"}));
  EXPECT_TRUE(DeviceOperation::IsQxUsbNvmeDisk(Node("usb0.port1.disk")));
  EXPECT_FALSE(DeviceOperation::IsQxUsbNvmeDisk(Node("usb0.port3.disk")));
}

// The look-ups report "not found" as the list's size: 22 for disks and 3 for volumes. An empty
// list makes GetNvmeDisk return 0, which is that size. nvme_empty has no disk, so neither its disk
// nor a volume is found.
TEST(Lookups, NvmeDiskParentVolumeOfDisk) {
  DevInstList disks;
  const int count = DeviceOperation::EnumDisks(disks);
  ASSERT_EQ(count, 22);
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
  // The volume found for nvme_4c21.disk0 maps back to disk number 2.
  EXPECT_EQ(DeviceOperation::GetDiskNum(volumes[volume], &GUID_DEVINTERFACE_VOLUME), 2);
  EXPECT_EQ(DeviceOperation::FindVolumeOfDisk(volumes, Node("nvme_empty")), 3);
}

// IsNvmeDevice holds for an NVMe controller even without a disk. It fails for an AHCI controller
// and for a disk node under an NVMe controller.
TEST(Lookups, NvmeClassTest) {
  EXPECT_TRUE(DeviceOperation::IsNvmeDevice(Node("nvme_empty")));
  EXPECT_FALSE(DeviceOperation::IsNvmeDevice(Node("ahci0")));
  EXPECT_FALSE(DeviceOperation::IsNvmeDevice(Node("nvme1.disk0")));
}

}  // namespace
