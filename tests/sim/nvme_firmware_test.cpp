#include "nvme_fixture.h"

namespace nvme_test {
namespace {

struct CommitCase {
  const char* what;
  const char* family;
  bool conventionalReset;  // the controller's activation setting: "conventional"
  bool sendImage;
  bool goodImage;
  BYTE slot;
  BYTE action;
  BYTE sct;
  BYTE sc;
};
// gtest shows the case by its text rather than its bytes.
[[maybe_unused]] void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.what; }

void ConventionalReset(ControllerConfig& config) {
  config.activation = sim::nvme::ActivationReset::Conventional;
}

class CommitTest : public ControllerTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(CommitTest, AnswersTheStatusTheHostTests) {
  const CommitCase& param = GetParam();
  auto c = Make(param.family, {}, param.conventionalReset ? ConventionalReset : nullptr);
  const bool tcrc = std::string(param.family) != "foreign" && std::string(param.family) != "QC1100";
  if (param.sendImage) {
    auto image = tcrc ? TcrcImage("NEWREV02") : TrailerImage("NEWREV02");
    if (!param.goodImage) image[100] ^= 0xFF;  // breaks the CRC (and nothing for trailer images)
    for (std::size_t at = 0; at < image.size(); at += 0x10000) {
      std::vector<BYTE> part(
          image.begin() + static_cast<std::ptrdiff_t>(at),
          image.begin() + static_cast<std::ptrdiff_t>(std::min(image.size(), at + 0x10000)));
      ASSERT_TRUE(Admin(*c,
                        Command(nvme_admin_fw_download, static_cast<DWORD>(part.size() / 4 - 1),
                                static_cast<DWORD>(at / 4)),
                        part)
                      .Ok());
    }
  }
  const auto done = Admin(*c, Command(nvme_admin_fw_commit, (param.action << 3) | param.slot));
  EXPECT_EQ(done.Sct(), param.sct) << param.what;
  EXPECT_EQ(done.Sc(), param.sc) << param.what;
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, CommitTest,
    ::testing::Values(
        CommitCase{"replace only", "QC1200", false, true, true, 2, 0, 0, 0},
        CommitCase{"replace and activate", "QC1200", false, true, true, 2, 1, 0, 0},
        CommitCase{"download then action 2", "QC1200", false, true, true, 1, 2, 0, 0},
        CommitCase{"conventional reset: action 1", "QC1200", true, true, true, 2, 1, 1,
                   NVME_SC_FW_NEEDS_CONV_RESET},
        CommitCase{"conventional reset: action 2", "QC1500", true, true, true, 1, 2, 1,
                   NVME_SC_FW_NEEDS_CONV_RESET},
        CommitCase{"activate now the slot's image", "QC1200", false, true, true, 1, 3, 1,
                   NVME_SC_FW_NEEDS_RESET},
        CommitCase{"conventional reset: activate now", "QC1200", true, false, true, 1, 3, 1,
                   NVME_SC_FW_NEEDS_CONV_RESET},
        CommitCase{"slot beyond the slots", "QC1200", false, true, true, 5, 1, 1,
                   NVME_SC_FIRMWARE_SLOT},
        CommitCase{"bad CRC", "QC1500", false, true, false, 1, 1, 1, NVME_SC_FIRMWARE_IMAGE},
        CommitCase{"nothing downloaded", "QC1700", false, false, true, 1, 1, 1,
                   NVME_SC_FIRMWARE_IMAGE},
        CommitCase{"action 2 on an empty slot", "QC1200", false, false, true, 2, 2, 1,
                   NVME_SC_FIRMWARE_IMAGE},
        CommitCase{"boot partition action", "QC1200", false, true, true, 1, 6, 0,
                   NVME_SC_INVALID_FIELD},
        CommitCase{"trailer image", "QC1100", false, true, true, 2, 1, 0, 0},
        CommitCase{"foreign: read-only slot 1", "foreign", false, true, true, 1, 1, 1,
                   NVME_SC_FIRMWARE_SLOT},
        CommitCase{"foreign: controller reset", "foreign", false, true, true, 2, 1, 0, 0},
        CommitCase{"action 3 leaves the download to the slot's image", "foreign", false, true, true,
                   2, 3, 1, NVME_SC_FIRMWARE_IMAGE}),
    [](const ::testing::TestParamInfo<CommitCase>& param) { return CaseName(param.param.what); });

// What runs after the reset is what the slot log shows in the active slot:
// action 0 may rewrite the running slot, action 3 activates what a slot holds.
TEST_F(ControllerTest, AfterTheResetIdentifyAndTheSlotLogAgree) {
  struct Step {
    BYTE slot;
    BYTE action;
  };
  struct Case {
    const char* what;
    std::vector<Step> commits;  // each after a download of NEWREV02 but the last
    BYTE activeSlot;
  };
  const std::vector<Case> cases = {
      {"action 0 on the running slot", {{1, 0}}, 1},
      {"action 0, then action 3 on that slot", {{2, 0}, {2, 3}}, 2},
      {"action 1", {{2, 1}}, 2},
  };
  for (const Case& one : cases) {
    auto c = Make("QC1200");
    for (std::size_t i = 0; i < one.commits.size(); ++i) {
      const Step step = one.commits[i];
      const auto done = step.action == 3
                            ? Admin(*c, Command(nvme_admin_fw_commit, (3u << 3) | step.slot))
                            : DownloadAndCommit(*c, TcrcImage("NEWREV02"), step.slot, step.action);
      EXPECT_TRUE(done.Ok() || done.Sc() == NVME_SC_FW_NEEDS_RESET) << one.what;
    }
    EXPECT_EQ(IdentifyRevision(*c), "OLDREV01") << one.what;
    c->Reset();
    std::vector<BYTE> slots(512);
    ASSERT_TRUE(
        Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_FW_SLOT | (127u << 16)), slots)
            .Ok());
    EXPECT_EQ(slots[0] & 7, one.activeSlot) << one.what;
    EXPECT_EQ(Text(slots, 8 * one.activeSlot, 8), "NEWREV02") << one.what;
    EXPECT_EQ(IdentifyRevision(*c), "NEWREV02") << one.what;
  }
}

