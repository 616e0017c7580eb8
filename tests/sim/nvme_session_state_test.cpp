// The controller's volatile state between host processes: a pending firmware
// download and the current feature values stay while the controller keeps
// power (a new Controller on the same state folder is a new host process),
// and go with a controller reset, a power cycle or a power loss.
#include "nvme_fixture.h"
#include "sim/nvme/nvme_drive_model.h"

namespace nvme_test {
namespace {

enum class Between { NewProcess, ControllerReset, PowerCycle };

struct SessionCase {
  const char* what;
  Between between;
  bool kept;  // the download and the features are still there after it
};
// gtest shows the case by its text rather than its bytes.
[[maybe_unused]] void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.what; }

class SessionStateTest : public ControllerTest,
                         public ::testing::WithParamInterface<SessionCase> {};

constexpr DWORD kPowerState = 2;
constexpr WORD kOverTemperatureK = 350;

TEST_P(SessionStateTest, DownloadAndFeaturesLastAsLongAsTheControllerKeepsThem) {
  const SessionCase& param = GetParam();
  const auto folder = TempFolder(CaseName(param.what));
  const auto image = TcrcImage("NEWREV02");
  {
    auto c = Make("QC1200", folder);
    for (std::size_t at = 0; at < image.size(); at += 0x10000) {
      std::vector<BYTE> part(image.begin() + static_cast<std::ptrdiff_t>(at),
                             image.begin() + static_cast<std::ptrdiff_t>(at + 0x10000));
      ASSERT_TRUE(
          Admin(*c, Command(nvme_admin_fw_download, 0x10000 / 4 - 1, static_cast<DWORD>(at / 4)),
                part)
              .Ok());
    }
    ASSERT_TRUE(
        Admin(*c, Command(nvme_admin_set_features, NVME_FEAT_FID_POWER_MGMT, kPowerState)).Ok());
    ASSERT_TRUE(
        Admin(*c, Command(nvme_admin_set_features, NVME_FEAT_FID_TEMP_THRESH, kOverTemperatureK))
            .Ok());
    if (param.between == Between::ControllerReset) c->Reset();
    if (param.between == Between::PowerCycle) c->PowerCycle();
    ASSERT_TRUE(c->Save());
  }
  auto next = Make("QC1200", folder);
  EXPECT_EQ(Admin(*next, Command(nvme_admin_get_features, NVME_FEAT_FID_POWER_MGMT)).dw0,
            param.kept ? kPowerState : 0u);
  EXPECT_EQ(Admin(*next, Command(nvme_admin_get_features, NVME_FEAT_FID_TEMP_THRESH)).dw0,
            param.kept ? kOverTemperatureK : 358u);
  const auto commit = Admin(*next, Command(nvme_admin_fw_commit, (1u << 3) | 2));
  EXPECT_EQ(commit.Sc(), param.kept ? 0 : NVME_SC_FIRMWARE_IMAGE);
  if (param.kept) {
    next->PowerCycle();
    EXPECT_EQ(IdentifyRevision(*next), "NEWREV02");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Interruptions, SessionStateTest,
    ::testing::Values(SessionCase{"host process ends", Between::NewProcess, true},
                      SessionCase{"controller reset", Between::ControllerReset, false},
                      SessionCase{"power cycle", Between::PowerCycle, false}),
    [](const ::testing::TestParamInfo<SessionCase>& param) { return CaseName(param.param.what); });

// The machine's power-loss fault during a download that an earlier host
// process began: the drive answers nothing until the power cycle, and the
// pieces sent so far are gone for every later process.
TEST_F(ControllerTest, PowerLossDuringTheDownloadLosesItForTheNextProcess) {
  const auto folder = TempFolder("power-loss-download");
  const auto image = TcrcImage("NEWREV02");
  const auto piece = [&image](std::size_t index) {
    const auto from = image.begin() + static_cast<std::ptrdiff_t>(index * 0x10000);
    return std::vector<BYTE>(from, from + 0x10000);
  };
  const auto download = [](std::size_t index) {
    return Command(nvme_admin_fw_download, 0x10000 / 4 - 1,
                   static_cast<DWORD>(index * 0x10000 / 4));
  };
  {
    auto first = Make("QC1200", folder);
    for (std::size_t i = 0; i < 2; ++i) {
      auto part = piece(i);
      ASSERT_TRUE(Admin(*first, download(i), part).Ok());
    }
    ASSERT_TRUE(first->Save());
  }
  {
    auto second = Make("QC1200", folder);
    second->SetCommandFaults([](Queue, const NvmeCommand& command) {
      return command.opcode == nvme_admin_fw_download
                 ? sim::nvme::CommandFault{sim::nvme::CommandFault::Kind::PowerLoss}
                 : sim::nvme::CommandFault{};
    });
    auto part = piece(2);
    EXPECT_EQ(Admin(*second, download(2), part).Sc(), NVME_SC_POWER_LOSS);
    ASSERT_TRUE(second->Save());
  }
  auto third = Make("QC1200", folder);
  EXPECT_TRUE(third->Offline());  // without power until the machine powers it on
  third->PowerCycle();
  EXPECT_FALSE(third->Offline());
  auto part = piece(2);
  EXPECT_TRUE(Admin(*third, download(2), part).Ok());  // taken, before a gap
  EXPECT_EQ(Admin(*third, Command(nvme_admin_fw_commit, (1u << 3) | 2)).Sc(),
            NVME_SC_FIRMWARE_IMAGE);
}

// A download with a gap is one drive's state like any other: the next host
// process finds the pieces and the gap, and fills it.
TEST_F(ControllerTest, ADownloadWithAGapCarriesOnInTheNextProcess) {
  const auto folder = TempFolder("gap-download");
  const auto image = TcrcImage("NEWREV02");
  constexpr std::size_t kPiece = 0x10000;
  const auto send = [&image](Controller& c, std::size_t index) {
    std::vector<BYTE> part(image.begin() + static_cast<std::ptrdiff_t>(index * kPiece),
                           image.begin() + static_cast<std::ptrdiff_t>((index + 1) * kPiece));
    return c.Execute(
        Queue::Admin,
        Command(nvme_admin_fw_download, kPiece / 4 - 1, static_cast<DWORD>(index * kPiece / 4)),
        part);
  };
  {
    auto first = Make("QC1200", folder);
    for (const std::size_t index : {0u, 2u, 3u}) ASSERT_TRUE(send(*first, index).Ok());
  }
  {
    auto second = Make("QC1200", folder);
    EXPECT_EQ(Admin(*second, Command(nvme_admin_fw_commit, 2)).Sc(), NVME_SC_FIRMWARE_IMAGE);
    EXPECT_EQ(send(*second, 2).Sc(), NVME_SC_OVERLAPPING_RANGE);  // it knows what came
    ASSERT_TRUE(send(*second, 1).Ok());
  }
  auto third = Make("QC1200", folder);
  EXPECT_TRUE(Admin(*third, Command(nvme_admin_fw_commit, (1u << 3) | 2)).Ok());
  third->Reset();
  EXPECT_EQ(IdentifyRevision(*third), "NEWREV02");
}

// Identify VID and SSVID repeat the PCI header of the machine's controller
// entry; the family's IDs are only the default.
TEST_F(ControllerTest, IdentifyVendorIdsComeFromTheMachinesPciEntry) {
  struct Case {
    const char* kind;
    const char* family;
    WORD pciVendor;
    WORD pciSubsystemVendor;
    WORD expectedVendor;
    WORD expectedSubsystemVendor;
  };
  const Case cases[] = {
      {"foreign_nvme", "", 0x144D, 0x144D, 0x144D, 0x144D},
      {"qrx_nvme", "QC1200", 0x1FAB, 0x1028, 0x1FAB, 0x1028},
      {"foreign_nvme", "", 0, 0, 0x1E49, 0x1E49},  // no PCI entry: a drive behind an adapter
  };
  for (const Case& k : cases) {
    sim::ModelConfig model;
    model.description = {{"kind", k.kind}, {"family", k.family}};
    model.pciVendorId = k.pciVendor;
    model.pciSubsystemVendorId = k.pciSubsystemVendor;
    ControllerConfig config = sim::nvme::ConfigFromDescription(k.kind, model);
    config.clock = [this] { return now; };
    Controller c(std::move(config));
    std::vector<BYTE> id(4096);
    ASSERT_TRUE(Admin(c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), id).Ok());
    EXPECT_EQ(id[0] | (id[1] << 8), k.expectedVendor) << k.kind << " " << k.pciVendor;
    EXPECT_EQ(id[2] | (id[3] << 8), k.expectedSubsystemVendor) << k.kind << " " << k.pciVendor;
    EXPECT_EQ(c.PciVendorId(), k.expectedVendor);
    EXPECT_EQ(c.PciSubsystemVendorId(), k.expectedSubsystemVendor);
  }
}

}  // namespace
}  // namespace nvme_test
