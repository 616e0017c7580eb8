// Faults on the road's commands: each ends the update with its own text,
// none leaves the state of a successful update or a task behind, and after
// the power cycle the drive boots a whole firmware (here the one it had).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "road_fixture.h"

namespace road_test {
namespace {

struct FaultRow {
  std::string name;
  nlohmann::json fault;
  std::string text;      // the failure the program reports
  std::size_t attempts;  // each sends every piece of 128 KiB, unless cut
  std::size_t cutAfter;  // pieces the drive took before the power went; 0: none
  std::size_t commits;   // activations the drive is asked for
  friend void PrintTo(const FaultRow& row, std::ostream* out) { *out << row.name; }
};

constexpr char kBusy[] = "System busy, please close the running program first";

class RoadFault : public ::testing::TestWithParam<FaultRow> {};

TEST_P(RoadFault, EndsWithItsTextAndTheDriveBootsItsOldFirmware) {
  const FaultRow& row = GetParam();
  Road road(
      {.edit = [&row](nlohmann::json& m) { m["faults"] = nlohmann::json::array({row.fault}); },
       .settings = Lazy()});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());

  road.Mark();
  const ProgramEnd run = RunProgramUntil(machine, DebugGains(machine, row.text));
  ASSERT_TRUE(run.reached) << road.Debug();
  EXPECT_EQ(road.Debug().find("New firmware is ready"), std::string::npos) << road.Debug();
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  const auto commands = road.Nvme();
  const std::size_t pieces = (road.ImageBytes() + 0x1FFFF) / 0x20000;
  const auto downloads = FirmwareDownloads(commands);
  EXPECT_EQ(downloads.size(), row.cutAfter != 0 ? row.cutAfter : row.attempts * pieces);
  for (const Download& download : downloads) EXPECT_TRUE(download.completed);
  // The piece the power cut is a request the drive never answered.
  EXPECT_EQ(CountEvents(road.Records(), "power-lost"), row.cutAfter != 0 ? 1u : 0u);
  const auto commits = FirmwareCommits(commands);
  EXPECT_EQ(commits.size(), row.commits);
  for (const Commit& commit : commits) EXPECT_FALSE(commit.completed);

  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  EXPECT_EQ(road.DriveRevision(), kFactoryRevision);
}

INSTANTIATE_TEST_SUITE_P(Rows, RoadFault,
                         ::testing::Values(
                             // The drive loses power during the third piece and is gone until
                             // the power cycle: it took two.
                             FaultRow{
                                 "PowerLostDuringDownload",
                                 {{"kind", "download_power_loss"}, {"device", "nvme1"}, {"nth", 3}},
                                 kBusy,
                                 1,
                                 2,
                                 0},
                             // Every activation is refused: three attempts, each sent whole.
                             FaultRow{"ActivationRefused",
                                      {{"kind", "nvme_status"},
                                       {"device", "nvme1"},
                                       {"nvme_opcode", "0x10"},
                                       {"queue", "admin"},
                                       {"sct", 1},
                                       {"sc", "0x07"}},
                                      kBusy,
                                      3,
                                      0,
                                      3}),
                         RowName());

}  // namespace
}  // namespace road_test
