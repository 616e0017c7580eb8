// The reset of a QC1300 drive behind a USB-SATA bridge: after the reboot
// and its wait the program polls the hub port once a second, two rounds per
// second of the reboot wait. The bridge keeps showing no
// disk until it is disabled and enabled after the drive came back; the
// program does that once: at the first round that shows the disk, or at
// the half-way round when none does. The drives differ only in how long
// they stay away after the reboot.
#include <string>
#include <vector>

#include "hub_polls.h"
#include "qc1300_chain_fixture.h"

namespace qc1300_test {
namespace {

struct RescanRow {
  const char* name;
  DWORD disk;
  int toggleDone;  // the reset's argument: the toggle counted as done
  int rounds;      // hub port polls after the reboot
  int toggles;
  const char* text;
  const char* lastLine;  // the rescan's last log line
};

void PrintTo(const RescanRow& row, std::ostream* out) { *out << row.name; }

class Qc1300BridgeRescan : public Qc1300ChainTest,
                           public ::testing::WithParamInterface<RescanRow> {};

TEST_P(Qc1300BridgeRescan, TogglesTheBridgeOnceAtItsRound) {
  const RescanRow& row = GetParam();
  // A reboot wait of 30 s: 60 rounds, the half-way one round 30. The
  // late drive comes back 55 s after its reboot: past the wait, before the
  // half-way round.
  Configure(true, "0x041D2010", 30);
  Bind(row.disk);
  ASSERT_EQ(Drive().m_bUsbSataBridge, 1);
  const DEVINST before = Drive().m_devInst;
  const BOOL found = Operation().ResetDevice(0, row.toggleDone);
  EXPECT_EQ(found, row.lastLine == nullptr ? 1 : 0);
  EXPECT_EQ(StepTexts(), (std::vector<std::string>{row.text}));
  EXPECT_EQ(test_support::HubPollsAfterReboots(Window().RecordsFromFiles(), DiskKey(row.disk)),
            std::vector<int>{row.rounds});
  EXPECT_EQ(BridgeToggles(), row.toggles);
  EXPECT_EQ(RebootTargets(), std::vector<DWORD>{0});
  std::string last;
  for (const std::string& line : Lines()) {
    if (line.starts_with("MPTestOperationQC1300Sata::RescanDeviceWithUsbSataBridge")) last = line;
  }
  if (row.lastLine != nullptr) {
    EXPECT_EQ(last, row.lastLine);
    return;
  }
  // Bound to the drive's new instance, which answers.
  EXPECT_TRUE(last.find("Get ata device, Port: ") != std::string::npos) << last;
  EXPECT_NE(Drive().m_devInst, before);
  EXPECT_EQ(Drive().m_devInst, DiskInstance(row.disk));
  ASSERT_TRUE(Drive().DeviceOpen());
  DWORD mode = 0;
  EXPECT_TRUE(Drive().DeviceReadReg(0xFF501020, sizeof mode, &mode));
}

constexpr char kTimeout[] =
    "MPTestOperationQC1300Sata::RescanDeviceWithUsbSataBridge -> [DUT 0] Scan device timeout\n";

INSTANTIATE_TEST_SUITE_P(
    ReturnDelays, Qc1300BridgeRescan,
    ::testing::Values(
        // Back within the reboot wait: the first round shows the disk; the
        // bridge is toggled there all the same and the disk taken next.
        RescanRow{"BackWithinTheWait", kBridgeFlowDisk, 0, 2, 1,
                  "-- Step 00 -- Reset Device  -> Pass", nullptr},
        // With the toggle counted as done the first disk shown is taken.
        RescanRow{"BackWithinTheWaitToggleDone", kBridgeFlowDisk, 1, 1, 0,
                  "-- Step 00 -- Reset Device  -> Pass", nullptr},
        // Back after the wait: no round shows a disk, the bridge is toggled
        // at round 30 of 60 and the drive is there at round 31.
        RescanRow{"BackBeforeTheHalfWayRound", kLateBridgeDisk, 0, 31, 1,
                  "-- Step 00 -- Reset Device  -> Pass", nullptr},
        // Not back by the toggle at round 30: the rounds run out.
        RescanRow{"NotBackByTheHalfWayRound", kLostBridgeDisk, 0, 60, 1,
                  "-- Step 00 -- Reset Device  -> Rescan bridge and device fail", kTimeout}),
    [](const ::testing::TestParamInfo<RescanRow>& row) { return row.param.name; });

}  // namespace
}  // namespace qc1300_test