TEST_F(ControllerTest, SubsystemActivationAnswers0x10AndWaitsForPower) {
  auto c = Make("QC1200", {}, [](ControllerConfig& config) {
    config.activation = sim::nvme::ActivationReset::Subsystem;
  });
  const auto done = DownloadAndCommit(*c, TcrcImage("NEWREV02"), 1, 2);
  EXPECT_EQ(done.Sc(), NVME_SC_FW_NEEDS_SUBSYS_RESET);
  c->Reset();
  EXPECT_EQ(IdentifyRevision(*c), "OLDREV01");
  c->PowerCycle();
  EXPECT_EQ(IdentifyRevision(*c), "NEWREV02");
}

TEST_F(ControllerTest, NewRevisionAfterPowerCycleEverywhereTheHostReadsIt) {
  auto c = Make("QC1200", {}, ConventionalReset);
  ASSERT_EQ(DownloadAndCommit(*c, TcrcImage("NEWREV02"), 1, 2).Sc(), NVME_SC_FW_NEEDS_CONV_RESET);
  c->Reset();  // a controller reset is not enough on such controllers
  EXPECT_EQ(IdentifyRevision(*c), "OLDREV01");
  c->PowerCycle();
  EXPECT_EQ(IdentifyRevision(*c), "NEWREV02");

  std::vector<BYTE> slots(512);
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_FW_SLOT | (127u << 16)), slots).Ok());
  EXPECT_EQ(slots[0] & 7, 1);
  EXPECT_EQ(Text(slots, 8, 8), "NEWREV02");
  EXPECT_EQ(Text(slots, 128, 4), "B47R");  // NAND code

  std::vector<BYTE> info(512);  // LLF information: controller text and version
  ASSERT_TRUE(Admin(*c, Command(0xFA, 128, 0, 0, 0x400000), info).Ok());
  EXPECT_EQ(Text(info, 80, 6), "QC1200");
  EXPECT_EQ(Text(info, 144, 8), "NEWREV02");
}

TEST_F(ControllerTest, ControllerResetActivatesOnTheForeignDrive) {
  auto c = Make("foreign");
  ASSERT_TRUE(DownloadAndCommit(*c, TrailerImage("F2"), 2, 1).Ok());
  EXPECT_EQ(IdentifyRevision(*c), "OLDREV01");
  c->Reset();
  EXPECT_EQ(IdentifyRevision(*c), "F2");
}

TEST_F(ControllerTest, TcrcTrailerMustCarryBothTags) {
  auto c = Make("QC1500");
  auto image = TcrcImage("NEWREV02");
  image[image.size() - 1] = 'X';  // second tag broken, CRC itself unchanged
  EXPECT_EQ(DownloadAndCommit(*c, image, 1, 1).Sc(), NVME_SC_FIRMWARE_IMAGE);
}

// One piece of the image: `bytes` from `at`, at its dword offset.
NvmeCompletion Piece(Controller& c, const std::vector<BYTE>& image, std::size_t at,
                     std::size_t bytes) {
  std::vector<BYTE> part(image.begin() + static_cast<std::ptrdiff_t>(at),
                         image.begin() + static_cast<std::ptrdiff_t>(at + bytes));
  return c.Execute(Queue::Admin,
                   Command(nvme_admin_fw_download, static_cast<DWORD>(bytes / 4 - 1),
                           static_cast<DWORD>(at / 4)),
                   part);
}

struct PieceFamily {
  const char* family;
  bool tcrc;
  std::size_t piece;
};
const PieceFamily kPieceFamilies[] = {{"QC1200", true, 0x10000}, {"foreign", false, 0x800}};

// The family's kind of update image, of at least four pieces.
std::vector<BYTE> ImageOf(const PieceFamily& f) {
  auto image = f.tcrc ? TcrcImage("NEWREV02") : TrailerImage("NEWREV02");
  EXPECT_GE(image.size() / f.piece, 4u);
  return image;
}

