// The LLF and MP flows of a QC1100 NVMe drive, chain by chain: what each
// stage sends, leaves in the drive's NOR and RAM, posts and reports, and
// where it stops for the power cycle.
#include <cstdio>
#include <string>
#include <vector>

#include "DeviceState.h"
#include "flash_test_support.h"
#include "flow_fixture.h"

namespace drive_test {
namespace {

constexpr DWORD kNorWindow = 0xBFC40000;
constexpr DWORD kRomResetWord = 0xA003FFFC;

std::string Text(const MPTestOperation& operation) {
  return platform::ToUtf8(operation.m_szMessage);
}

// The drive's mode as the flow's entry reads it.
struct Mode {
  int wholeSystem = -1;
  int ea = -1;
};
Mode ModeOf(MPTestOperation& operation) {
  Mode mode;
  EXPECT_EQ(operation.IsDeviceWholeSystem(&mode.wholeSystem), 1);
  EXPECT_EQ(operation.IsRunInEaMode(&mode.ea), 1);
  return mode;
}

// The vendor requests of a stage in order: "opcode/sub" in hex, with the
// parameter word for control requests (a mode, what an erase takes) and the
// address for register and block reads and writes. A verified run of 512-byte
// pieces (each written, then read back) is one entry "pieces <first> xN";
// the LLF response polls in a row are one entry, however many the
// machine's clock allowed.
std::vector<std::string> Requests(const std::vector<VendorCommand>& commands) {
  std::vector<std::string> requests;
  DWORD runNext = 0;
  int pieces = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const VendorCommand& c = commands[i];
    char name[40];
    const bool piece = c.opcode == kVendorWrite && c.sub == kBlockSub && i + 1 < commands.size() &&
                       commands[i + 1].opcode == kVendorRead && commands[i + 1].sub == kBlockSub &&
                       commands[i + 1].cdw12 == c.cdw12;
    if (piece) {
      if (pieces > 0 && c.cdw12 == runNext) {
        ++pieces;
        requests.back() =
            requests.back().substr(0, requests.back().rfind(' ')) + " x" + std::to_string(pieces);
      } else {
        pieces = 1;
        (void)std::snprintf(name, sizeof name, "pieces %08x x1", static_cast<unsigned>(c.cdw12));
        requests.emplace_back(name);
      }
      runNext = c.cdw12 + 512;
      ++i;
      continue;
    }
    pieces = 0;
    if (IsControl(c, c.sub)) {
      (void)std::snprintf(name, sizeof name, "%02x/%02x %x", static_cast<unsigned>(c.opcode),
                          static_cast<unsigned>(c.sub), static_cast<unsigned>(c.parameter));
    } else if (c.sub == kRegisterSub || c.sub == kBlockSub) {
      (void)std::snprintf(name, sizeof name, "%02x/%02x %08x", static_cast<unsigned>(c.opcode),
                          static_cast<unsigned>(c.sub), static_cast<unsigned>(c.cdw12));
    } else {
      (void)std::snprintf(name, sizeof name, "%02x/%02x", static_cast<unsigned>(c.opcode),
                          static_cast<unsigned>(c.sub));
    }
    if (IsLlfResponseRead(c) && !requests.empty() && requests.back() == name) continue;
    requests.emplace_back(name);
  }
  return requests;
}

// The NVMe drive in EA mode on an edition C controller with DL_MODE: back
// to its ROM code (its SPI unlocked and LLF mode first), new SPI code and
// its settings from the ROM code, then the LLF from that SPI code, each
// stage ended by the power cycle that the next one needs.
TEST_F(FlowTest, TheNormalChainGoesThroughRomResetSpiAndLlfAcrossTwoPowerCycles) {
  const KeptSettings kept(kEaDrive);
  SetBoot(kEaDrive, true, false);
  Configure({"DL_MODE=1"});

  // Stage 1: back to the ROM code.
  MPTestOperationQC1100Nvme& first = BindFlow(kEaDrive);
  ASSERT_EQ(first.StartOperationWithoutBridge(DEVICE_STATE_IDLE), 1);
  auto posts = TakePosts();
  EXPECT_EQ(FlowPosts(posts), std::vector<std::string>{"state 3"});
  EXPECT_EQ(ProgressPosts(posts), (std::vector<int>{0, 13}));
  EXPECT_EQ(Text(first), "-- Step 02 -- Reset Device to ROM Code  -> Pass");
  EXPECT_EQ(first.m_nStep, 3);
  EXPECT_EQ(Memory(kQc1100Banka1, kUnlockBytes), unlock_);
  EXPECT_EQ(Memory(kRomResetWord, 4), WordBytes(0));
  const std::vector<std::string> romReset = Requests(VendorCommands());
  PowerCycle(kEaDrive);

  // Stage 2: the ROM code takes the SPI code and its settings.
  MPTestOperationQC1100Nvme& second = BindFlow(kEaDrive);
  const Mode rom = ModeOf(second);
  EXPECT_EQ(rom.ea, 0);
  EXPECT_EQ(rom.wholeSystem, 0);
  Mark();
  ASSERT_EQ(second.StartOperationWithoutBridge(DEVICE_STATE_ROM_RESET_DONE), 1);
  posts = TakePosts();
  EXPECT_EQ(FlowPosts(posts), std::vector<std::string>{"state 4"});
  EXPECT_EQ(ProgressPosts(posts), (std::vector<int>{0, 6}));
  EXPECT_EQ(Text(second), "-- Step 01 -- Set Flash Type  -> Pass");
  EXPECT_TRUE(Logged("MPTestOperation::StartMPNormalWithoutBridge -> [DUT 0] Current state: 3\n"));
  const std::vector<BYTE> nor = Memory(kNorWindow, kSpiImageBytes);
  EXPECT_EQ(nor, spiImage_);
  const std::vector<BYTE> sector = Memory(kSettingsSector, 512);
  EXPECT_EQ(WordAt(sector, 0x1E0), 0x18A25u);
  EXPECT_EQ(WordAt(sector, 0x1EC), 0xF6543210u);
  const std::vector<std::string> spi = Requests(VendorCommands());
  PowerCycle(kEaDrive);

  // Stage 3: the new SPI code (EA mode again) formats the NAND.
  MPTestOperationQC1100Nvme& third = BindFlow(kEaDrive);
  EXPECT_EQ(ModeOf(third).ea, 1);
  Mark();
  ASSERT_EQ(third.StartOperationWithoutBridge(DEVICE_STATE_SPI_DONE), 1);
  posts = TakePosts();
  EXPECT_EQ(FlowPosts(posts), (std::vector<std::string>{"finished 0 1", "state 0"}));
  EXPECT_EQ(ProgressPosts(posts), (std::vector<int>{0, 20, 40, 60, 80, 100}));
  EXPECT_EQ(Text(third), "-- Step 04 -- Do LLF  -> Pass");
  EXPECT_EQ(third.m_nStep, 5);
  EXPECT_EQ(Memory(kQc1100Banka1, kBanka1Bytes), banka1_);
  EXPECT_EQ(Memory(kQc1100BankImage, kBankImageBytes), bankImage_);
  const std::vector<std::string> llf = Requests(VendorCommands());

  // The requests of each stage, in order: the entry's strap and mode
  // reads first.
  EXPECT_EQ(romReset, (std::vector<std::string>{
                          "fa/00 ff501018", "fa/00 ff501020", "fa/00 a003ffd0",
                          "pieces 80100000 x2",  // SPI version, unlock image
                          "fc/04 1",             // LLF mode
                          "fa/00 ff501020", "fb/00 a003fffc", "fa/00 a003fffc"  // ROM reset word
                      }));
  EXPECT_EQ(spi, (std::vector<std::string>{
                     "fa/00 ff501018", "fa/00 ff501020", "fc/00 0",
                     "pieces bfc40000 x12",                   // NOR erase, SPI image
                     "fa/01 bfc7fe00", "pieces bfc7fe00 x1",  // flash type
                     "fa/01 bfc7fe00", "pieces bfc7fe00 x1"   // mapping
                 }));
  EXPECT_EQ(llf, (std::vector<std::string>{
                     "fa/00 ff501018", "fa/00 ff501020", "fa/00 ff501020",
                     "fa/00 a003ffe0",       // flash type from the EA mirror
                     "pieces 80100000 x8",   // banka1
                     "pieces 8021f000 x8",   // configuration
                     "fc/47 ffff", "fa/41",  // LLF init and its polls
                     "pieces 00100000 x3",   // bank image
                     "fc/46 0", "fa/41"      // LLF all and its polls
                 }));

  // The formatted drive starts its full firmware at the next power-on.
  PowerCycle(kEaDrive);
  EXPECT_EQ(ModeOf(BindFlow(kEaDrive)).wholeSystem, 1);
  SetBoot(kEaDrive, true, false);
}

// The LLF phase alone, and the denominator it counts against: out of the
// whole chain's fifteen on a fresh start, out of its own five on a resume.
struct LlfPhaseRow {
  const char* name;
  const char* drive;
  bool tagged;
  std::vector<std::string> settings;
  int startState;
  std::vector<int> progress;
};

class LlfPhase : public FlowTest, public ::testing::WithParamInterface<LlfPhaseRow> {};

TEST_P(LlfPhase, RunsItsFiveStepsAgainstItsDenominator) {
  const LlfPhaseRow& row = GetParam();
  const KeptSettings kept(row.drive);
  // The flash type an earlier SPI phase left in the NOR.
  ASSERT_TRUE(ControllerOf(row.drive).WriteMemory(kSettingsSector + 0x1E0, WordBytes(0x18A25)));
  SetBoot(row.drive, row.tagged, false);
  Configure(row.settings);
  MPTestOperationQC1100Nvme& flow = BindFlow(row.drive);
  ASSERT_EQ(flow.StartOperationWithoutBridge(row.startState), 1) << Text(flow);
  const auto posts = TakePosts();
  EXPECT_EQ(FlowPosts(posts), (std::vector<std::string>{"finished 0 1", "state 0"}));
  EXPECT_EQ(ProgressPosts(posts), row.progress);
  EXPECT_EQ(flow.m_nStep, 5);
  EXPECT_EQ(flow.m_nStepCount, row.progress.size() == 6 && row.progress[1] == 20 ? 5 : 15);
  EXPECT_EQ(Text(flow), "-- Step 04 -- Do LLF  -> Pass");
  SetBoot(row.drive, row.tagged, false);
}

INSTANTIATE_TEST_SUITE_P(Flows, LlfPhase,
                         ::testing::Values(LlfPhaseRow{"RomDriveWithoutDlMode",
                                                       kRomDrive,
                                                       false,
                                                       {"DL_MODE=0"},
                                                       DEVICE_STATE_IDLE,
                                                       {0, 6, 13, 20, 26, 100}},
                                           LlfPhaseRow{"EaDriveWithoutDlMode",
                                                       kFlowDrive,
                                                       true,
                                                       {"DL_MODE=0"},
                                                       DEVICE_STATE_IDLE,
                                                       {0, 6, 13, 20, 26, 100}},
                                           LlfPhaseRow{"ResumedAfterTheSpiPhase",
                                                       kFlowDrive,
                                                       true,
                                                       {"DL_MODE=1"},
                                                       DEVICE_STATE_SPI_DONE,
                                                       {0, 20, 40, 60, 80, 100}},
                                           // EA mode after the ROM reset's power cycle, without
                                           // DL_MODE: the LLF phase, as on a fresh start.
                                           LlfPhaseRow{"EaModeAfterTheRomResetWithoutDlMode",
                                                       kFlowDrive,
                                                       true,
                                                       {"DL_MODE=0"},
                                                       DEVICE_STATE_ROM_RESET_DONE,
                                                       {0, 6, 13, 20, 26, 100}}),
                         [](const ::testing::TestParamInfo<LlfPhaseRow>& row) {
                           return std::string(row.param.name);
                         });

// State 3 promises the ROM code. A drive that runs it resumes with the SPI
// phase; a drive that runs its SPI code instead lost its power in the SPI
// phase, after the new code's tag and before its settings words: with
// DL_MODE it takes the ROM reset again, as a fresh flow would, not an LLF
// phase that finds no flash type.
struct StateThreeRow {
  const char* name;
  bool spiCode;
  std::vector<std::string> posts;
  const char* text;
  bool startsOver;
  std::vector<std::string> requests;
};

class StateThree : public FlowTest, public ::testing::WithParamInterface<StateThreeRow> {};

TEST_P(StateThree, ResumesAsTheDrivesCodeSays) {
  const StateThreeRow& row = GetParam();
  const KeptSettings kept(kFlowDrive);
  SetBoot(kFlowDrive, row.spiCode, false);
  Configure({"DL_MODE=1"});
  MPTestOperationQC1100Nvme& flow = BindFlow(kFlowDrive);
  ASSERT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_ROM_RESET_DONE), 1) << Text(flow);
  EXPECT_EQ(FlowPosts(TakePosts()), row.posts);
  EXPECT_EQ(Text(flow), row.text);
  EXPECT_EQ(Logged("MPTestOperation::ResumesInRomCode -> [DUT 0] State 3, but the drive runs "
                   "its SPI code: starting over\n"),
            row.startsOver);
  EXPECT_EQ(Requests(VendorCommands()), row.requests);
  if (row.spiCode) {
    EXPECT_EQ(Memory(kRomResetWord, 4), WordBytes(0));
  }
  SetBoot(kFlowDrive, true, false);
}

