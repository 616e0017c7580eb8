// The dialog's check, before a MULTI_DEVICE list is shown, that the listed
// drives agree with drive 0 in model, capacity and family: read on the
// worker's list of the test machine (two alike QC1200 NVMe drives, then a
// QC1800 and a QC1200 SATA drive).
#include <algorithm>
#include <string>
#include <vector>

#include "worker_fixture.h"

namespace worker_test {
namespace {

using Consistency = WorkerTest;

// The lines of the check that name a difference.
std::vector<std::string> Differences() {
  std::vector<std::string> lines;
  for (const std::string& line : test_support::DebugLines()) {
    if (line.find("differ with disk[0]") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST_F(Consistency, EveryListedDriveIsComparedWithTheFirstAndEachDifferenceLogged) {
  const std::string where = "CFlashwrightDlg::VerifyDeviceConsistency -> ";
  const struct {
    const char* row;
    int count;
    int consistent;
    std::vector<std::string> logged;  // among the differences
  } cases[] = {
      {"one drive", 1, 1, {}},
      {"two alike NVMe drives", 2, 1, {}},
      {"the SATA drives differ in family, and the check goes on after the first",
       kListedDrives,
       0,
       {where + "disk[2] icVersionType differ with disk[0]\n",
        where + "disk[3] icVersionType differ with disk[0]\n"}},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    platform::debug::ClearCaptured();
    EXPECT_EQ(dialog_.VerifyDeviceConsistency(each.count), each.consistent);
    const std::vector<std::string> differences = Differences();
    EXPECT_EQ(differences.empty(), each.logged.empty());
    for (const std::string& line : each.logged) {
      EXPECT_NE(std::find(differences.begin(), differences.end(), line), differences.end()) << line;
    }
    // Drives 0 and 1 agree whatever else differs.
    for (const std::string& line : differences) {
      EXPECT_EQ(line.find("disk[1]"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace worker_test
