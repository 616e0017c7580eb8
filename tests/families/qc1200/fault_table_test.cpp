// The update road under the machine's faults, one row per command of the
// road: each failure gives its own text with its own message, posts no
// success, and leaves a drive that boots after the power cycle - on the
// old firmware, or on the new one when a later try got it through.
#include "road_fixture.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr const char* kBusy = "System busy, please close the running program first";
constexpr const char* kOperationFail = "Device operation fail";
constexpr const char* kActivateFail = "Active the new firmware fail";
constexpr const char* kNewRevision = "C12FLT01";

// Faults of the machine.json form on the drive's commands.
json Status(int opcode, const char* queue, int nth) {
  return {{"kind", "nvme_status"}, {"nvme_opcode", opcode},
          {"queue", queue},        {"sct", 0},
          {"sc", "0x06"},          {"nth", nth}};
}
json Download(int nth) { return Status(0x11, "admin", nth); }
json Commit(int nth) { return Status(0x10, "admin", nth); }
// The next open of the drive is refused (ERROR_ACCESS_DENIED).
json OpenFails() { return {{"kind", "open_fail"}, {"error", 5}}; }
json PowerLoss(int nth) { return {{"kind", "download_power_loss"}, {"nth", nth}}; }
// The driver answers the nth download with a time-out after the drive ran it.
json TimedOut(int nth) {
  return {{"kind", "fail_nth"},
          {"nth", nth},
          {"error", 121 /* ERROR_SEM_TIMEOUT */},
          {"nvme_opcode", "0x11"}};
}

// How the posts begin and end the update step: "not begun" (no progress),
// "unended" (begun, no WM_STEP_END), "ended before the result" (one
// WM_STEP_END, before the first result post), or what else they show.
std::string HowTheStepEnds(const std::vector<engine_test::Posted>& posts) {
  bool begun = false;
  std::vector<size_t> ends;
  size_t firstResult = posts.size();
  for (size_t i = 0; i < posts.size(); ++i) {
    const UINT message = posts[i].message;
    if (message == WM_UPDATE_PROGRESS) begun = true;
    if (message == WM_STEP_END) ends.push_back(i);
    const bool result = message == WM_UPDATE_FW_RESULT || message == WM_UPDATE_SPI_RESULT ||
                        message == WM_SET_DEVICE_STATE;
    if (result && firstResult == posts.size()) firstResult = i;
  }
  if (!begun && ends.empty()) return "not begun";
  if (ends.empty()) return "unended";
  if (ends.size() == 1 && ends[0] < firstResult) return "ended before the result";
  return std::to_string(ends.size()) + " ends, the first at " + std::to_string(ends[0]) +
         ", the result at " + std::to_string(firstResult);
}

struct FaultRow {
  const char* name;
  const char* route;
  std::vector<json> faults;
  // What the job posts, the downloads and commits the drive received.
  std::vector<std::string> posts;
  int downloads;
  int commits;
  bool newFirmware;  // the drive boots the new image
  // The package's firmware: the road's 2 MiB image, or a smaller one
  // where the row's plan allows it.
  DWORD firmwareBytes = kFirmwareBytes;
};

class FaultTable : public RoadTest, public ::testing::WithParamInterface<FaultRow> {};

TEST_P(FaultTable, EachFaultGivesItsTextAndLeavesABootableDrive) {
  const FaultRow& row = GetParam();
  Bind(RouteNamed(row.route));
  const std::string oldRevision = Drive().m_szFwRevision;
  WritePackage(kNewRevision, row.firmwareBytes);
  for (const json& fault : row.faults) AddFault(fault);

  const BOOL result = RunJob();

  EXPECT_EQ(result, row.newFirmware ? 1 : 0);
  const std::vector<engine_test::Posted> posts = TakePosts();
  EXPECT_EQ(ResultPosts(posts), row.posts);
  // The update step ends once, before its result goes; a busy drive's
  // result goes as the SPI update's and leaves the step unended. A drive
  // that cannot be opened fails before the step begins.
  const bool opensNot = row.faults.size() == 1 && row.faults[0].value("kind", "") == "open_fail";
  const bool spiResult = !row.posts.empty() && row.posts.front().rfind("spi ", 0) == 0;
  EXPECT_EQ(HowTheStepEnds(posts), opensNot    ? "not begun"
                                   : spiResult ? "unended"
                                               : "ended before the result");
  const RoadRequests requests = Requests();
  EXPECT_EQ(static_cast<int>(requests.pieces.size()), row.downloads);
  EXPECT_EQ(static_cast<int>(requests.commits.size()), row.commits);
  ClearFaults();  // the faults were those of this run
  EXPECT_EQ(RevisionAfterPowerCycle(), row.newFirmware ? kNewRevision : oldRevision);
}

