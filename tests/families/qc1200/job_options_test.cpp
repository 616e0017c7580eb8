// The update job's own steps on a drive: the SMART clean and the secure
// erase it runs before the download when the settings ask for them, and
// the packages it refuses before it sends the drive anything of the image.
#include <algorithm>

#include "road_fixture.h"

namespace road_test {
namespace {

using nlohmann::json;

json VendorControlFails() {
  return {{"kind", "nvme_status"}, {"nvme_opcode", 0xFC},
          {"queue", "admin"},      {"sct", 0},
          {"sc", "0x06"},          {"nth", 1}};
}

// Where the first command of `sub` (vendor control) and the first piece
// stand among the commands; -1 when absent.
struct Order {
  int step = -1;
  int firstPiece = -1;
};
Order OrderOf(const std::vector<json>& commands, DWORD sub) {
  Order order;
  for (int i = 0; i < static_cast<int>(commands.size()); ++i) {
    const DWORD opcode = CommandField(commands[i], "opcode");
    if (order.step < 0 && opcode == 0xFC && CommandField(commands[i], "sub") == sub) order.step = i;
    if (order.firstPiece < 0 && opcode == 0x11) order.firstPiece = i;
  }
  return order;
}

struct OptionRow {
  const char* name;
  bool cleanSmart;
  bool secureErase;
  DWORD sub;  // the vendor control the option sends
  bool fails;
  std::vector<std::string> posts;
};

class JobOptions : public RoadTest, public ::testing::WithParamInterface<OptionRow> {};

TEST_P(JobOptions, RunBeforeTheDownloadAndStopTheJobWhenTheyFail) {
  const OptionRow& row = GetParam();
  Bind(RouteNamed("Inbox"));
  WritePackage("C12OPT01");
  Dialog().m_bCleanSmart = row.cleanSmart ? 1 : 0;
  Dialog().m_bSecurityErase = row.secureErase ? 1 : 0;
  if (row.fails) AddFault(VendorControlFails());

  EXPECT_EQ(RunJob(), row.fails ? 0 : 1);

  EXPECT_EQ(ResultPosts(), row.posts);
  const Order order = OrderOf(RouteCommands(), row.sub);
  EXPECT_GE(order.step, 0);
  if (row.fails) {
    EXPECT_EQ(order.firstPiece, -1);
  } else {
    EXPECT_GT(order.firstPiece, order.step);
  }
}

const OptionRow kOptionRows[] = {
    {"CleanSmart", true, false, 0xB1, false, {"state 11"}},
    {"CleanSmartFails", true, false, 0xB1, true, {"fw 0 Clean Smart Fail!"}},
    {"SecureErase", false, true, 0x14, false, {"state 11"}},
    {"SecureEraseFails", false, true, 0x14, true, {"fw 0 Security Erase Fail!"}},
};

INSTANTIATE_TEST_SUITE_P(Road, JobOptions, ::testing::ValuesIn(kOptionRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

struct RefusedPackage {
  const char* name;
  DWORD firmwareBytes;
  DWORD seedBytes;
  DWORD parserBytes = 100;
  DWORD sequencerBytes = 600;
};

class RefusedImage : public RoadTest, public ::testing::WithParamInterface<RefusedPackage> {};

TEST_P(RefusedImage, FailsToLoadWithoutACommandToTheDrive) {
  const RefusedPackage& package = GetParam();
  Bind(RouteNamed("Inbox"));
  WritePackage("C12BAD01", package.firmwareBytes, package.seedBytes);
  WriteFile("pkg/parser_table.bin", std::string(package.parserBytes, 'p'));
  WriteFile("pkg/sequencer_table.bin", std::string(package.sequencerBytes, 's'));

  MarkTrace();
  EXPECT_EQ(Operation().LoadFwBinaryForUpdate(), 0);
  EXPECT_TRUE(RouteRecords().empty());

  EXPECT_EQ(RunJob(), 0);
  EXPECT_EQ(ResultPosts(), std::vector<std::string>{"fw 0 Load fw file fail"});
  const RoadRequests requests = Requests();
  EXPECT_TRUE(requests.pieces.empty());
  EXPECT_TRUE(requests.commits.empty());
  EXPECT_EQ(requests.mediaReads, 0);
}

// The image is the firmware and 16 KiB more; its tables start at the
// firmware's length rounded up to 1 KiB and end before the 12-byte trailer.
const RefusedPackage kRefusedPackages[] = {
    {"EmptyFirmware", 0, 513},
    {"BeyondTheBuffer", kFirmwareBytes + 4, 513},
    {"RaggedLength", 0x10002, 513},
    {"TablesIntoTheTrailer", 0x10000, 0x4000 - 12 - 3 * 512 - 512 + 1},
    // The parser table ends at the trailer: nothing fits after it, neither
    // a sequencer table beyond the buffer nor a seed table outside the image.
    {"SequencerPastTheBuffer", 0x10000, 513, 0x4000 - 12, 0x200000},
    {"SeedOutsideTheImage", 0x10000, 0x10000, 0x4000 - 12},
};

INSTANTIATE_TEST_SUITE_P(Road, RefusedImage, ::testing::ValuesIn(kRefusedPackages),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace road_test
