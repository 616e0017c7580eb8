// Link and power control of the SSD behind each bridge kind, through the real
// path (NvmeSSD, the ASMedia control CDBs, the JMicron control blocks, the
// bridge library's jig, version and PHY patch commands, the simulated
// bridges): the exact CDBs and control codes, the waits between them on the
// machine clock, the status each bridge reports, the close-enable flag and
// the bridge firmware flag.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ntddscsi.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "spti_usb_p.h"
#include "usb_machine.h"

namespace usb_test {
namespace {

using nlohmann::json;

constexpr const char* kAsPowerOn = "EA5A0100000000000000000000000000";
constexpr const char* kAsPowerOff = "EA5A0001000000000000000000000000";
constexpr const char* kAsStatus = "EB5A0200000000000000000000400000";
constexpr const char* kJmControl = "A18000000200000000000000";
constexpr const char* kJigOn = "E3000000310000000100000000000000";
constexpr const char* kJigOff = "E3000000310000000000000000000000";
constexpr const char* kJigStatus = "E2000000B20000000000000001000000";
constexpr const char* kRestart = "E3000000300100000000000001000000";
constexpr DWORD kVersionOffset = 76;

// One control block the JMicron bridge received: its code and machine time.
struct Control {
  DWORD code;
  ULONGLONG ms;
};

class UsbPower : public UsbTest {
 protected:
  void Open(int port) {
    ASSERT_EQ(device_.OpenUsbDisk(DiskOf(port)), 1);
    Mark();
  }

  // The JMicron control codes since the mark, in order.
  std::vector<Control> Controls() const {
    std::vector<Control> out;
    for (const json& record : window_.Records()) {
      if (record.value("device", "") != TraceDevice(kJmicron)) continue;
      const json decoded = record.value("decoded", json());
      if (decoded.is_object() && decoded.contains("control"))
        out.push_back({decoded["control"].get<DWORD>(), record.value("ms", ULONGLONG{0})});
    }
    return out;
  }

  static std::vector<std::string> Rows(std::initializer_list<const char*> cdbs) {
    return {cdbs.begin(), cdbs.end()};
  }
};

// ---- the requests of each operation ----

TEST_F(UsbPower, AsmediaSendsItsControlCdbsAndAnswersThePowerItLeaves) {
  Open(kAsmedia);
  EXPECT_EQ(device_.UsbPowerOff(7, 7), 1);
  EXPECT_EQ(device_.CloseEnable(), 1);
  int status = -1;
  int link = -1;
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, &link), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(link, 0);
  EXPECT_EQ(device_.UsbNvmeRelink(2, 1), 1);  // the power-on request
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, &link), 1);
  EXPECT_EQ(status, 3);     // 3 x byte 48 (link up)
  EXPECT_EQ(link, 0x0302);  // generation 3, 2 lanes
  EXPECT_EQ(Cdbs(kAsmedia), Rows({kAsPowerOff, kAsStatus, kAsPowerOn, kAsStatus}));
  EXPECT_TRUE(Logged("NvmeSSD::UsbStatus -> Get SSD status, link: 1, speed: Gen3x2\n"));
  EXPECT_TRUE(Logged("NvmeSSD::UsbPowerOff -> SSD power off\n"));
  EXPECT_TRUE(Logged("NvmeSSD::UsbNvmeRelink -> SSD power on\n"));
}

TEST_F(UsbPower, AsmediaStatusThatFailsTwiceFailsAndLeavesTheOutputs) {
  Open(kAsmedia);
  // The pass-through is sent again once when it fails: one failure is not seen.
  auto& faults = sim::Machine::Current().GetFaults();
  faults.FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 1, ERROR_IO_DEVICE);
  faults.FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 2, ERROR_IO_DEVICE);
  int status = -1;
  int link = -1;
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, &link), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(link, -1);
  EXPECT_EQ(device_.CloseEnable(), 1);
  EXPECT_EQ(RequestCount(kAsmedia), 2u);  // failed on the way: the bridge saw neither
  EXPECT_TRUE(Logged("NvmeSSD::UsbStatus -> DeviceIoControl fail, GetLastError: 1117\n"));
  // A single failure is covered by the second send.
  faults.FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 3, ERROR_IO_DEVICE);
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, &link), 1);
  EXPECT_EQ(link, 0x0302);
}

