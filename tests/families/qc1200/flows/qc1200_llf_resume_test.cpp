// The QC1200 LLF stage (state 4) resumed on a drive that runs its full
// firmware and shows its whole capacity. The stage writes the flash type
// and the bank mapping words of the settings block before anything else,
// so a drive with either of them written went through the stage's LLF
// before the power went (a configuration may give a word its erased value,
// or the power go between the two): the stage then only clears the LLF's
// done word and ends with its pass, the progress at its end. A drive with
// both still erased runs a system it had before the stage.
#include <string>
#include <vector>

#include "DeviceState.h"
#include "qc1200_flow_fixture.h"

namespace drive_test {
namespace {

constexpr DWORD kErased = 0xFFFFFFFF;
constexpr DWORD kFlashTypeAt = 480;
constexpr DWORD kMappingAt = 484;
// The settings block and the done word where the drive that runs its
// firmware maps its NOR.
constexpr DWORD kSettingsBlockEa = 0xA003FE00;
constexpr DWORD kDoneWordEa = 0xA003FF40;

struct ResumeRow {
  const char* name;
  DWORD flashType;
  DWORD mapping;
  bool llfRan;
};

class Qc1200LlfResume : public Qc1200FlowTest, public ::testing::WithParamInterface<ResumeRow> {};

TEST_P(Qc1200LlfResume, EndsWithTheDoneWordWhereEitherSettingsWordIsWritten) {
  const ResumeRow& row = GetParam();
  const KeptSettings kept(kQc1200DramLessDrive);
  SetBoot(kQc1200DramLessDrive, true, true);
  ASSERT_TRUE(ControllerOf(kQc1200DramLessDrive)
                  .WriteMemory(kQc1200SettingsBlock + kFlashTypeAt, WordBytes(row.flashType)));
  ASSERT_TRUE(ControllerOf(kQc1200DramLessDrive)
                  .WriteMemory(kQc1200SettingsBlock + kMappingAt, WordBytes(row.mapping)));
  ASSERT_TRUE(ControllerOf(kQc1200DramLessDrive).WriteMemory(kQc1200DoneWord, WordBytes(0x1)));

  MPTestOperationQC1200Nvme& flow = BindFlow<MPTestOperationQC1200Nvme>(kQc1200DramLessDrive);
  // The scan found the drive reporting its LLF information.
  Drive().m_bLlfInfoValid = TRUE;
  EXPECT_EQ(flow.ResumesPastItsLlf(DEVICE_STATE_SPI_DONE), row.llfRan);
  // Only the resumed LLF stage's start state tells.
  EXPECT_FALSE(flow.ResumesPastItsLlf(DEVICE_STATE_ROM_RESET_DONE));
  // The settings block is read where the drive in its firmware maps it.
  EXPECT_EQ(AddressesOf(VendorCommands(), kVendorRead, kBlockSub),
            std::vector<DWORD>({kSettingsBlockEa}));
  if (row.llfRan) {
    EXPECT_TRUE(flow.ResumesPastItsLlf(DEVICE_STATE_SPI_DONE));
    Mark();
    (void)TakePosts();
    ASSERT_EQ(flow.StartOperationWithoutBridge(DEVICE_STATE_SPI_DONE), 1);
    const std::vector<engine_test::Posted> posts = TakePosts();
    EXPECT_EQ(FlowPosts(posts), (std::vector<std::string>{"finished 0 1", "state 0"}));
    // The LLF step begins at 9 of 10 steps; the stage ends at its end.
    EXPECT_EQ(ProgressPosts(posts), (std::vector<int>{90, 100}));
    EXPECT_EQ(Text(flow), "-- Step 09 -- Do LLF  -> Pass");
    EXPECT_EQ(WordAt(Memory(kQc1200DoneWord, 4), 0), 0u);
    // Nothing of the stage before its LLF runs again: the one write is the
    // done word's.
    EXPECT_EQ(AddressesOf(VendorCommands(), kVendorWrite, kRegisterSub),
              std::vector<DWORD>({kDoneWordEa}));
    EXPECT_EQ(AddressesOf(VendorCommands(), kVendorWrite, kBlockSub), std::vector<DWORD>{});
    // The settings words stay as the stage left them.
    const std::vector<BYTE> settings = Memory(kQc1200SettingsBlock, 512);
    EXPECT_EQ(WordAt(settings, kFlashTypeAt), row.flashType);
    EXPECT_EQ(WordAt(settings, kMappingAt), row.mapping);
  }
  SetBoot(kQc1200DramLessDrive, true, false);
}

INSTANTIATE_TEST_SUITE_P(SettingsWords, Qc1200LlfResume,
                         ::testing::Values(ResumeRow{"BothWritten", 0x18A25, 0, true},
                                           // The power went between the two words, or the
                                           // configuration gives the mapping the erased value.
                                           ResumeRow{"FlashTypeAlone", 0x18A25, kErased, true},
                                           ResumeRow{"MappingAlone", kErased, 0x12345676, true},
                                           ResumeRow{"NeitherWritten", kErased, kErased, false}),
                         [](const ::testing::TestParamInfo<ResumeRow>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace drive_test
