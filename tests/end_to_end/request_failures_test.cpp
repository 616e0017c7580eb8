// A flow request that fails before it touches the drive says what failed,
// never that the drive is up to date: the program shows the failure, sends
// the drive nothing but the reads of its scan and selection, and waits for
// the user with nothing stored for a later run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"

namespace road_test {
namespace {

struct FailureRow {
  std::string name;
  std::vector<std::string> fwSection;  // further FW_SECTION lines of the configuration
  // Changes the installed program folder; false when it could not.
  std::function<bool(const std::filesystem::path&)> change;
  std::string shown;  // the status label's text
  friend void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }
};

class RequestFailures : public ::testing::TestWithParam<FailureRow> {};

TEST_P(RequestFailures, SayWhatFailedAndLeaveTheDriveAlone) {
  const FailureRow& row = GetParam();
  LlfPackage package = Qc1100NvmePackage({"DL_MODE=1"});
  package.fwSection = row.fwSection;
  FlowRoad road({WithQc1100Nvme({}), package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  if (row.change) {
    ASSERT_TRUE(row.change(machine.ProgramFolder()));
  }
  const ProgramEnd run = road.Start();
  EXPECT_FALSE(run.ended);
  ASSERT_TRUE(run.reached) << road.Debug();
  const std::string debug = road.Debug();
  EXPECT_NE(debug.find("Label 1004: \"" + row.shown + "\""), std::string::npos) << debug;
  EXPECT_EQ(debug.find("up to date"), std::string::npos) << debug;
  EXPECT_TRUE(road.StepTexts().empty());
  const std::vector<std::string> requests = road.Requests();
  EXPECT_FALSE(requests.empty());
  for (const std::string& request : requests) EXPECT_TRUE(request.starts_with("fa/")) << request;
  EXPECT_FALSE(std::filesystem::is_regular_file(machine.ProgramFolder() / "config.bin"));
  EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
  EXPECT_TRUE(machine.LogonTaskCommands().empty());
  EXPECT_EQ(CountEvents(road.Records(), "power-off"), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RequestFailures,
    ::testing::Values(
        // The bank image ends before the version the program reads from it.
        FailureRow{"PackageImageWithoutVersion",
                   {},
                   [](const std::filesystem::path& folder) {
                     std::error_code ec;
                     std::filesystem::resize_file(
                         LlfFirmwareFolder(folder) / "nvme_bank_dram_pm.ram", 0xFFFC0, ec);
                     return !ec;
                   },
                   "No firmware version in the package!"},
        // A folder stands where the configuration image goes.
        FailureRow{"ConfigImageUnwritable",
                   {},
                   [](const std::filesystem::path& folder) {
                     return std::filesystem::create_directory(folder / "config.bin");
                   },
                   "Write configuration image fail!"},
        // An item whose last byte lies past the 4096-byte image.
        FailureRow{
            "ConfigItemPastTheImage", {"0xffe_4_Tail=1"}, {}, "Write configuration image fail!"}),
    RowName());

}  // namespace
}  // namespace road_test