TEST_F(UsbPower, AsmediaPowerOnResetAndReconnect) {
  Open(kAsmedia);
  device_.SetCloseEnable(0);
  EXPECT_EQ(device_.UsbNvmeReset(0, 0), 1);
  EXPECT_EQ(device_.CloseEnable(), 0);  // reset leaves the flag
  EXPECT_EQ(device_.UsbReconnect(), 1);
  EXPECT_EQ(device_.UsbPowerOn(1, 1), 1);
  EXPECT_EQ(device_.CloseEnable(), 1);
  EXPECT_EQ(Cdbs(kAsmedia), Rows({kAsPowerOff, kAsPowerOn, kAsPowerOn}));
  EXPECT_EQ(device_.UsbCheckAndPutBridgePatch(2, 0), 1);
  int kind = 0;
  EXPECT_EQ(device_.UsbVendor(&kind), 1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(RequestCount(kAsmedia), 3u);  // the patch sends nothing to an ASMedia bridge
}

TEST_F(UsbPower, JmicronPowerOffSendsShutdownThenOffOneSecondApart) {
  Open(kJmicron);
  EXPECT_EQ(device_.UsbPowerOff(0, 0), 1);
  const auto controls = Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].code, 6u);
  EXPECT_EQ(controls[1].code, 1u);
  EXPECT_GE(controls[1].ms - controls[0].ms, 1000u);
  EXPECT_EQ(Cdbs(kJmicron), Rows({kJmControl, kJmControl}));
  EXPECT_EQ(device_.CloseEnable(), 1);
  EXPECT_TRUE(Logged("NvmeSSD::UsbPowerOff -> SSD NVMe Normal Shutdown\n"));
  EXPECT_TRUE(Logged("NvmeSSD::UsbPowerOff -> SSD power off\n"));

  // Off, the status read is a result: status 0, result 1, handles may close.
  int status = 9;
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, nullptr), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(device_.CloseEnable(), 1);
  EXPECT_FALSE(Logged("NvmeSSD::UsbStatus -> Power is already on"));
  // The drive on again for the tests after.
  EXPECT_EQ(device_.UsbPowerOn(0, 0), 1);
}

TEST_F(UsbPower, JmicronPowerOnWaitsForTheLinkAndTheController) {
  Open(kJmicron);
  ASSERT_EQ(device_.UsbPowerOff(0, 0), 1);
  Mark();
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(device_.UsbPowerOn(0, 0), 1);
  const ULONGLONG after = GetTickCount64();
  const auto controls = Controls();
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(controls[0].code, 2u);
  EXPECT_EQ(controls[1].code, 3u);
  EXPECT_GE(controls[1].ms - controls[0].ms, 1000u);
  EXPECT_GE(after - before, 4000u);  // 1000 ms between the codes, 3000 ms after
  EXPECT_EQ(device_.CloseEnable(), 0);
  EXPECT_TRUE(Logged("NvmeSSD::UsbPowerOn -> SSD PCIE/NVMe init\n"));

  int status = 0;
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, nullptr), 1);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(device_.CloseEnable(), 0);
  EXPECT_TRUE(Logged("NvmeSSD::UsbStatus -> Power is already on\n"));
}

TEST_F(UsbPower, JmicronRelinkReconnectAndTheResetAddresses) {
  Open(kJmicron);
  EXPECT_EQ(device_.UsbNvmeRelink(1, 1), 1);
  EXPECT_EQ(device_.UsbNvmeReset(0x12345678, 0), 0);  // no request for another address
  EXPECT_EQ(device_.UsbNvmeReset(0xFFFFFFFF, 0), 1);
  EXPECT_EQ(device_.UsbReconnect(), 1);
  std::vector<DWORD> codes;
  for (const Control& control : Controls()) codes.push_back(control.code);
  EXPECT_EQ(codes, (std::vector<DWORD>{4, 6, 1, 2, 5}));
  int kind = 0;
  EXPECT_EQ(device_.UsbVendor(&kind), 1);
  EXPECT_EQ(kind, 2);
}

