// Link and power control of the SSD behind each bridge kind through the
// exports: the control requests each bridge receives, their waits on the
// machine clock, and the power state each bridge then reports.
#include "exports_machine.h"

namespace exports_test {
namespace {

using Rows = std::vector<std::string>;

// Exact CDB texts of the kAsmediaPort bridge's power and status requests; that port's whole trace
// is compared row for row against them, so any extra request fails the test.
constexpr const char* kAsPowerOn = "EA5A0100000000000000000000000000";
constexpr const char* kAsPowerOff = "EA5A0001000000000000000000000000";
constexpr const char* kAsStatus = "EB5A0200000000000000000000400000";
// CDB texts of the jig requests on kMakerPort; only trace rows equal to one of these three are
// kept, so other requests to that bridge do not affect the check.
constexpr const char* kJigOn = "E3000000310000000100000000000000";
constexpr const char* kJigOff = "E3000000310000000000000000000000";
constexpr const char* kJigStatus = "E2000000B20000000000000001000000";

class UsbBridges : public ExportsTest {
 protected:
  static constexpr int kSlot = 3;

  // Sets USB mode before opening the port's disk in kSlot, asserting both calls return 1, then
  // marks so that the traces read later hold only what the test itself sends.
  void Open(int port) {
    ASSERT_EQ(QRX(NvmeSetUsbMode)(1), 1);
    ASSERT_EQ(QRX(NvmeOpenByInst)(kSlot, DiskByNumber(DiskOfPort(port))), 1);
    Mark();
  }
  // The status starts at -1 so that an export which writes nothing shows; link may be null, and
  // the export itself must return 1.
  int Status(int* link = nullptr) {
    int status = -1;
    EXPECT_EQ(QRX(NvmeUsbStatus)(0, 1, &status, link, kSlot), 1);
    return status;
  }
  // The JMicron control codes since the mark, with their machine times.
  std::vector<std::pair<DWORD, ULONGLONG>> JmicronControls() const {
    std::vector<std::pair<DWORD, ULONGLONG>> out;
    for (const auto& record : Requests(UsbTraceDevice(kJmicronPort))) {
      // Records without an object under "decoded", or without a "control" member, are skipped; a
      // missing "ms" reads as 0.
      const auto decoded = record.value("decoded", nlohmann::json());
      if (decoded.is_object() && decoded.contains("control"))
        out.emplace_back(decoded["control"].get<DWORD>(), record.value("ms", ULONGLONG{0}));
    }
    return out;
  }
};

TEST_F(UsbBridges, AsmediaPowerOffStatusAndRelink) {
  Open(kAsmediaPort);
  EXPECT_EQ(QRX(NvmeUsbPowerOff)(0, 0, kSlot), 1);
  int link = -1;
  EXPECT_EQ(Status(&link), 0);
  EXPECT_EQ(link, 0);
  EXPECT_EQ(QRX(NvmeUsbRelink)(2, 1, kSlot), 1);
  // After relink(2, 1) the bridge reports status 3 and link 0x0302; each Status call shows up as
  // one kAsStatus row in the trace.
  EXPECT_EQ(Status(&link), 3);
  EXPECT_EQ(link, 0x0302);
  EXPECT_EQ(Cdbs(UsbTraceDevice(kAsmediaPort)),
            (Rows{kAsPowerOff, kAsStatus, kAsPowerOn, kAsStatus}));
}

TEST_F(UsbBridges, JmicronPowerCycleWaitsOnTheMachineClock) {
  Open(kJmicronPort);
  EXPECT_EQ(QRX(NvmeUsbPowerOff)(0, 0, kSlot), 1);
  EXPECT_EQ(Status(), 0);
  // Power-on must hold the caller at least 4000 ms on GetTickCount64, and the controls sent by
  // power-off and power-on must be spaced by at least 1000 ms on their recorded times.
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(QRX(NvmeUsbPowerOn)(0, 0, kSlot), 1);
  EXPECT_GE(GetTickCount64() - before, 4000u);
  EXPECT_EQ(Status(), 1);
  const auto controls = JmicronControls();
  ASSERT_EQ(controls.size(), 4u);
  EXPECT_EQ(controls[0].first, 6u);  // normal shutdown
  EXPECT_EQ(controls[1].first, 1u);  // power off
  EXPECT_GE(controls[1].second - controls[0].second, 1000u);
  EXPECT_EQ(controls[2].first, 2u);
  EXPECT_EQ(controls[3].first, 3u);
  EXPECT_GE(controls[3].second - controls[2].second, 1000u);
}

TEST_F(UsbBridges, JmicronResetAndReconnect) {
  Open(kJmicronPort);
  EXPECT_EQ(QRX(NvmeUsbReset)(0x12345678, 0, kSlot), 0);  // no request for another address
  EXPECT_EQ(QRX(NvmeUsbReset)(0xFFFFFFFF, 0, kSlot), 1);
  EXPECT_EQ(QRX(NvmeUsbReconnect)(kSlot), 1);
  std::vector<DWORD> codes;
  for (const auto& control : JmicronControls()) codes.push_back(control.first);
  EXPECT_EQ(codes, (std::vector<DWORD>{6, 1, 2, 5}));  // off, then on; reconnect
}

TEST_F(UsbBridges, MakersBridgePowersThroughTheJig) {
  Open(kMakerPort);
  EXPECT_EQ(QRX(NvmeUsbPowerOff)(0, 0, kSlot), 1);
  EXPECT_EQ(Status(), 0);
  EXPECT_EQ(QRX(NvmeUsbRelink)(1, 0, kSlot), 1);
  EXPECT_EQ(Status(), 3);
  Rows jig;
  for (const std::string& cdb : Cdbs(UsbTraceDevice(kMakerPort))) {
    if (cdb == kJigOn || cdb == kJigOff || cdb == kJigStatus) jig.push_back(cdb);
  }
  EXPECT_EQ(jig, (Rows{kJigOff, kJigStatus, kJigOn, kJigStatus}));
}

// The USB operations need an open slot like every controller operation.
TEST_F(UsbBridges, RefuseAClosedSlotAndSendNothing) {
  // -1 shows that nothing was written for the unopened slot.
  int status = -1;
  EXPECT_EQ(QRX(NvmeUsbStatus)(0, 1, &status, nullptr, kSlot), 0);
  EXPECT_EQ(QRX(NvmeUsbPowerOff)(0, 0, kSlot), 0);
  EXPECT_EQ(QRX(NvmeUsbCheckAndPutBridgePatch)(1, 0, kSlot), 0);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(Requests("").empty());
}

}  // namespace
}  // namespace exports_test