// What a failed road posts.
const std::vector<std::string> kBusyPost{std::string("spi 0 ") + kBusy};
const std::vector<std::string> kOperationFailPost{std::string("fw 0 ") + kOperationFail};
const std::vector<std::string> kActivateFailPost{std::string("fw 0 ") + kActivateFail};
// What a road that got through posts: the power cycle comes next.
const std::vector<std::string> kPowerCyclePost{"state 11"};

// 2 MiB: 16 pieces of 128 KiB with DRAM, 32 of 64 KiB without. Over a
// bridge, in pieces of 4 KiB: the smallest image a drive with DRAM takes
// (260 pieces), or one of 20 KiB (5 pieces) that it never activates. A
// download the power cut short is not counted: the drive never decoded it.
constexpr DWORD kSmallFirmware = 0x1000;
const FaultRow kRows[] = {
    {"OpenFails", "Inbox", {OpenFails()}, kOperationFailPost, 0, 0, false},
    {"DramLessOpenFails", "InboxDramLess", {OpenFails()}, kOperationFailPost, 0, 0, false},
    // With DRAM: up to three tries, each from the first piece.
    {"FirstPieceFailsOnce", "Inbox", {Download(1)}, kPowerCyclePost, 1 + 16, 1, true},
    {"MiddlePieceFailsOnce", "Inbox", {Download(9)}, kPowerCyclePost, 9 + 16, 1, true},
    {"LastPieceFailsTwice", "Inbox", {Download(16), Download(32)}, kPowerCyclePost, 48, 1, true},
    {"EveryPieceFails", "Inbox", {Download(0)}, kBusyPost, 3, 0, false},
    {"ActivationFailsOnce", "Inbox", {Commit(1)}, kPowerCyclePost, 32, 2, true},
    {"ActivationAlwaysFails", "Inbox", {Commit(0)}, kBusyPost, 48, 3, false},
    {"IdleCheckCannotReadTheLog", "Inbox", {Status(0x02, "admin", 0)}, kBusyPost, 0, 0, false},
    {"FirstSectorUnreadable", "Inbox", {Status(0x02, "io", 0)}, kOperationFailPost, 0, 0, false},
    {"PowerLostDuringAPiece", "Inbox", {PowerLoss(5)}, kBusyPost, 4, 0, false},
    {"PieceTimesOut", "Inbox", {TimedOut(4)}, kPowerCyclePost, 4 + 16, 1, true},
    // Without DRAM: one pass.
    {"DramLessFirstPieceFails", "InboxDramLess", {Download(1)}, kOperationFailPost, 1, 0, false},
    {"DramLessMiddlePieceFails", "InboxDramLess", {Download(17)}, kOperationFailPost, 17, 0, false},
    {"DramLessLastPieceFails", "InboxDramLess", {Download(32)}, kOperationFailPost, 32, 0, false},
    {"DramLessActivationFails", "InboxDramLess", {Commit(1)}, kActivateFailPost, 32, 1, false},
    {"DramLessPowerLost", "InboxDramLess", {PowerLoss(3)}, kOperationFailPost, 2, 0, false},
    {"DramLessPieceTimesOut", "InboxDramLess", {TimedOut(2)}, kOperationFailPost, 2, 0, false},
    // Over a bridge.
    {"BridgeMiddlePieceFailsOnce",
     "MakerBridge",
     {Download(130)},
     kPowerCyclePost,
     130 + 260,
     1,
     true,
     SmallestFirmwareBytes(false)},
    {"BridgeActivationAlwaysFails",
     "AsmediaBridge",
     {Commit(0)},
     kBusyPost,
     3 * 5,
     3,
     false,
     kSmallFirmware},
};

INSTANTIATE_TEST_SUITE_P(Road, FaultTable, ::testing::ValuesIn(kRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace road_test