// The register forms of the JMicron reset: the PCIe reset register takes 1;
// the link reset holds the link, then sets (modes 1, 2) or clears (mode 0)
// bits 1:0 of the PCIe control register and keeps its other bits.
TEST_F(UsbPower, JmicronResetRegisterForms) {
  Open(kJmicron);
  constexpr DWORD kControl = 0xFF501020;
  BYTE value[4] = {0xF0, 0x12, 0x00, 0x00};
  ASSERT_EQ(device_.WriteRegUsb(kControl, 4, value), 1);
  auto control = [&] {
    BYTE read[4] = {};
    EXPECT_EQ(device_.ReadRegUsb(kControl, 4, read), 1);
    return static_cast<DWORD>(read[0] | read[1] << 8 | read[2] << 16 | read[3] << 24);
  };

  EXPECT_EQ(device_.UsbNvmeReset(0xFF501574, 0), 1);
  BYTE reset[4] = {};
  ASSERT_EQ(device_.ReadRegUsb(0xFF501574, 4, reset), 1);
  EXPECT_EQ(reset[0], 0x01);
  EXPECT_TRUE(Logged("NvmeSSD::UsbNvmeReset ->  Write Reg 0xff501574 OK\n"));

  EXPECT_EQ(device_.UsbNvmeReset(0xFF501068, 2), 1);
  EXPECT_EQ(control(), 0x12F3u);
  BYTE hold[4] = {};
  ASSERT_EQ(device_.ReadRegUsb(0xFF501068, 4, hold), 1);
  EXPECT_EQ(std::vector<BYTE>(hold, hold + 4), (std::vector<BYTE>{0x80, 0xFF, 0x00, 0x00}));
  EXPECT_TRUE(Logged("NvmeSSD::UsbNvmeReset -> Write Reg 0xff501068 OK\n"));
  EXPECT_TRUE(Logged("NvmeSSD::UsbNvmeReset ->  Read Reg 0xff501020\n"));
  EXPECT_TRUE(Logged("NvmeSSD::UsbNvmeReset -> Write Reg 0xff501020 OK\n"));

  EXPECT_EQ(device_.UsbNvmeReset(0xFF501068, 0), 1);
  EXPECT_EQ(control(), 0x12F0u);
  EXPECT_EQ(device_.UsbNvmeReset(0xFF501068, 1), 1);
  EXPECT_EQ(control(), 0x12F3u);
  EXPECT_EQ(device_.UsbNvmeReset(0xFF501068, 5), 0);  // no write for another mode
  EXPECT_EQ(control(), 0x12F3u);
  EXPECT_TRUE(Controls().empty());  // register forms send no control block
}

// ---- the maker's bridge ----

class MakerPower : public UsbPower {
 protected:
  void SetUp() override {
    UsbPower::SetUp();
    Open(kMaker);
  }
  // A test that restarted the bridge leaves it back on the bus for the next.
  void TearDown() override {
    if (device_.BridgeHandle().is_invalid()) Sleep(2000);
    UsbPower::TearDown();
  }

  // Rewrites the version words of the bridge's firmware signature record.
  void SetVersion(std::array<DWORD, 3> version) {
    SptiUsb_p bridge;
    const dHandle& handle = device_.BridgeHandle();
    if (handle.is_invalid()) {
      ASSERT_EQ(device_.OpenUsbDisk(DiskOf(kMaker)), 1);
    }
    BYTE fwsig[96] = {};
    ASSERT_EQ(bridge.fw_write_unlock(device_.BridgeHandle()), 0);
    ASSERT_EQ(bridge.read_fwsig(device_.BridgeHandle(), fwsig), 0);
    std::memcpy(fwsig + kVersionOffset, version.data(), sizeof version);
    ASSERT_EQ(bridge.write_fwsig(device_.BridgeHandle(), fwsig), 0);
    Mark();
  }
  // Sets the PHY patch setting (bits 1-2 of risc dummy14).
  void SetPhyPatch(BYTE value) {
    SptiUpdate update;
    ASSERT_EQ(update.write_phy_patch(device_.BridgeHandle(), value), 0);
    Mark();
  }
};

struct VersionCase {
  std::array<DWORD, 3> version;
  int versionCheck;
  int flag;
  int kind;
};

