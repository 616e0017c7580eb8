/*
 * Checks the device tree that a simulated machine builds from its description. Each fixture test
 * gets a fresh TempMachine: nodes are numbered handles (devInst) found through the tree, and the
 * machine's Topology links each controller, disk and volume to its node. Tests that need a
 * different layout edit the description in the machine's folder with EditDescription, then open a
 * second Machine on that folder, because the fixture's own machine keeps the tree it already
 * built. The tree carries a version that every change moves, and the last tests check when it
 * moves.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "test_machine.h"

namespace {

using test_support::TempMachine;

// The codes under which a node keeps each property in `properties`. They are SetupAPI's SPDRP
// numbers, so the tree can answer device-registry reads by the same code.
constexpr DWORD kDeviceDesc = 0x00, kHardwareId = 0x01, kCompatibleIds = 0x02, kService = 0x04,
                kClass = 0x07, kClassGuid = 0x08, kLocationInformation = 0x0D, kBusNumber = 0x15,
                kEnumeratorName = 0x16, kAddress = 0x1C;

// Returns a copy of the property's string list, or an empty list when the node lacks the property.
// A missing property then fails the comparison instead of throwing, as `properties.at` would.
std::vector<std::wstring> Strings(const sim::DevNode& node, DWORD code) {
  auto it = node.properties.find(code);
  return it == node.properties.end() ? std::vector<std::wstring>{} : it->second.strings;
}

// Node dereferences Find directly, so its caller must pass a devInst the tree holds. SetUp stops
// the test, printing the machine's error, when the machine could not be built.
class DefaultTree : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_.machine) << m_.error; }
  sim::DeviceTree& Tree() { return m_.machine->Devices(); }
  const sim::Topology& Topology() { return m_.machine->GetTopology(); }
  const sim::DevNode& Node(DWORD devInst) { return *Tree().Find(devInst); }
  TempMachine m_;
};

// Expects each root port to be followed by its controller and that controller's disk before the
// next port comes, which is the order of a depth-first walk.
TEST_F(DefaultTree, PresentOrderIsDepthFirstAsTheDeviceManagerEnumerates) {
  std::vector<std::wstring> prefixes;
  for (DWORD devInst : Tree().PresentInOrder()) {
    const std::wstring& id = Node(devInst).instanceId;
    // Keeps the ID up to its second backslash, dropping the instance part, which varies. For
    // example, "PCI\VEN_..\4&..&0&0200" becomes "PCI\VEN_..", and "HTREE\ROOT\0" becomes
    // "HTREE\ROOT".
    prefixes.push_back(id.substr(0, id.find(L'\\', id.find(L'\\') + 1)));
  }
  const std::vector<std::wstring> expected = {
      L"HTREE\\ROOT",
      L"ACPI\\PNP0A08",
      L"PCI\\VEN_8086&DEV_A338&SUBSYS_72708086&REV_F0",  // root port of bus 1
      L"PCI\\VEN_144D&DEV_A808&SUBSYS_A801144D&REV_00",
      L"SCSI\\Disk&Ven_NVMe&Prod_SAMSUNG_MZVLB1T0",
      L"PCI\\VEN_8086&DEV_A339&SUBSYS_72708086&REV_F0",  // root port of bus 2
      L"PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01",
      L"SCSI\\Disk&Ven_NVMe&Prod_QRX_QC1200_512GB",
      L"ROOT\\volmgr",
      L"STORAGE\\Volume",
      L"STORAGE\\Volume",
  };
  EXPECT_EQ(prefixes, expected);
}

TEST_F(DefaultTree, PciControllerCarriesWindowsIdsAndProperties) {
  const sim::ControllerInfo& c = *Topology().FindController("nvme1");
  const sim::DevNode& node = Node(c.devInst);
  EXPECT_TRUE(node.instanceId.starts_with(L"PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01\\4&"));
  EXPECT_TRUE(node.instanceId.ends_with(L"&0&0200"));  // bus 2, device 0, function 0
  EXPECT_EQ(Strings(node, kHardwareId),
            (std::vector<std::wstring>{L"PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01",
                                       L"PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB",
                                       L"PCI\\VEN_1FAB&DEV_4C22&CC_010802",
                                       L"PCI\\VEN_1FAB&DEV_4C22&CC_0108"}));
  EXPECT_EQ(Strings(node, kCompatibleIds),
            (std::vector<std::wstring>{L"PCI\\VEN_1FAB&DEV_4C22&REV_01", L"PCI\\VEN_1FAB&DEV_4C22",
                                       L"PCI\\VEN_1FAB&CC_010802", L"PCI\\VEN_1FAB&CC_0108",
                                       L"PCI\\VEN_1FAB", L"PCI\\CC_010802&DT_0", L"PCI\\CC_010802",
                                       L"PCI\\CC_0108&DT_0", L"PCI\\CC_0108"}));
  EXPECT_EQ(Strings(node, kService), std::vector<std::wstring>{L"stornvme"});
  EXPECT_EQ(Strings(node, kClass), std::vector<std::wstring>{L"SCSIAdapter"});
  EXPECT_EQ(Strings(node, kClassGuid),
            std::vector<std::wstring>{L"{4D36E97B-E325-11CE-BFC1-08002BE10318}"});
  EXPECT_EQ(Strings(node, kLocationInformation),
            std::vector<std::wstring>{L"PCI bus 2, device 0, function 0"});
  EXPECT_EQ(Strings(node, kEnumeratorName), std::vector<std::wstring>{L"PCI"});
  // Type 4 is REG_DWORD: the bus number is stored as a number, not as a string.
  EXPECT_EQ(node.properties.at(kBusNumber).type, 4u);
  EXPECT_EQ(node.properties.at(kBusNumber).dword, 2u);
  EXPECT_EQ(node.properties.at(kAddress).dword, 0u);
  ASSERT_EQ(node.compatibleDrivers.size(), 1u);
  // The driver version packs four 16-bit fields, from high to low. Version 10.0.19041.1889 gives
  // (10<<48)|(0<<32)|(19041<<16)|1889.
  EXPECT_EQ(node.compatibleDrivers[0].version, (10ULL << 48) | (19041ULL << 16) | 1889ULL);
  ASSERT_EQ(node.interfaces.size(), 1u);
  EXPECT_TRUE(node.interfaces[0].path.ends_with(L"#{2accfe60-c130-11d2-b082-00a0c91efb8b}"));
}

TEST_F(DefaultTree, ControllerSitsBehindARootPortOnBusZero) {
  const sim::DevNode& controller = Node(Topology().FindController("nvme1")->devInst);
  const sim::DevNode& port = Node(controller.parent);
  EXPECT_TRUE(port.instanceId.starts_with(L"PCI\\VEN_8086&DEV_A339&SUBSYS_72708086&REV_F0\\"));
  EXPECT_EQ(Strings(port, kDeviceDesc), std::vector<std::wstring>{L"PCI Express Root Port"});
  EXPECT_EQ(Strings(port, kHardwareId)[2], L"PCI\\VEN_8086&DEV_A339&CC_060400");
  EXPECT_EQ(Strings(port, kService), std::vector<std::wstring>{L"pci"});
  EXPECT_EQ(Strings(port, kClass), std::vector<std::wstring>{L"System"});
  EXPECT_EQ(Strings(port, kEnumeratorName), std::vector<std::wstring>{L"PCI"});
  EXPECT_EQ(Strings(port, kLocationInformation),
            std::vector<std::wstring>{L"PCI bus 0, device 28, function 1"});
  EXPECT_EQ(port.properties.at(kBusNumber).dword, 0u);
  // The device number goes in the high word and the function in the low word: 28 is 0x1C, so this
  // is 0x1C0001.
  EXPECT_EQ(port.properties.at(kAddress).dword, (28u << 16) | 1u);  // 00:1C.1, the second port
  // The root complex is an ACPI device: no PCI bus number or address.
  const sim::DevNode& rootComplex = Node(port.parent);
  EXPECT_TRUE(rootComplex.instanceId.starts_with(L"ACPI\\PNP0A08\\"));
  EXPECT_EQ(rootComplex.properties.count(kBusNumber), 0u);
  EXPECT_EQ(rootComplex.properties.count(kAddress), 0u);
}

TEST_F(DefaultTree, AddressPropertyPacksDeviceAndFunction) {
  // The second pci entry is nvme1's, as the assertions below bear out. Moving it to device 3,
  // function 1 should give address (3<<16)|1 = 0x30001, and the location text should follow.
  ASSERT_TRUE(sim::Machine::EditDescription(m_.machine->Folder(), [](nlohmann::json& j) {
    j["pci"][1]["device"] = 3;
    j["pci"][1]["function"] = 1;
  }));
  std::string error;
  auto machine = sim::Machine::Open(m_.machine->Folder(), &error);
  ASSERT_TRUE(machine) << error;
  const sim::DevNode* node =
      machine->Devices().Find(machine->GetTopology().FindController("nvme1")->devInst);
  EXPECT_EQ(node->properties.at(kAddress).dword, (3u << 16) | 1u);
  EXPECT_EQ(node->properties.at(kLocationInformation).strings[0],
            L"PCI bus 2, device 3, function 1");
}

TEST_F(DefaultTree, DiskUnderItsControllerWithDiskInterfacePathInLowerCase) {
  const sim::DiskInfo& disk = *Topology().FindDiskByNumber(1);
  const sim::DevNode& node = Node(disk.devInst);
  EXPECT_EQ(node.parent, Topology().FindController("nvme1")->devInst);
  EXPECT_TRUE(node.instanceId.starts_with(L"SCSI\\Disk&Ven_NVMe&Prod_QRX_QC1200_512GB\\5&"));
  EXPECT_TRUE(node.instanceId.ends_with(L"&0&000000"));  // path 0, target 0, lun 0
  EXPECT_EQ(Strings(node, kClass), std::vector<std::wstring>{L"DiskDrive"});
  EXPECT_EQ(Strings(node, kDeviceDesc), std::vector<std::wstring>{L"Disk drive"});
  const std::vector<std::wstring> hardware = Strings(node, kHardwareId);
  ASSERT_FALSE(hardware.empty());
  // The SCSI-style ID pads the vendor field to 8 characters ("NVMe" plus four underscores), then
  // adds the 16-character product and the 4-character revision "C120".
  EXPECT_EQ(hardware.front(), L"SCSI\\DiskNVMe____QRX_QC1200_512GBC120");
  EXPECT_EQ(hardware.back(), L"GenDisk");
  ASSERT_EQ(node.interfaces.size(), 1u);
  std::wstring expectedPath =
      L"\\\\?\\" + node.instanceId + L"#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  // Builds the expected path. Each backslash after the "\\?\" prefix (indices 0 to 3) becomes '#',
  // and the whole path is lowercased, so "SCSI\Disk&.." becomes "scsi#disk&..".
  for (auto& ch : expectedPath) ch = ch == L'\\' && &ch > &expectedPath[3] ? L'#' : towlower(ch);
  EXPECT_EQ(node.interfaces[0].path, expectedPath);
  // The Topology's path for the disk and the node's interface must agree, since code reaches the
  // disk by either one.
  EXPECT_EQ(disk.interfacePath, expectedPath);
}

TEST_F(DefaultTree, VolumesHangUnderTheVolumeManagerInLetterOrder) {
  ASSERT_EQ(Topology().volumes.size(), 2u);
  EXPECT_EQ(Topology().volumes[0].letter, L'C');
  EXPECT_EQ(Topology().volumes[1].letter, L'D');
  for (const auto& volume : Topology().volumes) {
    const sim::DevNode& node = Node(volume.devInst);
    EXPECT_EQ(Node(node.parent).instanceId, L"ROOT\\volmgr\\0000");
    EXPECT_TRUE(node.instanceId.starts_with(L"STORAGE\\Volume\\{"));
    ASSERT_EQ(node.interfaces.size(), 1u);
    EXPECT_TRUE(node.interfaces[0].path.starts_with(L"\\\\?\\storage#volume#{"));
    EXPECT_TRUE(node.interfaces[0].path.ends_with(L"#{53f5630d-b6bf-11d0-94f2-00a0c91efb8b}"));
  }
}

TEST_F(DefaultTree, LookupsAreCaseInsensitiveAndStaleNodesStayFindable) {
  const sim::DiskInfo& disk = *Topology().FindDiskByNumber(1);
  std::wstring upper = disk.interfacePath;
  for (auto& ch : upper) ch = towupper(ch);
  // Path and instance-ID lookups ignore case: an uppercased path and a lowercased ID both reach
  // the same node.
  EXPECT_EQ(Tree().NodeForPath(upper), Tree().Find(disk.devInst));
  std::wstring lowerId = disk.instanceId;
  for (auto& ch : lowerId) ch = towlower(ch);
  EXPECT_EQ(Tree().FindByInstanceId(lowerId), Tree().Find(disk.devInst));
  EXPECT_EQ(Tree().FindByKey("nvme1.disk0"), Tree().Find(disk.devInst));
  // Handle 0 and a handle one past Size() name no node.
  EXPECT_EQ(Tree().Find(0), nullptr);
  EXPECT_EQ(Tree().Find(static_cast<DWORD>(Tree().Size() + 1)), nullptr);

  // A node marked absent drops out of PresentInOrder but stays reachable by Find, so handles held
  // from before it left stay valid.
  Tree().Change(disk.devInst)->present = false;
  const auto order = Tree().PresentInOrder();
  EXPECT_EQ(std::count(order.begin(), order.end(), disk.devInst), 0);
  EXPECT_NE(Tree().Find(disk.devInst), nullptr);
}

// Paths and keys are looked up in the tree's index: a device that left and
// came back as a new node is what they reach, and a node under an absent
// parent is not present for its key.
TEST_F(DefaultTree, ADeviceThatCameBackIsWhatItsPathAndKeyReach) {
  const sim::DiskInfo& disk = *Topology().FindDiskByNumber(1);
  const sim::DevNode& old = Node(disk.devInst);
  EXPECT_EQ(Tree().PresentByKey("nvme1.disk0"), &old);
  // Only the controller is marked absent. The disk keeps its own present flag, yet Reachable and
  // PresentByKey treat it as gone because an ancestor is absent.
  Tree().Change(old.parent)->present = false;  // its controller leaves
  EXPECT_FALSE(Tree().Reachable(old.devInst));
  EXPECT_EQ(Tree().PresentByKey("nvme1.disk0"), nullptr);

  // Re-adds the disk under the root with a different instance ID but the same device key and
  // interface. From then on, the path and the key lead to the new node, not the stale one.
  sim::DevNode& fresh =
      Tree().Add(Tree().Root(), old.instanceId + L"&1", old.classGuid, old.deviceKey);
  Tree().AddInterface(fresh, old.interfaces[0]);
  EXPECT_TRUE(Tree().Reachable(fresh.devInst));
  EXPECT_EQ(Tree().NodeForPath(disk.interfacePath), &fresh);
  EXPECT_EQ(Tree().FindByKey("nvme1.disk0"), &fresh);
  EXPECT_EQ(Tree().PresentByKey("nvme1.disk0"), &fresh);
  // NodesForKey lists every node ever added under the key, in the order they were added: the old
  // node first, then the new one.
  EXPECT_EQ(Tree().NodesForKey("nvme1.disk0"), (std::vector<DWORD>{old.devInst, fresh.devInst}));
  EXPECT_EQ(Tree().NodeForPath(L"\\\\?\\no#such#path"), nullptr);
}

// What is built from the tree is rebuilt when its version moves: every way
// to change a node moves it, reading does not, and no two trees share one.
TEST_F(DefaultTree, ChangesMoveTheVersionAndReadsDoNot) {
  const sim::DiskInfo& disk = *Topology().FindDiskByNumber(1);
  const std::uint64_t start = Tree().Version();
  (void)Tree().Find(disk.devInst);
  (void)Tree().FindByInstanceId(disk.instanceId);
  (void)Tree().NodeForPath(disk.interfacePath);
  (void)Tree().PresentByKey("nvme1.disk0");
  (void)Tree().PresentInOrder();
  // Lookups and the present-order walk leave the version unchanged, so reading the tree does not
  // force anything built from it to be rebuilt.
  EXPECT_EQ(Tree().Version(), start);

  std::vector<std::uint64_t> seen{start};
  Tree().Change(disk.devInst)->present = false;
  seen.push_back(Tree().Version());
  sim::DevNode& added = Tree().Add(Tree().Root(), L"TEST\\VERSION\\0", GUID{});
  seen.push_back(Tree().Version());
  Tree().AddInterface(added, {GUID{}, L"\\\\?\\test#version#0"});
  seen.push_back(Tree().Version());
  TempMachine other;
  ASSERT_TRUE(other.machine) << other.error;
  seen.push_back(other.machine->Devices().Version());
  // Every version seen must be distinct. This includes the version of a second machine's tree, so
  // one tree's version never matches another's.
  EXPECT_EQ(std::set<std::uint64_t>(seen.begin(), seen.end()).size(), seen.size());
  // Change(0) returns null, like Find(0), rather than a node to edit.
  EXPECT_EQ(Tree().Change(0), nullptr);
}

TEST(UsbTree, BridgeDiskSitsUnderRootHubAndUsbDevice) {
  TempMachine m;
  ASSERT_TRUE(m.machine);
  // Adds an xHCI host controller at PCI device 20 with four ports. Port 2 holds a device with a
  // JMicron bridge that exposes disk number 2.
  ASSERT_TRUE(sim::Machine::EditDescription(m.machine->Folder(), [](nlohmann::json& j) {
    j["pci"].push_back({{"key", "usb0"},
                        {"kind", "usb_host"},
                        {"vendor_id", "0x8086"},
                        {"device_id", "0xA36D"},
                        {"class_code", "0x0C0330"},
                        {"bus", 0},
                        {"device", 20},
                        {"service", "USBXHCI"},
                        {"description", "USB xHCI Compliant Host Controller"},
                        {"usb",
                         {{"ports", 4},
                          {"devices",
                           {{{"port", 2},
                             {"vid", "0x152D"},
                             {"pid", "0x0583"},
                             {"serial", "DD564198838A0"},
                             {"bridge", "jmicron"},
                             {"disk",
                              {{"number", 2},
                               {"vendor", "JMicron"},
                               {"product", "Tech"},
                               {"revision", "0204"},
                               {"sectors", 2000000}}}}}}}}});
  }));
  std::string error;
  auto machine = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(machine) << error;
  const sim::DiskInfo& disk = *machine->GetTopology().FindDiskByNumber(2);
  sim::DeviceTree& tree = machine->Devices();
  const sim::DevNode& diskNode = *tree.Find(disk.devInst);
  const sim::DevNode& usbDevice = *tree.Find(diskNode.parent);
  const sim::DevNode& hub = *tree.Find(usbDevice.parent);
  // The USB storage disk's instance ID ends with the device serial followed by "&0", while its
  // parent USB device's ID ends with the bare serial.
  EXPECT_EQ(diskNode.instanceId, L"USBSTOR\\Disk&Ven_JMicron&Prod_Tech&Rev_0204\\DD564198838A0&0");
  EXPECT_EQ(usbDevice.instanceId, L"USB\\VID_152D&PID_0583\\DD564198838A0");
  EXPECT_TRUE(hub.instanceId.starts_with(L"USB\\ROOT_HUB30\\"));
  EXPECT_TRUE(usbDevice.interfaces.at(0).path.ends_with(L"{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
  EXPECT_TRUE(hub.interfaces.at(0).path.ends_with(L"{f18a0e88-c30c-11d0-8815-00a0c906bed8}"));
  // On a USB device, the address property holds the hub port number, here 2, and not a PCI
  // device/function pair.
  EXPECT_EQ(usbDevice.properties.at(kAddress).dword, 2u);
}

}  // namespace
