// The QC1300 edition-A chains on drives as shipped (SPI code running, NOR
// locked), on an AHCI port and behind a USB-SATA bridge: with DL_MODE the
// unlock image releases the NOR before the drive goes back to its ROM code
// and the new SPI code comes in; without it only the LLF part runs. The
// chain runs to its end without a power cycle and posts no device state.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "Messages.h"
#include "fast_clock.h"
#include "qc1300_chain_fixture.h"
#include "sim/machine.h"

namespace qc1300_test {
namespace {

class Qc1300Flow : public Qc1300ChainTest {
 protected:
  // Binds `disk` as shipped: its SPI code keeps the NOR locked (edition C
  // leaves it open), or `open` after all.
  void BindShipped(DWORD disk, bool open = false) {
    Bind(disk);
    open = open || disk == kEditionCDisk || disk == kEditionCBridgeDisk;
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(open ? 0 : 1));
    (void)Drive().DeviceClose();
    platform::debug::ClearCaptured();
    (void)TakePosts();
  }
};

const std::vector<std::string> kLlfPart = {
    "Check Flash Type  -> Pass",  "Download banka1  -> Pass", "Load Configure File  -> Pass",
    "Download FC Table  -> Pass", "Llf Init -> Pass",         "Do LLF  -> Pass"};

std::vector<std::string> WithLlfPart(std::vector<std::string> head) {
  head.insert(head.end(), kLlfPart.begin(), kLlfPart.end());
  return head;
}

TEST_F(Qc1300Flow, NormalChainOnEachLink) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  const std::vector<std::string> eaDownload = WithLlfPart(
      {"Download banka1  -> Pass", "Llf Init -> Pass", "Reset Device  -> Pass",
       "Prepare For Download Spi  -> Pass", "Download Spi  -> Pass", "Set Flash Type  -> Pass",
       "Set LLF Tag  -> Pass", "Reset Device to SPI Code  -> Pass"});
  struct Case {
    const char* name;
    DWORD disk;
    bool dlMode;
    std::vector<std::string> steps;
    int stepCount;
  };
  const Case cases[] = {
      {"AhciDlMode", kAhciFlowDisk, true, eaDownload, 14},
      {"AhciNoDlMode", kAhciFlowDisk, false, kLlfPart, 6},
      {"BridgeDlMode", kBridgeFlowDisk, true, eaDownload, 14},
      {"BridgeNoDlMode", kBridgeFlowDisk, false, kLlfPart, 6},
  };
  KeepNor(kAhciFlowDisk);
  KeepNor(kBridgeFlowDisk);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Configure(each.dlMode);
    // As shipped, whatever a test before left the drive running: its SPI
    // code, which keeps the NOR locked. Without DL_MODE the flow reads the
    // flash type the download case before it wrote.
    if (each.dlMode) {
      ASSERT_NO_FATAL_FAILURE(Ship(each.disk));
    }
    Bind(each.disk);
    ASSERT_TRUE(Drive().DeviceOpen() && Drive().DeviceLockNor(1));
    (void)Drive().DeviceClose();
    platform::debug::ClearCaptured();
    const BOOL result = Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE);
    EXPECT_EQ(result, 1) << Narrow(CString(Operation().m_szMessage));
    EXPECT_EQ(StepTexts(), Numbered(each.steps, 0));
    EXPECT_EQ(Operation().m_nStep, static_cast<int>(each.steps.size()));
    EXPECT_EQ(Operation().m_nStepCount, each.stepCount);
    // Behind the bridge each reset disables and enables the bridge once: the
    // bridge shows the drive it had before the reboot until then.
    EXPECT_EQ(BridgeToggles(), each.disk == kBridgeFlowDisk && each.dlMode ? 2 : 0);
    // The download goes back to the ROM code, then into the new SPI code.
    EXPECT_EQ(RebootTargets(), each.dlMode ? (std::vector<DWORD>{0, 1}) : std::vector<DWORD>());
    std::vector<UINT> messages;
    for (const auto& post : TakePosts()) {
      if (post.message != WM_UPDATE_PROGRESS && post.message != WM_STEP_END)
        messages.push_back(post.message);
    }
    EXPECT_EQ(messages, std::vector<UINT>{WM_MP_FINISHED});
    if (!each.dlMode) continue;
    // The new SPI image, its settings words and tag.
    const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 12);
    EXPECT_EQ(std::string(nor.begin(), nor.end()), spi_);
    const std::vector<BYTE> sector = ReadBlocks(0xBFC7FE00);
    EXPECT_EQ(WordAt(sector, 0x1E0), 0x18A25u);
    EXPECT_EQ(WordAt(sector, 0x1E4), 0x101u);
    EXPECT_EQ(WordAt(sector, 0x1E8), 0x3u);
    EXPECT_EQ(WordAt(sector, 0x1FC), 0xAA55AA55u);
  }
}

}  // namespace
}  // namespace qc1300_test

