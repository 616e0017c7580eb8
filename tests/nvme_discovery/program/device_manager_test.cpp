// The program's own device-manager operations against the discovery machine:
// USB hub ports, enabling and disabling through the class installer, class
// tests, look-ups, the maker's disks, the adapter address and deleting a
// disk's layout.
#include <gtest/gtest.h>

#include <usbiodef.h>
#include <winioctl.h>

#include <string>

#include "discovery/DeviceOperation.h"
#include "discovery/DiskOperation.h"
#include "discovery_machine.h"
#include "platform/text.h"

using discovery_test::CountLines;
using discovery_test::Node;

namespace {

// Converts to UTF-8 so gtest compares and prints std::string values, and a mismatch shows readable
// text instead of a CString.
std::string Narrow(const CString& text) { return platform::ToUtf8(text.GetString()); }

// Reads the SPDRP_DRIVER property through the library itself; EXPECT rather than ASSERT means a
// failed read is recorded while the test goes on with an empty key, which callers rule out with
// IsEmpty where it matters.
CString DriverKeyOf(DEVINST device) {
  CString key;
  EXPECT_TRUE(DeviceOperation::GetDevPropertyStr(device, SPDRP_DRIVER, key));
  return key;
}

// Each test gets its own handle to the "usb0.hub" node and an empty log, so CountLines sees only
// the lines that test caused.
class UsbHub : public ::testing::Test {
 protected:
  void SetUp() override {
    hub_ = DeviceOperation::OpenUsbHub(Node("usb0.hub"));
    // If the open fails, gtest skips the test body, and TearDown sees INVALID_HANDLE_VALUE and
    // closes nothing.
    ASSERT_NE(hub_, INVALID_HANDLE_VALUE);
    discovery_test::ClearLog();
  }
  void TearDown() override {
    if (hub_ != INVALID_HANDLE_VALUE) CloseHandle(hub_);
  }
  HANDLE hub_ = INVALID_HANDLE_VALUE;
};

// Both port-count calls must report 8 ports; the count is reset between them so the second call
// cannot pass on the first call's value.
TEST_F(UsbHub, PortCountAndConnections) {
  int ports = 0;
  ASSERT_TRUE(DeviceOperation::GetHubPortCount(hub_, &ports));
  EXPECT_EQ(ports, 8);
  ports = 0;
  ASSERT_TRUE(DeviceOperation::GetHubInfo(hub_, &ports));
  EXPECT_EQ(ports, 8);

  struct Case {
    ULONG port;
    BOOL connected;
  };
  for (const Case& c : {Case{1, TRUE}, Case{5, TRUE}, Case{6, FALSE}, Case{8, FALSE}}) {
    // -1 is neither TRUE nor FALSE, so a call that succeeds without writing an output shows up as
    // a mismatch.
    BOOL connected = -1, isHub = -1;
    ASSERT_TRUE(DeviceOperation::GetHubConnectionInfo(hub_, c.port, &connected, &isHub)) << c.port;
    EXPECT_EQ(connected, c.connected) << c.port;
    EXPECT_EQ(isHub, FALSE) << c.port;
  }
  BOOL connected = -1, isHub = -1;
  // Port 9 lies past the hub's 8 ports: the request fails, connected keeps its -1, and exactly one
  // failure line is logged.
  EXPECT_FALSE(DeviceOperation::GetHubConnectionInfo(hub_, 9, &connected, &isHub));
  EXPECT_EQ(connected, -1);
  EXPECT_EQ(CountLines("DeviceOperation::GetHubConnectionInfo -> Get "
                       "IOCTL_USB_GET_NODE_CONNECTION_INFORMATION fail, getlasterror: 87\n"),
            1);
}

TEST_F(UsbHub, InvalidHandleLeavesTheCountAlone) {
  // 77 is a sentinel: both refused calls must return FALSE before writing the count.
  int ports = 77;
  EXPECT_FALSE(DeviceOperation::GetHubPortCount(INVALID_HANDLE_VALUE, &ports));
  EXPECT_FALSE(DeviceOperation::GetHubInfo(INVALID_HANDLE_VALUE, &ports));
  EXPECT_EQ(ports, 77);
  EXPECT_EQ(CountLines("DeviceOperation::GetHubPortCount -> Open hub first\n"), 1);
  EXPECT_EQ(CountLines("DeviceOperation::GetHubInfo -> Open hub first\n"), 1);
}

TEST_F(UsbHub, DriverKeyOfAPortIsTheDevicesDriverKey) {
  const CString expected = DriverKeyOf(Node("usb0.port2"));
  ASSERT_FALSE(expected.IsEmpty());
  // Seeded with "old" so the comparison proves that GetDriverKeyName overwrote the output.
  CString name = L"old";
  ASSERT_TRUE(DeviceOperation::GetDriverKeyName(hub_, 2, name));
  EXPECT_EQ(Narrow(name), Narrow(expected));
  EXPECT_EQ(CountLines("DeviceOperation::GetDriverKeyName -> Get device driver key name: " +
                       Narrow(expected) + "\n"),
            1);
  // The key read through the hub port must lead back to the same device node, which ties the hub
  // query to the device tree.
  DEVINST found = 0;
  ASSERT_TRUE(DeviceOperation::FindDeviceByDriverKey(name, &found));
  EXPECT_EQ(found, Node("usb0.port2"));

  // An empty port has no driver key: the first request fails.
  EXPECT_FALSE(DeviceOperation::GetDriverKeyName(hub_, 7, name));
  EXPECT_EQ(CountLines("DeviceOperation::GetDriverKeyName -> Get "
                       "IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME 1 fail, portNum: 7, nBytes: "
                       "0, getlasterror: 87\n"),
            1);
}

TEST_F(UsbHub, DeviceBehindAPort) {
  DEVINST device = 0;
  ASSERT_TRUE(DeviceOperation::GetHubDownPortDeviceInst(&GUID_DEVINTERFACE_USB_DEVICE,
                                                        Node("usb0.hub"), 3, &device));
  // The success line reports the hub, the port, the found device and an address equal to the port
  // number, 3.
  EXPECT_EQ(device, Node("usb0.port3"));
  EXPECT_EQ(CountLines("DeviceOperation::GetHubDownPortDeviceInst -> Get dev inst for (Hub: " +
                       std::to_string(Node("usb0.hub")) +
                       ", Port: 3) -> (Device: " + std::to_string(device) + ", Address: 3)\n"),
            1);

  // No device on port 6, and none of the hub's devices hangs below another hub.
  device = 0;
  EXPECT_FALSE(DeviceOperation::GetHubDownPortDeviceInst(&GUID_DEVINTERFACE_USB_DEVICE,
                                                         Node("usb0.hub"), 6, &device));
  EXPECT_FALSE(DeviceOperation::GetHubDownPortDeviceInst(&GUID_DEVINTERFACE_USB_DEVICE,
                                                         Node("nvme1"), 1, &device));
  // Neither failing look-up writes the output, so device keeps its 0.
  EXPECT_EQ(device, 0u);
  // Both failed look-ups log the same enumeration failure at index 5, hence the count of 2.
  EXPECT_EQ(CountLines("DeviceOperation::GetHubDownPortDeviceInst -> SetupDiEnumDeviceInfo fail, "
                       "index: 5, getlasterror: 259\n"),
            2);
}

// The order matters: disable, read back, enable, read back, so the device is enabled again before
// the failure cases run.
TEST(DeviceState, DisableAndEnableThroughTheClassInstaller) {
  const DEVINST device = Node("nvme_empty");
  BOOL disabled = -1;
  ASSERT_TRUE(DeviceOperation::IsDeviceDisabled(device, &disabled));
  EXPECT_FALSE(disabled);

  // Cleared here so the success and disabled lines counted below come only from the disable step.
  discovery_test::ClearLog();
  ASSERT_TRUE(DeviceOperation::EnableDevice(device, FALSE, DICS_FLAG_GLOBAL));
  ASSERT_TRUE(DeviceOperation::IsDeviceDisabled(device, &disabled));
  EXPECT_TRUE(disabled);
  EXPECT_EQ(CountLines("DeviceOperation::EnableDevice -> Operation success!\n"), 1);
  EXPECT_EQ(CountLines("DeviceOperation::IsDeviceDisabled -> Device disabled\n"), 1);

  ASSERT_TRUE(DeviceOperation::EnableDevice(device, TRUE, DICS_FLAG_GLOBAL));
  ASSERT_TRUE(DeviceOperation::IsDeviceDisabled(device, &disabled));
  EXPECT_FALSE(disabled);

  // An unknown scope is refused by the class installer; no device, no change.
  EXPECT_FALSE(DeviceOperation::EnableDevice(device, FALSE, 0x40));
  EXPECT_EQ(CountLines("DeviceOperation::EnableDevice -> Fail to set state for the specific "
                       "device!\n"),
            1);
  // 0xFFFFFF is a device instance no node on the machine has; the state query on it fails and
  // leaves disabled at -1.
  EXPECT_FALSE(DeviceOperation::EnableDevice(0xFFFFFF, FALSE, DICS_FLAG_GLOBAL));
  disabled = -1;
  EXPECT_FALSE(DeviceOperation::IsDeviceDisabled(0xFFFFFF, &disabled));
  EXPECT_EQ(disabled, -1);
  EXPECT_EQ(CountLines("DeviceOperation::IsDeviceDisabled -> Get devcie status fail\n"), 1);
  // The final read confirms that none of the refused calls changed the real device's state.
  ASSERT_TRUE(DeviceOperation::IsDeviceDisabled(device, &disabled));
  EXPECT_FALSE(disabled);
}

// The driver-key look-up matches the whole key with case: an upper-cased copy and a key with one
// extra character both miss.
TEST(DeviceState, DriverKeyMatchesExactly) {
  const CString key = DriverKeyOf(Node("ahci0"));
  DEVINST found = 0;
  ASSERT_TRUE(DeviceOperation::FindDeviceByDriverKey(key, &found));
  EXPECT_EQ(found, Node("ahci0"));
  CString upper = key;
  upper.MakeUpper();
  // Guards the case test: if the key had no lower-case letters, the upper-cased copy would equal
  // it and the miss below would prove nothing.
  ASSERT_NE(Narrow(upper), Narrow(key));
  found = 0;
  EXPECT_FALSE(DeviceOperation::FindDeviceByDriverKey(upper, &found));
  EXPECT_FALSE(DeviceOperation::FindDeviceByDriverKey(key + L"0", &found));
  EXPECT_EQ(found, 0u);

  DEVINST parent = 0;
  ASSERT_TRUE(DeviceOperation::GetParentDevice(Node("ahci0.disk0"), &parent));
  EXPECT_EQ(parent, Node("ahci0"));
  EXPECT_FALSE(DeviceOperation::GetParentDevice(0xFFFFFF, &parent));
}

// Each node is put through both tests; in this table the disk behind the USB port and the hub
// count as neither an AHCI device nor a disk device.
TEST(DeviceClass, AhciAndDiskTests) {
  struct Case {
    const char* key;
    BOOL ahci;
    BOOL disk;
  };
  const Case cases[] = {
      {"ahci0", TRUE, FALSE},       {"rst0", TRUE, FALSE},  // RAID mode counts as AHCI
      {"nvme1", FALSE, FALSE},      {"ahci0.disk0", FALSE, TRUE},
      {"nvme1.disk0", FALSE, TRUE}, {"usb0.port1.disk", FALSE, FALSE},
      {"usb0.hub", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DeviceOperation::IsAHCIDevice(Node(c.key)), c.ahci) << c.key;
    EXPECT_EQ(DeviceOperation::IsDiskDevice(Node(c.key)), c.disk) << c.key;
  }
  // After clearing, one check of ahci0 must log exactly one compatible-ID line that holds
  // PCI\CC_0106; it is matched by prefix and substring, so the rest of the line is free.
  discovery_test::ClearLog();
  EXPECT_TRUE(DeviceOperation::IsAHCIDevice(Node("ahci0")));
  int campatible = 0;
  for (const std::string& line : discovery_test::LogLines())
    campatible += line.rfind("DeviceOperation::IsAHCIDevice -> Campatible id: ", 0) == 0 &&
                  line.find("PCI\\CC_0106") != std::string::npos;
  EXPECT_EQ(campatible, 1);
}

// FindQxDisks appends to the caller's lists: the seeded 7 and 9 stay at index 0, and each found
// disk adds one entry to both arrays, which keep the same length.
TEST(MakerDisks, ByInterfacePathOrByTheMakersAhciController) {
  DevInstList disks;
  CArray<int, int> kinds;
  disks.Add(7);
  kinds.Add(9);
  ASSERT_TRUE(DeviceOperation::FindQxDisks(disks, kinds));
  ASSERT_EQ(disks.GetSize(), 3);
  ASSERT_EQ(kinds.GetSize(), 3);
  EXPECT_EQ(disks[0], 7u);
  EXPECT_EQ(kinds[0], 9);
  EXPECT_EQ(disks[1], Node("ahci0.disk0"));  // on the maker's AHCI controller
  EXPECT_EQ(kinds[1], 1);
  EXPECT_EQ(disks[2], Node("rst0.disk1"));  // names the maker, behind Intel's RAID controller
  EXPECT_EQ(kinds[2], 0);
}

// A partial, mixed-case text matches both maker controllers, and the return value is the number
// found.
TEST(Lookups, InstanceIdTextIgnoresCase) {
  DevInstList devices;
  EXPECT_EQ(DeviceOperation::FindDevicesByInstanceId(L"ven_1fab&DEV_4C2", devices), 2);
  ASSERT_EQ(devices.GetSize(), 2);
  EXPECT_EQ(devices[0], Node("nvme1"));
  EXPECT_EQ(devices[1], Node("nvme_4c21"));
  // A text that matches nothing returns 0 and leaves the two earlier entries, so the list is not
  // cleared before searching.
  EXPECT_EQ(DeviceOperation::FindDevicesByInstanceId(L"VID_FFFF", devices), 0);
  EXPECT_EQ(devices.GetSize(), 2);
}

// The first adapter's address comes back as twelve hex digits without separators.
TEST(Lookups, FirstAdaptersHardwareAddress) {
  CString address;
  ASSERT_TRUE(DeviceOperation::GetNetAdapterMacAddr(address));
  EXPECT_EQ(Narrow(address), "001B213A4F5C");
}

// IOCTL_DISK_DELETE_DRIVE_LAYOUT requests since the trace mark.
int DeleteRequests() {
  // A record without a code field reads as an empty string and never matches.
  int count = 0;
  for (const nlohmann::json& record : discovery_test::TraceSinceMark())
    count += record.value("code", std::string()) == "0x0007C100";
  return count;
}

// The layout is first checked to be GPT, so the RAW result at the end proves the delete changed
// it.
TEST(DiskLayout, DeletesTheLayoutOfADataDiskOnly) {
  BYTE layout[48] = {};
  ASSERT_TRUE(DiskOperation::GetDiskLayout(Node("nvme_data.disk0"), layout, sizeof(layout)));
  ASSERT_EQ(layout[0], PARTITION_STYLE_GPT);

  discovery_test::ClearLog();
  discovery_test::MarkTrace();
  // The request for disk 0 is refused before any device is opened: one log line, and no delete
  // request reaches the trace.
  EXPECT_EQ(DiskOperation::DeleteDiskLayout(0), 0);  // the system disk
  EXPECT_EQ(CountLines("disk number invalid......\n"), 1);
  EXPECT_EQ(DeleteRequests(), 0);

  // Disk 42 has no device: the open fails, 0 is returned and the open error is logged.
  EXPECT_EQ(DiskOperation::DeleteDiskLayout(42), 0);
  EXPECT_EQ(CountLines("CreateFile() Error: 2\n"), 1);

  // Disk 3 is the data disk here: exactly one delete request reaches the trace, and its layout
  // afterwards reads back as RAW.
  EXPECT_EQ(DiskOperation::DeleteDiskLayout(3), 1);
  EXPECT_EQ(DeleteRequests(), 1);
  ASSERT_TRUE(DiskOperation::GetDiskLayout(Node("nvme_data.disk0"), layout, sizeof(layout)));
  EXPECT_EQ(layout[0], PARTITION_STYLE_RAW);
}

}  // namespace
