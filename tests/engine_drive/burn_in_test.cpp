// The read/write burn-in after an LLF on drives whose adapters name
// different largest transfers: the transfers over the first 10 MiB, each
// written and read back, the step's texts and where a fault ends it.
#include <cstdio>
#include <functional>

#include "drive_fixture.h"
#include "flash_test_support.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

using nlohmann::json;

constexpr DWORD kBurnIn3MDisk = 30;

// A WRITE(10) or READ(10) CDB as the trace shows it.
std::string Cdb(BYTE opcode, DWORD lba, DWORD count) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X00%08X00%04X00", opcode, lba, count);
  return text;
}

// The burn-in's transfers among the disk's SCSI commands, with their outcome.
std::vector<std::pair<std::string, bool>> Transfers(
    const std::vector<std::pair<std::string, bool>>& commands) {
  std::vector<std::pair<std::string, bool>> transfers;
  for (const auto& command : commands) {
    if (command.first.rfind("2A", 0) == 0 || command.first.rfind("28", 0) == 0)
      transfers.push_back(command);
  }
  return transfers;
}

// Refuses the `nth` SCSI command `opcode` reaching the disk and the library's
// one try again after it.
void RefuseTransfer(DWORD disk, const char* opcode, int nth) {
  for (const int which : {nth, nth + 1}) {
    json entry = {{"kind", "fail_nth"}, {"code", "0x4D014"}, {"scsi_opcode", opcode},
                  {"nth", which},       {"error", 31},       {"device", DiskKey(disk)}};
    std::string error;
    const auto rule = sim::FaultRule::FromJson(entry, &error);
    ASSERT_TRUE(rule.has_value()) << error;
    sim::Machine::Current().GetFaults().Add(*rule);
  }
}

TEST_F(DriveTest, ReadWriteTestWritesAndReadsBackTheFirstTenMebibytes) {
  struct Case {
    const char* drive;
    DWORD sectors;  // per transfer
    DWORD transfers;
  };
  const Case cases[] = {
      {kBurnIn128KDrive, 256, 80},
      {kBurnIn3MDrive, 6144, 3},    // 10 MiB is no multiple: the rest stays untested
      {kBurnIn16MDrive, 32768, 0},  // one transfer is more than 10 MiB: nothing to test
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    BindNvme(c.drive);
    Operation().m_nStep = 19;
    EXPECT_EQ(Operation().ReadWriteTest(), 1);
    EXPECT_EQ(platform::ToUtf8(Operation().m_szMessage),
              std::string("-- Step 19 -- Read/Write Test  -> Pass \r\nSerial Num: QC11A") +
                  c.drive + ", Model Name: QRX QC1100 256GB, Capacity: 238.47GB");
    std::vector<std::pair<std::string, bool>> expected;
    for (DWORD index = 0; index < c.transfers; ++index) {
      expected.emplace_back(Cdb(0x2A, index * c.sectors, c.sectors), true);
      expected.emplace_back(Cdb(0x28, index * c.sectors, c.sectors), true);
    }
    EXPECT_EQ(Transfers(ScsiCommands()), expected);
    if (c.transfers != 0) {
      char line[128];
      std::snprintf(line, sizeof line,
                    "MPTestOperation::RawDiskBurnIn -> [DUT 0] Burnin test, index: %u, "
                    "startlba: %u\n",
                    c.transfers - 1, (c.transfers - 1) * c.sectors);
      EXPECT_TRUE(Logged(line));
    }
    const auto posts = TakePosts();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].message, WM_UPDATE_PROGRESS);
    EXPECT_EQ(posts[1].message, WM_STEP_END);
  }
}

TEST_F(DriveTest, ReadWriteTestEndsAtItsFirstFault) {
  const std::string w0 = Cdb(0x2A, 0, 6144);
  const std::string r0 = Cdb(0x28, 0, 6144);
  const std::string w1 = Cdb(0x2A, 6144, 6144);
  struct Case {
    const char* name;
    std::function<void()> fault;
    std::string text;
    std::vector<std::pair<std::string, bool>> transfers;
    std::string log;
    bool stepBegun;  // the drive's data read, the step shows
  };
  const Case cases[] = {
      {"NoLargestTransfer",
       [this] {
         AddFault({{"kind", "fail_nth"}, {"code", "0x2D1400"}, {"nth", 1}, {"error", 31}});
       },
       "Burnin fail",
       {},
       "Get max tx size fail",
       true},
      {"ZeroLargestTransfer",
       [this] {
         AddFault({{"kind", "zero_max_transfer"}});
       },
       "Burnin fail",
       {},
       "Get max tx size fail",
       true},
      {"SecondWriteRefused",
       [] { RefuseTransfer(kBurnIn3MDisk, "0x2A", 2); },
       "Burnin fail",
       {{w0, true}, {r0, true}, {w1, false}, {w1, false}},
       "Write data to disk fail, ErrorCode: 31",
       true},
      {"FirstReadRefused",
       [] { RefuseTransfer(kBurnIn3MDisk, "0x28", 1); },
       "Burnin fail",
       {{w0, true}, {r0, false}, {r0, false}},
       "Read data from disk fail, ErrorCode: 31",
       true},
      {"DriveGone",
       [this] {
         AddFault({{"kind", "drop"}});
       },
       "Get controller info fail",
       {},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(kBurnIn3MDrive);
    c.fault();
    Operation().m_nStep = 19;
    EXPECT_EQ(Operation().ReadWriteTest(), 0);
    EXPECT_EQ(platform::ToUtf8(Operation().m_szMessage),
              "-- Step 19 -- Read/Write Test  -> " + c.text);
    EXPECT_EQ(Transfers(ScsiCommands()), c.transfers);
    if (!c.log.empty()) {
      EXPECT_TRUE(Logged("MPTestOperation::RawDiskBurnIn -> [DUT 0] " + c.log + "\n"));
    }
    std::vector<UINT> posted;
    for (const auto& post : TakePosts()) posted.push_back(post.message);
    const std::vector<UINT> steps = {WM_UPDATE_PROGRESS, WM_STEP_END};
    EXPECT_EQ(posted, c.stepBegun ? steps : std::vector<UINT>());
    sim::Machine::Current().GetFaults().Clear();
  }
}

}  // namespace
}  // namespace drive_test