namespace qc1300_test {
namespace {

// The whole-system chains of the three editions on a drive in EA mode
// whose NOR is open, on an AHCI port and behind a USB-SATA bridge, with
// DL_MODE on and off: edition A and B clear the partitions first and enter
// the LLF mode before the reset; edition B counts from step 1, and of 15
// steps where edition A counts 10 without DL_MODE; edition C's
// chain is picked by FlashVendorNum (bits 12-15 of 7: Improve; it tags and
// resets a drive with SPI code even without DL_MODE). Edition A's chain
// releases no NOR: a locked one stops it at the download.
TEST_F(Qc1300Flow, WholeSystemChainsOfEachEdition) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  const std::string del = "Clear Partition  -> Pass";
  const std::string llfMode = "Switch To Llf Mode  ->   Pass";
  const std::string reset = "Reset Device  -> Pass";
  const std::vector<std::string> download = {"Download Spi  -> Pass", "Set Flash Type  -> Pass",
                                             "Set LLF Tag  -> Pass",
                                             "Reset Device to SPI Code  -> Pass"};
  auto with = [&](std::vector<std::string> head, bool body) {
    if (body) head.insert(head.end(), download.begin(), download.end());
    return WithLlfPart(std::move(head));
  };
  // What the resets ask for: the drive goes back to its ROM code for the
  // download and into the new SPI code after it; without the download it
  // reboots as at power-on.
  const std::vector<DWORD> romThenSpi = {0, 1};
  const std::vector<DWORD> asPowerOn = {2};
  struct Case {
    const char* name;
    DWORD disk;
    bool dlMode;
    const char* vendor;
    int first;
    std::vector<std::string> steps;
    std::vector<DWORD> reboots;
    bool locked = false;
    int toggles = 0;     // how often the bridge was disabled and enabled
    int stepCount = 15;  // the steps the chain's progress counts
  };
  const Case cases[] = {
      {"ALockedNor",
       kAhciFlowDisk,
       true,
       "0x041D2010",
       0,
       {del, llfMode, reset, "Prepare For Download Spi  -> Pass",
        "Download Spi  -> Erase nor flash fail"},
       {0},
       true},
      {"ADlMode", kAhciFlowDisk, true, "0x041D2010", 0,
       with({del, llfMode, reset, "Prepare For Download Spi  -> Pass"}, true), romThenSpi},
      {"ANoDlMode", kAhciFlowDisk, false, "0x041D2010", 0, with({del, llfMode, reset}, false),
       asPowerOn, false, 0, 10},
      {"BDlMode", kEditionBDisk, true, "0x041D2010", 1, with({del, llfMode, reset}, true),
       romThenSpi},
      {"BNoDlMode", kEditionBDisk, false, "0x041D2010", 1, with({del, llfMode, reset}, false),
       asPowerOn},
      {"CDlMode", kEditionCDisk, true, "0x041D2010", 0, with({llfMode, reset}, true), romThenSpi},
      {"CNoDlMode", kEditionCDisk, false, "0x041D2010", 0, with({llfMode}, false), {}},
      {"CImproveDlMode", kEditionCDisk, true, "0x041D7010", 0,
       with({"Set LLF Tag  -> Pass", reset, llfMode}, true), romThenSpi},
      // The SPI code there: tagged and reset into its firmware all the same.
      {"CImproveNoDlMode", kEditionCDisk, false, "0x041D7010", 0,
       with({"Set LLF Tag  -> Pass", reset}, false), asPowerOn},
      // Behind the bridge editions A and B toggle it at each reset; edition
      // C's reset counts the toggle as done, only its reset into the SPI
      // code toggles.
      {"ABridgeDlMode", kBridgeFlowDisk, true, "0x041D2010", 0,
       with({del, llfMode, reset, "Prepare For Download Spi  -> Pass"}, true), romThenSpi, false,
       2},
      {"ABridgeNoDlMode", kBridgeFlowDisk, false, "0x041D2010", 0,
       with({del, llfMode, reset}, false), asPowerOn, false, 1, 10},
      {"BBridgeDlMode", kEditionBBridgeDisk, true, "0x041D2010", 1,
       with({del, llfMode, reset}, true), romThenSpi, false, 2},
      {"BBridgeNoDlMode", kEditionBBridgeDisk, false, "0x041D2010", 1,
       with({del, llfMode, reset}, false), asPowerOn, false, 1},
      {"CBridgeDlMode", kEditionCBridgeDisk, true, "0x041D2010", 0, with({llfMode, reset}, true),
       romThenSpi, false, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Configure(each.dlMode, each.vendor);
    // Each case from the SPI code the drive boots.
    sim::Machine::Current().PowerCycle();
    BindShipped(each.disk, !each.locked);
    ASSERT_TRUE(Operation().IsRunInEaMode(&Operation().m_bEaMode));
    ASSERT_EQ(Operation().m_bEaMode, 1);
    const std::vector<BYTE> norBefore = ReadBlocks(0xBFC40000, 12);
    const std::vector<BYTE> sectorBefore = ReadBlocks(0xBFC7FE00);
    const BOOL result = Operation().StartMPWholeSystemWithoutBridge();
    EXPECT_EQ(result, each.locked ? 0 : 1) << Narrow(CString(Operation().m_szMessage));
    EXPECT_EQ(StepTexts(), Numbered(each.steps, each.first));
    EXPECT_EQ(RebootTargets(), each.reboots);
    EXPECT_EQ(BridgeToggles(), each.toggles);
    EXPECT_EQ(Operation().m_nStepCount, each.stepCount);
    if (each.dlMode && !each.locked) {
      const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 12);
      EXPECT_EQ(std::string(nor.begin(), nor.end()), spi_);
      EXPECT_EQ(WordAt(ReadBlocks(0xBFC7FE00), 0x1FC), 0xAA55AA55u);
    } else {
      // Without DL_MODE, or stopped before it, the SPI flash is as it was.
      EXPECT_EQ(ReadBlocks(0xBFC40000, 12), norBefore);
      EXPECT_EQ(ReadBlocks(0xBFC7FE00), sectorBefore);
    }
  }
}

// Editions B and C behind a USB-SATA bridge: their normal chains as on the
// AHCI port, and each reset toggles the bridge once, but for the one that
// counts the toggle as done.
TEST_F(Qc1300Flow, EditionsBehindTheBridge) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  struct Case {
    const char* name;
    DWORD disk;
    const char* vendor;
    int first;
    std::vector<std::string> head;
    int toggles;
  };
  const std::vector<std::string> download = {"Download Spi  -> Pass", "Set Flash Type  -> Pass",
                                             "Set LLF Tag  -> Pass",
                                             "Reset Device to SPI Code  -> Pass"};
  const Case cases[] = {
      {"EditionB",
       kEditionBBridgeDisk,
       "0x041D2010",
       1,
       {"Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass"},
       2},
      {"EditionC",
       kEditionCBridgeDisk,
       "0x041D2010",
       0,
       {"Set LLF Tag  -> Pass", "Reset Device  -> Pass", "Switch To Llf Mode  ->   Pass"},
       2},
      // The Improve chain's reset counts the toggle as done: only the reset
      // into the SPI code toggles the bridge.
      {"EditionCImprove", kEditionCBridgeDisk, "0x041D7010", 0, {"Reset Device  -> Pass"}, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    Configure(true, each.vendor);
    BindShipped(each.disk);
    ASSERT_EQ(Drive().m_bUsbSataBridge, 1);
    const BOOL result = Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE);
    EXPECT_EQ(result, 1) << Narrow(CString(Operation().m_szMessage));
    std::vector<std::string> steps = each.head;
    steps.insert(steps.end(), download.begin(), download.end());
    EXPECT_EQ(StepTexts(), Numbered(WithLlfPart(steps), each.first));
    EXPECT_EQ(BridgeToggles(), each.toggles);
    EXPECT_EQ(RebootTargets(), (std::vector<DWORD>{0, 1}));
    const std::vector<BYTE> nor = ReadBlocks(0xBFC40000, 12);
    EXPECT_EQ(std::string(nor.begin(), nor.end()), spi_);
    EXPECT_EQ(WordAt(ReadBlocks(0xBFC7FE00), 0x1FC), 0xAA55AA55u);
  }
}

}  // namespace
}  // namespace qc1300_test