TEST_F(MakerPower, PowerOnSetsTheBridgeFirmwareFlagByTheVersion) {
  const VersionCase cases[] = {
      {{2, 24, 0}, 1, 0, 0},
      {{2, 23, 5}, 1, 1, 0x10000},
      {{2, 23, 5}, 0, 0, 0},
      {{12, 24, 0}, 1, 1, 0x10000},  // "2.24" must stand at the start
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version[0] << "." << c.version[1]);
    SetVersion(c.version);
    EXPECT_EQ(device_.UsbPowerOn(1, c.versionCheck), 1);
    EXPECT_EQ(device_.BridgeFirmwareFlag(), c.flag);
    int kind = -1;
    EXPECT_EQ(device_.UsbVendor(&kind), 1);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(device_.CloseEnable(), 0);
  }
  EXPECT_TRUE(Logged("NvmeSSD::UsbPowerOn -> Bridge fw : 2.23.5 "));
  SetVersion({2, 24, 0});
}

TEST_F(MakerPower, PowerOffStatusAndOnThroughTheJig) {
  EXPECT_EQ(device_.UsbPowerOff(0, 0), 1);
  EXPECT_EQ(device_.CloseEnable(), 1);
  int status = -1;
  int link = -1;
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, &link), 1);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(link, -1);  // only ASMedia bridges report the link
  EXPECT_TRUE(Logged("NvmeSSD::UsbStatus -> Power is off\n"));
  EXPECT_EQ(device_.UsbNvmeReset(0, 0), 1);  // the jig's power-off, flag untouched
  EXPECT_EQ(device_.UsbNvmeRelink(1, 0), 1);
  EXPECT_EQ(device_.UsbStatus(0, 1, &status, &link), 1);
  EXPECT_EQ(status, 3);  // powered, link up
  EXPECT_EQ(device_.CloseEnable(), 0);
  std::vector<std::string> jig;
  for (const std::string& cdb : Cdbs(kMaker)) {
    if (cdb == kJigOn || cdb == kJigOff || cdb == kJigStatus) jig.push_back(cdb);
  }
  EXPECT_EQ(jig, Rows({kJigOff, kJigStatus, kJigOff, kJigOn, kJigStatus}));
}

TEST_F(MakerPower, ReconnectSendsNothing) {
  EXPECT_EQ(device_.UsbReconnect(), 0);
  EXPECT_EQ(RequestCount(kMaker), 0u);
}

TEST_F(MakerPower, PatchAlreadySetSendsNoWriteNorRestart) {
  SetPhyPatch(1);
  EXPECT_EQ(device_.UsbCheckAndPutBridgePatch(2, 0), 1);
  for (const std::string& cdb : Cdbs(kMaker)) EXPECT_EQ(cdb.substr(0, 2), "E2") << cdb;
}

TEST_F(MakerPower, PatchWrittenRestartsTheBridgeAndClosesItsHandle) {
  SetPhyPatch(2);
  EXPECT_EQ(device_.UsbCheckAndPutBridgePatch(2, 0), 1);
  const auto cdbs = Cdbs(kMaker);
  ASSERT_FALSE(cdbs.empty());
  EXPECT_EQ(cdbs.back(), kRestart);
  EXPECT_TRUE(device_.BridgeHandle().is_invalid());
  EXPECT_TRUE(Logged("NvmeSSD::UsbCheckAndPutBridgePatch -> Bridge fw restart ret: 0x00000000\n"));
  EXPECT_TRUE(
      Logged("NvmeSSD::UsbCheckAndPutBridgePatch -> status: 0x00000000, Write data: "
             "0x00000001\n"));
}

TEST_F(MakerPower, ReopenAfterTheRestartOpensTheBridgeAgain) {
  SetPhyPatch(2);
  ASSERT_EQ(device_.UsbCheckAndPutBridgePatch(2, 0), 1);
  ASSERT_EQ(device_.CloseEnable(), 0);
  Sleep(2000);  // the bridge is back on the bus
  EXPECT_EQ(device_.OpenUsbDisk(DiskOf(kMaker)), 1);
  EXPECT_FALSE(Logged("The usb device already open!\n"));
  ASSERT_FALSE(device_.BridgeHandle().is_invalid());
  SptiUpdate update;
  BYTE setting = 0;
  EXPECT_EQ(update.read_phy_patch(device_.BridgeHandle(), &setting), 0);
  EXPECT_EQ(setting, 1);
  // Opened whole, the same disk again counts as already open.
  EXPECT_EQ(device_.OpenUsbDisk(DiskOf(kMaker)), 1);
  EXPECT_TRUE(Logged("The usb device already open!\n"));
}

}  // namespace
}  // namespace usb_test