INSTANTIATE_TEST_SUITE_P(
    Flows, StateThree,
    ::testing::Values(StateThreeRow{"RomCodeResumesWithTheSpiPhase",
                                    false,
                                    {"state 4"},
                                    "-- Step 01 -- Set Flash Type  -> Pass",
                                    false,
                                    {"fa/00 ff501018", "fa/00 ff501020", "fc/00 0",
                                     "pieces bfc40000 x12",  // NOR erase, SPI image
                                     "fa/01 bfc7fe00", "pieces bfc7fe00 x1",  // flash type
                                     "fa/01 bfc7fe00", "pieces bfc7fe00 x1"}},
                      StateThreeRow{"SpiCodeStartsOverWithTheRomReset",
                                    true,
                                    {"state 3"},
                                    "-- Step 00 -- Reset Device to ROM Code  -> Pass",
                                    true,
                                    {"fa/00 ff501018", "fa/00 ff501020", "fa/00 ff501020",
                                     "fb/00 a003fffc", "fa/00 a003fffc"}}),
    [](const ::testing::TestParamInfo<StateThreeRow>& row) { return std::string(row.param.name); });

TEST_F(FlowTest, TheWholeSystemChainBringsTheDriveBackToItsRomCode) {
  SetBoot(kFullDrive, true, true);
  Configure({"LLF_INIT_WAIT_TIME=10"});
  MPTestOperationQC1100Nvme& flow = BindFlow(kFullDrive);
  // Whatever state the registry held.
  ASSERT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_SPI_DONE), 1);
  const auto posts = TakePosts();
  // A stop for the power cycle, as the normal chain's: no pass before it.
  EXPECT_EQ(FlowPosts(posts), (std::vector<std::string>{"state 3"}));
  EXPECT_EQ(ProgressPosts(posts), (std::vector<int>{20, 40, 60, 80}));
  EXPECT_EQ(flow.m_nStep, 5);
  EXPECT_EQ(Text(flow), "-- Step 04 -- Reset Device to ROM Code  -> Pass");
  EXPECT_TRUE(Logged("MPTestOperationQC1100Nvme::LlfInit -> waitTime: 3333, timeout: 60000\n"));
  EXPECT_EQ(Memory(kRomResetWord, 4), WordBytes(0));
  const std::vector<std::string> requests = Requests(VendorCommands());
  EXPECT_EQ(requests, (std::vector<std::string>{
                          "fa/00 ff501018", "fa/00 ff501020",
                          "fc/04 1",              // LLF mode
                          "pieces 8021f000 x8",   // configuration
                          "fc/47 ffff", "fa/41",  // LLF init and its polls
                          "fc/42 1", "fa/41",     // the whole NAND erased, its polls
                          "fa/00 ff501020", "fb/00 a003fffc", "fa/00 a003fffc"  // ROM reset word
                      }));
  PowerCycle(kFullDrive);
  const Mode mode = ModeOf(BindFlow(kFullDrive));
  EXPECT_EQ(mode.wholeSystem, 0);
  EXPECT_EQ(mode.ea, 0);
  // The erase took the system: with the download tag back the drive starts
  // its SPI code, not the full firmware.
  ASSERT_TRUE(ControllerOf(kFullDrive)
                  .WriteMemory(kSettingsSector + 0x1FC, std::vector<BYTE>{0x55, 0xAA, 0x55, 0xAA}));
  PowerCycle(kFullDrive);
  const Mode tagged = ModeOf(BindFlow(kFullDrive));
  EXPECT_EQ(tagged.wholeSystem, 0);
  EXPECT_EQ(tagged.ea, 1);
  SetBoot(kFullDrive, true, true);
}

}  // namespace
}  // namespace drive_test