namespace qc1300_test {
namespace {

// The LLF init of the chain, on a drive seen through a hub (m_bWithBridge)
// and without: the same command, polls and text; the hub form logs under
// its own name and begins its step again once the drive is open (a second
// progress post at the step's share), closes the drive after the command
// and opens it again for the polls. Edition C's chain without DL_MODE runs
// the LLF part alone on a drive as shipped.
TEST_F(Qc1300Flow, LlfInitWithAndWithoutTheHub) {
  // The drives come back from their reboots within rounds that are
  // counted, never timed from above.
  const test_support::FastClock fast(1000.0);
  struct Case {
    int withBridge;
    const char* log;
  };
  const Case cases[] = {{0, "MPTestOperationQC1300Sata::LlfInitWithoutHub -> waitTime: "},
                        {1, "MPTestOperationQC1300Sata::LlfInitWithHub -> waitTime: "}};
  std::vector<std::vector<WPARAM>> progress;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.withBridge);
    Configure(false);
    BindShipped(kEditionCDisk);
    Operation().m_bWithBridge = each.withBridge;
    EXPECT_EQ(Operation().StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1);
    EXPECT_EQ(StepTexts(), Numbered(kLlfPart, 0));
    int logged = 0;
    for (const std::string& line : Lines()) logged += line.starts_with(each.log);
    EXPECT_EQ(logged, 1);
    std::vector<WPARAM> posts;
    for (const auto& post : TakePosts()) {
      if (post.message == WM_UPDATE_PROGRESS) posts.push_back(post.wParam);
    }
    progress.push_back(posts);
  }
  // The LLF init is the chain's fifth step (4 of 15 passed): 26 %.
  std::vector<WPARAM> withHub = progress[0];
  const auto at = std::find(withHub.begin(), withHub.end(), WPARAM{26});
  ASSERT_NE(at, withHub.end());
  withHub.insert(at, WPARAM{26});
  EXPECT_EQ(progress[1], withHub);
}

}  // namespace
}  // namespace qc1300_test
