// The scans that list drives for a host and the opens that put a drive into
// a slot, on every route: the inbox driver, the OFA miniport, Intel RST and
// the three USB bridge kinds.
#include <gmock/gmock.h>

#include "exports_machine.h"

namespace exports_test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class ScansAndOpens : public ExportsTest {
 protected:
  // count starts at -1 and is clamped to zero, so a scan that leaves it untouched yields an empty
  // list; expected is the return value the call must give.
  std::vector<DEVINST> ScanControllers(int skipSystemDisk, int makerOnly, int expected = 1) {
    DEVINST list[128] = {};
    int count = -1;
    EXPECT_EQ(QRX(NvmeScanController)(list, &count, skipSystemDisk, makerOnly), expected);
    return {list, list + (count > 0 ? count : 0)};
  }

  int DiskNumberOf(int slot) {
    int number = -1;
    // -1 marks a slot with no drive, since NvmeGetDiskNum then returns zero.
    return QRX(NvmeGetDiskNum)(&number, slot) != 0 ? number : -1;
  }
};

TEST_F(ScansAndOpens, ControllerScanListsEveryNvmeControllerAndCanSkipTheSystemDisk) {
  // The RST adapter is never listed; its disks come from NvmeScanIrstDisk instead.
  EXPECT_THAT(ScanControllers(0, 0),
              UnorderedElementsAre(ControllerOf(kForeignKey), ControllerOf(kInboxKey),
                                   ControllerOf(kOfaKey)));
  // Skipping the system disk drops nvme0, the controller of disk 0.
  EXPECT_THAT(ScanControllers(1, 0),
              UnorderedElementsAre(ControllerOf(kInboxKey), ControllerOf(kOfaKey)));
}

// The maker test opens each candidate in the probe object: a slot the host
// holds open stays open through the scan.
TEST_F(ScansAndOpens, MakerFilteredScanKeepsTheMakersAndLeavesTheSlotsAlone) {
  // Slot 0 holds the OFA drive before the maker-filtered scan; the checks after the scan show it
  // still holds disk 4 and still answers Identify.
  ASSERT_EQ(QRX(NvmeOpenByInst)(0, ControllerOf(kOfaKey)), 1);
  EXPECT_THAT(ScanControllers(0, 1),
              UnorderedElementsAre(ControllerOf(kInboxKey), ControllerOf(kOfaKey)));
  EXPECT_EQ(DiskNumberOf(0), kOfaDisk);
  BYTE identify[4096] = {};
  EXPECT_EQ(QRX(NvmeStatus)(0, sizeof identify, identify, 0), 1);
}

TEST_F(ScansAndOpens, IrstScanListsTheAdaptersDisksAndOpensThemByInstance) {
  DEVINST list[128] = {};
  int count = -1;
  ASSERT_EQ(QRX(NvmeScanIrstDisk)(list, &count, 1), 1);
  ASSERT_EQ(count, 2);
  // Ordered check: the scan lists disk 1 before disk 2.
  EXPECT_THAT(std::vector<DEVINST>(list, list + count),
              ElementsAre(DiskByNumber(kIrstDisk), DiskByNumber(kIrstSecondDisk)));
  // From now on the opens by instance open RST disks.
  ASSERT_EQ(QRX(NvmeOpenByInst)(1, list[1]), 1);
  EXPECT_EQ(DiskNumberOf(1), kIrstSecondDisk);
  Mark();
  BYTE identify[4096] = {};
  ASSERT_EQ(QRX(NvmeStatus)(0, sizeof identify, identify, 1), 1);
  // Identify on slot 1 reaches the rst0 adapter as one command, opcode 6 with cns 1.
  const auto commands = Commands(kIrstKey);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(Field(commands[0], "opcode"), 0x06u);
  EXPECT_EQ(Field(commands[0], "cdw10"), 1u);
}

TEST_F(ScansAndOpens, UsbScanAnswersOnlyInUsbMode) {
  DEVINST list[128] = {};
  int count = -1;
  // Outside USB mode the scan returns 0 and leaves count at -1.
  EXPECT_EQ(QRX(NvmeScanDisk)(list, &count), 0);
  EXPECT_EQ(count, -1);
  ASSERT_EQ(QRX(NvmeSetUsbMode)(1), 1);
  // Both USB scans give the same three bridged disks, in no fixed order.
  for (auto scan : {QRX(NvmeScanDisk), QRX(NvmeScanDiskInternal)}) {
    count = -1;
    ASSERT_EQ(scan(list, &count), 1);
    EXPECT_THAT(std::vector<DEVINST>(list, list + count),
                UnorderedElementsAre(DiskByNumber(DiskOfPort(kMakerPort)),
                                     DiskByNumber(DiskOfPort(kAsmediaPort)),
                                     DiskByNumber(DiskOfPort(kJmicronPort))));
  }
}

