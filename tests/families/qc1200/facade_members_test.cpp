// The members the update road reaches through the facade, run on a drive:
// the SPI update and the NOR protection on each of its ways out, and the
// secure erase that outlasts its time-out.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/clock.h"
#include "road_fixture.h"

namespace road_test {
namespace {

using nlohmann::json;

json Status(DWORD opcode, int nth) {
  return {{"kind", "nvme_status"}, {"nvme_opcode", opcode},
          {"queue", "admin"},      {"sct", 0},
          {"sc", "0x06"},          {"nth", nth}};
}
constexpr DWORD kVendorWrite = 0xFB;
constexpr DWORD kVendorControl = 0xFC;

// The parameters of the NOR lock commands the drive received (0 lifts the
// protection, 255 sets it again), in order.
std::vector<int> NorLocks(const std::vector<json>& commands) {
  std::vector<int> locks;
  for (const json& command : commands) {
    if (CommandField(command, "opcode") == kVendorControl && CommandField(command, "sub") == 0x05) {
      locks.push_back(static_cast<int>(CommandField(command, "cdw13") & 0xFF));
    }
  }
  return locks;
}

struct SpiRow {
  const char* name;
  std::uintmax_t codeBytes;
  std::vector<json> faults;
  BOOL result;
  const char* message;
  std::vector<std::string> posts;
  std::vector<int> locks;
  bool norLocked;  // the drive's NOR refuses an erase afterwards
};

// The NOR commands in order: unlock, 63 sector erases, relock.
constexpr std::size_t kCode = 0x3000;
constexpr std::size_t kNorBytes = 0x40000;
constexpr std::uintmax_t kFourGiB = 0x100000000;

class SpiUpdate : public RoadTest, public ::testing::WithParamInterface<SpiRow> {};

TEST_P(SpiUpdate, LeavesTheNorProtectedAndTheDriveClosedOnEveryWayOut) {
  const SpiRow& row = GetParam();
  Bind(RouteNamed("Inbox"));
  std::string code(row.codeBytes % kFourGiB, '\0');
  for (std::size_t i = 0; i < code.size(); ++i) code[i] = static_cast<char>(i * 5 + 1);
  // An image that fills the NOR carries the settings sector, whose last word
  // is the download tag the ROM code boots the SPI code by: without it the
  // drive would come back in ROM code at the next power cycle.
  if (code.size() == kNorBytes) code.replace(kNorBytes - 4, 4, "\x55\xAA\x55\xAA");
  if (row.codeBytes >= kFourGiB) {
    WriteSparseFile("pkg/QC1200.bin", row.codeBytes, code);
  } else {
    WriteFile("pkg/QC1200.bin", code);
  }
  Dialog().m_bDriverSwitch = 1;
  Operation().m_bSeparateSpiUpdate = 1;
  // The NOR starts protected, whatever an earlier case left.
  ASSERT_EQ(Drive().DeviceOpen(), 1);
  ASSERT_EQ(Drive().DeviceLockNor(255), 1);
  (void)Drive().DeviceClose();
  for (const json& fault : row.faults) AddFault(fault);
  MarkTrace();

  EXPECT_EQ(Operation().TryToUpdateSpi(), row.result);

  EXPECT_EQ(platform::ToUtf8(Operation().m_szMessage), row.message);
  EXPECT_EQ(ResultPosts(), row.posts);
  EXPECT_EQ(NorLocks(RouteCommands()), row.locks);
  if (row.locks.empty()) {
    EXPECT_TRUE(RouteRecords().empty());
  }
  ClearFaults();
  // The drive was closed: it opens again, and its NOR is protected unless
  // the drive refused to protect it again.
  ASSERT_EQ(Drive().DeviceOpen(), 1);
  EXPECT_EQ(Drive().DeviceEraseNorSector(0x1000), row.norLocked ? 0 : 1);
  // A write that failed leaves the settings sector erased, and with it the
  // download tag: the drive would come back in its ROM code at the next
  // power cycle. Put the tag back for the cases that follow.
  constexpr DWORD kSettingsBlock = 0xBFC7FE00;
  const BYTE tag[] = {0x55, 0xAA, 0x55, 0xAA};
  BYTE settings[512] = {};
  ASSERT_EQ(Drive().DeviceOpen(), 1);
  ASSERT_EQ(Drive().DeviceReadBlk(kSettingsBlock, 1, sizeof(settings), settings), 1);
  if (!std::equal(std::begin(tag), std::end(tag), settings + sizeof(settings) - sizeof(tag))) {
    std::copy(std::begin(tag), std::end(tag), settings + sizeof(settings) - sizeof(tag));
    ASSERT_EQ(Drive().DeviceLockNor(0), 1);
    ASSERT_EQ(Drive().DeviceWriteBlk(kSettingsBlock, 1, sizeof(settings), settings), 1);
    ASSERT_EQ(Drive().DeviceLockNor(255), 1);
  }
  (void)Drive().DeviceClose();
}

const SpiRow kSpiRows[] = {
    {"Succeeds", kCode, {}, 1, "Update Spi Succeed", {"fw 0 -"}, {0, 255}, true},
    {"FillsTheNor", kNorBytes, {}, 1, "Update Spi Succeed", {"fw 0 -"}, {0, 255}, true},
    {"UnlockFails", kCode, {Status(kVendorControl, 1)}, 0, "UnLockNor Fail", {}, {0}, true},
    {"FirstEraseFails",
     kCode,
     {Status(kVendorControl, 2)},
     0,
     "EraseNorSector Fail",
     {},
     {0, 255},
     true},
    {"LastEraseFails",
     kCode,
     {Status(kVendorControl, 64)},
     0,
     "EraseNorSector Fail",
     {},
     {0, 255},
     true},
    {"WriteFails", kCode, {Status(kVendorWrite, 1)}, 0, "Update Spi Fail", {}, {0, 255}, true},
    {"RelockFails", kCode, {Status(kVendorControl, 65)}, 0, "UnLockNor Fail", {}, {0, 255}, false},
    // Refused before the drive is opened: nothing reaches it. An empty code
    // would leave the NOR erased, and one of 4 GiB and more is measured
    // whole, not by its low 32 bits.
    {"CodeBeyondTheNor", kNorBytes + 1, {}, 0, "", {}, {}, true},
    {"EmptyCode", 0, {}, 0, "", {}, {}, true},
    {"CodeBeyondFourGiB", kFourGiB + kCode, {}, 0, "", {}, {}, true},
};

INSTANTIATE_TEST_SUITE_P(Road, SpiUpdate, ::testing::ValuesIn(kSpiRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The machine clock runs so fast that any command lasts minutes of it.
class EverySecondLasts {
 public:
  EverySecondLasts() : scale_(platform::clock::Scale()) { platform::clock::SetScale(1e8); }
  ~EverySecondLasts() { platform::clock::SetScale(scale_); }
  EverySecondLasts(const EverySecondLasts&) = delete;
  EverySecondLasts& operator=(const EverySecondLasts&) = delete;

 private:
  double scale_;
};

struct EraseRow {
  const char* name;
  const char* route;
  bool slow;        // the erase outlasts its time-out
  bool eraseFails;  // the drive answers the erase with an error
  bool gone;        // the drive is gone after the erase
  BOOL result;
  bool timeLogged;
};

class SecureErase : public RoadTest, public ::testing::WithParamInterface<EraseRow> {};

TEST_P(SecureErase, ASlowFailurePassesWhereItMayHaveTimedOutWhenTheDriveAnswers) {
  const EraseRow& row = GetParam();
  Bind(RouteNamed(row.route));
  // The inbox driver takes the vendor erase, the others a Format NVM.
  const bool inbox = Drive().m_strDriverName == L"stornvme";
  if (row.eraseFails) AddFault(inbox ? Status(kVendorControl, 1) : Status(0x80, 1));
  if (row.gone) {
    // The drive answers none of the capacity reads that follow the erase
    // (the library tries a failed read again).
    for (int nth = 1; nth <= 4; ++nth) {
      AddFault({{"kind", "fail_nth"},
                {"nth", nth},
                {"error", 1167 /* ERROR_DEVICE_NOT_CONNECTED */},
                {"scsi_opcode", "0x9E"}});
    }
  }
  BOOL result = 0;
  {
    std::optional<EverySecondLasts> slow;
    if (row.slow) slow.emplace();
    result = Operation().SecurityErase();
  }
  EXPECT_EQ(result, row.result);
  const std::string timeLine =
      "MPTestOperation::SecurityErase -> [DUT 0] Security Erase exec time ";
  bool logged = false;
  for (const std::string& line : Lines()) logged |= line.rfind(timeLine, 0) == 0;
  EXPECT_EQ(logged, row.timeLogged);
}

const EraseRow kEraseRows[] = {
    {"InboxQuickFailure", "Inbox", false, true, false, 0, false},
    {"InboxSlowFailureDriveAnswers", "Inbox", true, true, false, 1, true},
    {"InboxSlowFailureDriveGone", "Inbox", true, true, true, 0, true},
    // An erase the drive reported done stays passed, whatever follows.
    {"InboxSlowSuccessDriveGone", "Inbox", true, false, true, 1, true},
    // Through an NVMe driver other than the inbox one the failure stands.
    {"OfaSlowFailureDriveAnswers", "Ofa", true, true, false, 0, false},
    {"IntelRstSlowFailureDriveAnswers", "IntelRst", true, true, false, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Road, SecureErase, ::testing::ValuesIn(kEraseRows),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace road_test