// Real drives take the pieces in any order; the commit decides on the image.
TEST_F(ControllerTest, DownloadPiecesComeInAnyOrder) {
  for (const PieceFamily& f : kPieceFamilies) {
    SCOPED_TRACE(f.family);
    auto c = Make(f.family);
    const auto image = ImageOf(f);
    const std::size_t pieces = image.size() / f.piece;
    // The last piece first, then the first, then the rest backwards.
    ASSERT_TRUE(Piece(*c, image, (pieces - 1) * f.piece, f.piece).Ok());
    ASSERT_TRUE(Piece(*c, image, 0, f.piece).Ok());
    for (std::size_t i = pieces - 2; i >= 1; --i)
      ASSERT_TRUE(Piece(*c, image, i * f.piece, f.piece).Ok()) << i;
    ASSERT_TRUE(Admin(*c, Command(nvme_admin_fw_commit, (1u << 3) | 2)).Ok());
    c->Reset();
    EXPECT_EQ(IdentifyRevision(*c), "NEWREV02");
  }
}

// An image with a gap fails the commit, even one whose check the zeros of
// the gap would pass (the trailer of the other vendor's image); the piece
// that fills the gap makes it whole.
TEST_F(ControllerTest, ACommitRefusesAnImageWithAGap) {
  for (const PieceFamily& f : kPieceFamilies) {
    SCOPED_TRACE(f.family);
    auto c = Make(f.family);
    const auto image = ImageOf(f);
    const std::size_t pieces = image.size() / f.piece;
    for (std::size_t i = 0; i < pieces; ++i) {
      if (i == 1) continue;  // the gap
      ASSERT_TRUE(Piece(*c, image, i * f.piece, f.piece).Ok()) << i;
    }
    const auto gap = Admin(*c, Command(nvme_admin_fw_commit, (1u << 3) | 2));
    EXPECT_EQ(gap.Sct(), 1);
    EXPECT_EQ(gap.Sc(), NVME_SC_FIRMWARE_IMAGE);
    ASSERT_TRUE(Piece(*c, image, f.piece, f.piece).Ok());
    EXPECT_TRUE(Admin(*c, Command(nvme_admin_fw_commit, (1u << 3) | 2)).Ok());

    // Without its start, the image is not whole either.
    for (std::size_t i = 1; i < pieces; ++i)
      ASSERT_TRUE(Piece(*c, image, i * f.piece, f.piece).Ok()) << i;
    EXPECT_EQ(Admin(*c, Command(nvme_admin_fw_commit, 2)).Sc(), NVME_SC_FIRMWARE_IMAGE);
  }
}

TEST_F(ControllerTest, DownloadPiecesThatOverlapAreRefused) {
  auto c = Make("QC1200");
  const std::vector<BYTE> image(0x8000, 0x5A);
  ASSERT_TRUE(Piece(*c, image, 0x4000, 0x1000).Ok());
  // Into it, across its start, across its end.
  for (const std::size_t at : {std::size_t{0x4800}, std::size_t{0x3800}, std::size_t{0x4C00}}) {
    SCOPED_TRACE(at);
    const auto overlap = Piece(*c, image, at, 0x1000);
    EXPECT_EQ(overlap.Sct(), 1);
    EXPECT_EQ(overlap.Sc(), NVME_SC_OVERLAPPING_RANGE);
  }
  // Right before and right after it are no overlap; nor is the start.
  EXPECT_TRUE(Piece(*c, image, 0x3000, 0x1000).Ok());
  EXPECT_TRUE(Piece(*c, image, 0x5000, 0x1000).Ok());
  EXPECT_TRUE(Piece(*c, image, 0, 0x1000).Ok());
  // Once the image has its start, a piece at offset 0 begins a new image.
  EXPECT_TRUE(Piece(*c, image, 0, 0x1000).Ok());
  EXPECT_TRUE(Piece(*c, image, 0x4000, 0x1000).Ok());
  std::vector<BYTE> shortPiece(100);
  EXPECT_EQ(Admin(*c, Command(nvme_admin_fw_download, 1023, 2048), shortPiece).Sc(),
            NVME_SC_DATA_XFER_ERROR);
  std::vector<BYTE> beyond(4096);  // past the largest image, 16 MiB
  EXPECT_EQ(Admin(*c, Command(nvme_admin_fw_download, 1023, (16u << 20) / 4 - 512), beyond).Sc(),
            NVME_SC_INVALID_FIELD);
}

TEST_F(ControllerTest, SlotsPersistAcrossControllersOnOneFolder) {
  const auto folder = TempFolder("slots");
  {
    auto c = Make("QC1200", folder);
    ASSERT_TRUE(DownloadAndCommit(*c, TcrcImage("NEWREV02"), 1, 2).Ok());
    ASSERT_TRUE(c->Save());
  }
  auto reopened = Make("QC1200", folder);
  EXPECT_EQ(IdentifyRevision(*reopened), "OLDREV01");  // still waiting for the power cycle
  reopened->PowerCycle();
  EXPECT_EQ(IdentifyRevision(*reopened), "NEWREV02");
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace nvme_test