// One open route: the USB mode to set, the target (the controller key, or the disk number when the
// key is empty), the disk number the slot must then report, and the expected bridge kind.
struct RouteCase {
  const char* name;
  int usbMode;
  std::string controllerKey;  // or empty: a disk
  int diskNumber;
  int bridgeKind;  // the low half of NvmeUsbVendor's answer
};

void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class OpenByInstance : public ScansAndOpens, public ::testing::WithParamInterface<RouteCase> {};

// Each route opens through NvmeOpenByInst into the slot named, answers
// Identify through the exports and closes again.
TEST_P(OpenByInstance, OpensTheDriveIntoTheSlotAndAnswersIdentify) {
  const RouteCase& c = GetParam();
  // Slot 9 is used so that slot 8 staying empty shows only the named slot was filled.
  const int slot = 9;
  ASSERT_EQ(QRX(NvmeSetUsbMode)(c.usbMode), 1);
  const DEVINST target =
      c.controllerKey.empty() ? DiskByNumber(c.diskNumber) : ControllerOf(c.controllerKey);
  ASSERT_EQ(QRX(NvmeOpenByInst)(slot, target), 1);
  EXPECT_EQ(DiskNumberOf(slot), c.diskNumber);
  EXPECT_EQ(DiskNumberOf(slot - 1), -1);
  BYTE identify[4096] = {};
  ASSERT_EQ(QRX(NvmeStatus)(0, sizeof identify, identify, slot), 1);
  EXPECT_EQ(identify[0] | identify[1] << 8, 0x1FAB) << "the maker's PCI vendor ID";
  int kind = -1;
  ASSERT_EQ(QRX(NvmeUsbVendor)(&kind, slot), 1);
  // Only the low 16 bits are compared; the PCI routes answer kind 0, like the maker's bridge.
  EXPECT_EQ(kind & 0xFFFF, c.bridgeKind);
  // The JMicron and maker's bridges keep their disk open across a close
  // until the host enables it.
  EXPECT_EQ(QRX(NvmeCloseEnable)(slot), 1);
  // After the close, Identify on the slot fails.
  EXPECT_EQ(QRX(NvmeClose)(slot), 1);
  EXPECT_EQ(QRX(NvmeStatus)(0, sizeof identify, identify, slot), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, OpenByInstance,
    ::testing::Values(RouteCase{"Inbox", 0, kInboxKey, kInboxDisk, 0},
                      RouteCase{"Ofa", 0, kOfaKey, kOfaDisk, 0},
                      RouteCase{"MakersBridge", 1, "", DiskOfPort(kMakerPort), 0},
                      RouteCase{"Asmedia", 1, "", DiskOfPort(kAsmediaPort), 1},
                      RouteCase{"Jmicron", 1, "", DiskOfPort(kJmicronPort), 2}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScansAndOpens, OpenByInstanceRefusesASlotOutsideTheTableAndSendsNothing) {
  // 16 and -1 both lie outside the slot table; the USB open is tried with 16 only after USB mode
  // is on, so the mode is not what refuses it.
  for (int slot : {16, -1}) {
    EXPECT_EQ(QRX(NvmeOpenByInst)(slot, ControllerOf(kInboxKey)), 0);
    EXPECT_EQ(QRX(NvmeOpenIrstDisk)(slot, DiskByNumber(kIrstDisk)), 0);
  }
  ASSERT_EQ(QRX(NvmeSetUsbMode)(1), 1);
  EXPECT_EQ(QRX(NvmeOpenUsbDisk)(16, DiskByNumber(DiskOfPort(kMakerPort))), 0);
  // No refused open sent anything to a device.
  EXPECT_TRUE(Requests("").empty());
}

TEST_F(ScansAndOpens, TheModeOpensRefuseOutsideTheirMode) {
  // A fresh fixture is in neither RST nor USB mode, so both opens fail and slot 0 stays empty.
  EXPECT_EQ(QRX(NvmeOpenIrstDisk)(0, DiskByNumber(kIrstDisk)), 0);
  EXPECT_EQ(QRX(NvmeOpenUsbDisk)(0, DiskByNumber(DiskOfPort(kMakerPort))), 0);
  EXPECT_EQ(DiskNumberOf(0), -1);
}

// The disk number names the slot; the other vendor's system disk is no
// candidate.
TEST_F(ScansAndOpens, OpenByNumberOpensTheMakersControllerIntoTheSlotOfItsDisk) {
  // Disk 4 goes into slot 4, not slot 0.
  ASSERT_EQ(QRX(NvmeOpenByNum)(kOfaDisk), 1);
  EXPECT_EQ(DiskNumberOf(kOfaDisk), kOfaDisk);
  EXPECT_EQ(DiskNumberOf(0), -1);
  ASSERT_EQ(QRX(NvmeOpenByNum)(kInboxDisk), 1);
  EXPECT_EQ(DiskNumberOf(kInboxDisk), kInboxDisk);
  // The system disk belongs to the other vendor and disk 1 sits behind RST, so both are refused.
  EXPECT_EQ(QRX(NvmeOpenByNum)(kSystemDisk), 0);
  EXPECT_EQ(QRX(NvmeOpenByNum)(kIrstDisk), 0);
}

TEST_F(ScansAndOpens, UsbOpenByNumberOpensTheBridgedDiskIntoTheSlotOfItsNumber) {
  ASSERT_EQ(QRX(NvmeSetUsbMode)(1), 1);
  const int disk = DiskOfPort(kJmicronPort);
  // The JMicron bridge's disk 7 goes into slot 7, and its whole kind value is 2.
  ASSERT_EQ(QRX(NvmeOpenUsbDiskByNum)(disk), 1);
  EXPECT_EQ(DiskNumberOf(disk), disk);
  int kind = -1;
  ASSERT_EQ(QRX(NvmeUsbVendor)(&kind, disk), 1);
  EXPECT_EQ(kind, 2);
  // Disk 3 is not bridged, so the USB open by number fails.
  EXPECT_EQ(QRX(NvmeOpenUsbDiskByNum)(kInboxDisk), 0);
}

TEST_F(ScansAndOpens, OpenByIndexTakesTheScanPositionAsTheSlot) {
  // The three controllers are nvme0, nvmeIn and nvmeOfa, in an order the test does not fix.
  const std::vector<DEVINST> scan = ScanControllers(0, 0);
  ASSERT_EQ(scan.size(), 3u);
  ASSERT_EQ(QRX(NvmeOpen)(2), 1);
  // Index 2 opens a PCI controller, which is not a USB QX disk.
  EXPECT_EQ(QRX(NvmeUsbIsQxDisk)(2), 0);
  int number = -1;
  ASSERT_EQ(QRX(NvmeGetDiskNum)(&number, 2), 1);
  // Because the scan order is not fixed, only that the number maps to a disk is checked.
  EXPECT_EQ(DiskByNumber(number) != 0, true);
  EXPECT_EQ(QRX(NvmeOpen)(3), 0) << "beyond the controllers found";
  EXPECT_EQ(QRX(NvmeOpen)(16), 0);
  // -1 is accepted and leaves a drive in slot 0.
  ASSERT_EQ(QRX(NvmeOpen)(-1), 1);
  EXPECT_NE(DiskNumberOf(0), -1);
}

// Without the USB mode the disk opens still find the bridged disks first.
TEST_F(ScansAndOpens, OpenDiskByIndexOpensTheBridgedDisk) {
  ASSERT_EQ(QRX(NvmeOpenDisk)(1), 1);
  const int number = DiskNumberOf(1);
  // The disk lies among the bridged disks 5 to 7.
  EXPECT_GE(number, DiskOfPort(kMakerPort));
  EXPECT_LE(number, DiskOfPort(kJmicronPort));
  // Index 3 is past the three bridged disks.
  EXPECT_EQ(QRX(NvmeOpenDisk)(3), 0);
}

TEST_F(ScansAndOpens, SecondFamilyOpensByNumberIntoSlotZero) {
  CString text = L"untouched";
  // The second family always fills slot 0 and leaves the text alone on success.
  ASSERT_EQ(QRX(Nvme_OpenByNum)(&text, kOfaDisk), 1);
  EXPECT_EQ(DiskNumberOf(0), kOfaDisk);
  EXPECT_EQ(std::wstring(text.GetString()), L"untouched");
  // Every controller is a candidate, the other vendor's too.
  ASSERT_EQ(QRX(Nvme_OpenByNum)(&text, kSystemDisk), 1);
  EXPECT_EQ(DiskNumberOf(0), kSystemDisk);
  // A failure writes its message into text.
  EXPECT_EQ(QRX(Nvme_OpenByNum)(&text, kIrstDisk), 0);
  EXPECT_EQ(std::wstring(text.GetString()), L"Open nvme device by num fail!");

  ASSERT_EQ(QRX(NvmeSetUsbMode)(1), 1);
  ASSERT_EQ(QRX(Nvme_OpenDiskByNum)(&text, DiskOfPort(kAsmediaPort)), 1);
  EXPECT_EQ(DiskNumberOf(0), DiskOfPort(kAsmediaPort));
  // The reset makes the failure below write its own message again.
  text = L"untouched";
  EXPECT_EQ(QRX(Nvme_OpenDiskByNum)(&text, kInboxDisk), 0);
  EXPECT_EQ(std::wstring(text.GetString()), L"Open nvme device by num fail!");
  // An index open out of range fails with the index-open message, not the by-number one.
  EXPECT_EQ(QRX(Nvme_Open)(&text, 16), 0);
  EXPECT_EQ(std::wstring(text.GetString()), L"Open nvme device fail!");
}

}  // namespace
}  // namespace exports_test
