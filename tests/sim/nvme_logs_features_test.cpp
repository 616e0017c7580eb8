#include "nvme_fixture.h"
#include "sim/faults.h"
#include "sim/nvme/nvme_drive_model.h"

namespace nvme_test {
namespace {

ULONGLONG Counter(const std::vector<BYTE>& page, std::size_t at) {
  return Le32(page, at) | (static_cast<ULONGLONG>(Le32(page, at + 4)) << 32);
}

TEST_F(ControllerTest, SmartCountersFollowHostIoAndPower) {
  auto c = Make("QC1200");
  std::vector<BYTE> data(512 * 8, 1);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(c->Execute(Queue::Io, Command(nvme_cmd_write, 0, 0, 7, 0, 1), data).Ok());
  ASSERT_TRUE(c->Execute(Queue::Io, Command(nvme_cmd_read, 0, 0, 7, 0, 1), data).Ok());
  c->PowerCycle();
  now += 2 * 3600 * 1000;  // two hours on the machine clock

  std::vector<BYTE> smart(512);
  ASSERT_TRUE(Admin(*c,
                    Command(nvme_admin_get_log_page, NVME_LOG_LID_SMART | (127u << 16), 0, 0, 0,
                            NVME_NSID_ALL),
                    smart)
                  .Ok());
  EXPECT_EQ(smart[1] | (smart[2] << 8), 313);
  EXPECT_EQ(Counter(smart, 32), 1u);   // 8 blocks read: one data unit, rounded up
  EXPECT_EQ(Counter(smart, 48), 1u);   // 24 blocks written
  EXPECT_EQ(Counter(smart, 64), 1u);   // host read commands
  EXPECT_EQ(Counter(smart, 80), 3u);   // host write commands
  EXPECT_EQ(Counter(smart, 112), 1u);  // power cycles
  EXPECT_EQ(Counter(smart, 128), 2u);  // power-on hours

  ASSERT_TRUE(Admin(*c, Command(0xFC, 0, 0, 0, 0xB10000)).Ok());  // vendor SMART clean
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_SMART | (127u << 16)), smart).Ok());
  EXPECT_EQ(Counter(smart, 80), 0u);
}

// Another program's reads and writes, injected by the machine's fault, reach
// the drive before each of its commands and move the counters as host I/O
// does; only the drive the fault names, only for as many commands as it lasts.
TEST_F(ControllerTest, BackgroundIoMovesTheTrafficCountersBeforeEachCommand) {
  struct Case {
    const char* name;
    const char* family;
    bool sata;
    const char* device;  // the drive the fault names
    // Host read, write commands and data units read after each of four
    // SMART reads, a host read of 8 blocks between the second and the third.
    ULONGLONG reads[4];
    ULONGLONG writes[4];
    ULONGLONG unitsRead[4];
  };
  const Case cases[] = {
      // 3 reads and writes of 8 blocks before each of the first 3 commands.
      {"QC1200 NVMe", "QC1200", false, "drive", {3, 6, 10, 10}, {3, 6, 9, 9}, {1, 1, 1, 1}},
      {"QC1200 SATA", "QC1200", true, "drive", {3, 6, 10, 10}, {3, 6, 9, 9}, {1, 1, 1, 1}},
      {"another drive's fault", "QC1200", false, "other", {0, 0, 1, 1}, {0, 0, 0, 0}, {0, 0, 1, 1}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    ControllerConfig config;
    config.family =
        each.sata ? sim::nvme::FindSataFamily(each.family) : sim::nvme::FindFamily(each.family);
    ASSERT_NE(config.family, nullptr);
    config.capacityBlocks = 4096;
    Controller c(std::move(config));
    sim::Faults faults;
    std::string error;
    const auto rule = sim::FaultRule::FromJson(
        {{"kind", "background_io"}, {"device", each.device}, {"io_per_command", 3}, {"lasts", 3}},
        &error);
    ASSERT_TRUE(rule) << error;
    faults.Add(*rule);
    sim::nvme::ApplyMachineFaults(c, faults, "drive");
    std::vector<BYTE> smart(512);
    std::vector<BYTE> data(512 * 8);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      if (i == 2) {
        ASSERT_TRUE(c.Execute(Queue::Io, Command(nvme_cmd_read, 0, 0, 7, 0, 1), data).Ok());
      }
      ASSERT_TRUE(
          Admin(c, Command(nvme_admin_get_log_page, NVME_LOG_LID_SMART | (127u << 16)), smart)
              .Ok());
      EXPECT_EQ(Counter(smart, 32), each.unitsRead[i]);
      EXPECT_EQ(Counter(smart, 64), each.reads[i]);
      EXPECT_EQ(Counter(smart, 80), each.writes[i]);
    }
  }
}

TEST_F(ControllerTest, LogPageRefusals) {
  auto c = Make("QC1200");
  std::vector<BYTE> page(512);
  const auto unknown = Admin(*c, Command(nvme_admin_get_log_page, 0x55 | (127u << 16)), page);
  EXPECT_EQ(unknown.Sct(), 1);
  EXPECT_EQ(unknown.Sc(), NVME_SC_INVALID_LOG_PAGE);
  EXPECT_EQ(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_SMART | (255u << 16)), page).Sc(),
      NVME_SC_DATA_XFER_ERROR);  // 1024 bytes asked, 512 given
  // Errors land in the error log.
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_ERROR | (15u << 16)), page).Ok());
  EXPECT_EQ(Le32(page, 0), 2u);  // the second error is the newest entry
}

struct FeatureCase {
  const char* what;
  BYTE fid;
  DWORD value;
  DWORD expected;  // DW0 of Get after Set
};
// gtest shows the case by its text rather than its bytes.
[[maybe_unused]] void PrintTo(const FeatureCase& c, std::ostream* out) { *out << c.what; }

class FeatureTest : public ControllerTest, public ::testing::WithParamInterface<FeatureCase> {};

TEST_P(FeatureTest, SetThenGetReturnsTheValue) {
  const FeatureCase& param = GetParam();
  auto c = Make("QC1500");
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_set_features, param.fid, param.value)).Ok())
      << param.what;
  std::vector<BYTE> none(4096);
  const auto got =
      Admin(*c, Command(nvme_admin_get_features, param.fid, param.value & 0x00FF0000), none);
  ASSERT_TRUE(got.Ok());
  EXPECT_EQ(got.dw0, param.expected) << param.what;
  c->Reset();  // nothing is saveable: the default returns
  EXPECT_NE(
      Admin(*c, Command(nvme_admin_get_features, param.fid, param.value & 0x00FF0000), none).dw0,
      param.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FeatureTest,
    ::testing::Values(FeatureCase{"arbitration", 0x01, 0x03020103, 0x03020103},
                      FeatureCase{"power state", 0x02, 3, 3},
                      FeatureCase{"over temperature", 0x04, 340, 340},
                      FeatureCase{"under temperature", 0x04, 0x00100000 | 260, 260},
                      FeatureCase{"write cache off", 0x06, 0, 0}),
    [](const ::testing::TestParamInfo<FeatureCase>& param) { return CaseName(param.param.what); });

TEST_F(ControllerTest, FeatureRefusalsAndDataFeatures) {
  auto c = Make("QC1200");
  std::vector<BYTE> data(4096);
  EXPECT_EQ(Admin(*c, Command(nvme_admin_get_features, 0x7D), data).Sc(), NVME_SC_INVALID_FIELD);
  EXPECT_EQ(Admin(*c, Command(nvme_admin_set_features, 0x7D, 1)).Sc(), NVME_SC_INVALID_FIELD);
  EXPECT_EQ(Admin(*c, Command(nvme_admin_set_features, 0x02, 9)).Sc(), NVME_SC_INVALID_FIELD);
  const auto saveable = Admin(*c, Command(nvme_admin_set_features, 0x80000006, 1));
  EXPECT_EQ(saveable.Sct(), 1);
  EXPECT_EQ(saveable.Sc(), NVME_SC_FEATURE_NOT_SAVEABLE);

  std::vector<BYTE> apst(256);
  for (std::size_t i = 0; i < apst.size(); ++i) apst[i] = static_cast<BYTE>(i);
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_set_features, NVME_FEAT_FID_AUTO_PST, 1), apst).Ok());
  std::vector<BYTE> back(256);
  const auto got = Admin(*c, Command(nvme_admin_get_features, NVME_FEAT_FID_AUTO_PST), back);
  EXPECT_EQ(got.dw0, 1u);
  EXPECT_EQ(back, apst);

  std::vector<BYTE> ranges(4096, 0);
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_features, NVME_FEAT_FID_LBA_RANGE, 0, 0, 0, 1), ranges)
          .Ok());
  std::vector<BYTE> shortRanges(512);
  EXPECT_EQ(
      Admin(*c, Command(nvme_admin_get_features, NVME_FEAT_FID_LBA_RANGE, 0, 0, 0, 1), shortRanges)
          .Sc(),
      NVME_SC_DATA_XFER_ERROR);

  std::vector<BYTE> stamp(8, 0);
  PutLe32(stamp, 0, 5000);
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_set_features, NVME_FEAT_FID_TIMESTAMP), stamp).Ok());
  now += 250;
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_get_features, NVME_FEAT_FID_TIMESTAMP), stamp).Ok());
  EXPECT_EQ(Le32(stamp, 0), 5250u);
}

// What the host's driver has settled before a command can be passed through:
// its I/O queues exist and nothing is left outstanding to abort; and a
// controller without namespace management has no namespace FFFFFFFFh.
TEST_F(ControllerTest, AnswersOfAControllerItsDriverHasStarted) {
  for (const char* family : {"QC1200", "foreign"}) {
    SCOPED_TRACE(family);
    auto c = Make(family);
    std::vector<BYTE> id(4096);
    ASSERT_TRUE(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), id).Ok());
    ASSERT_EQ(id[258], 3);  // ACL: four Aborts at a time
    ASSERT_EQ(id[256] & NVME_CTRL_OACS_NS_MGMT, 0);

    const auto abort = Admin(*c, Command(nvme_admin_abort_cmd, (0x1234u << 16) | 1));
    EXPECT_TRUE(abort.Ok());
    EXPECT_EQ(abort.dw0, 1u);  // bit 0: not aborted
    const auto adminAbort = Admin(*c, Command(nvme_admin_abort_cmd, 0x0005u << 16));
    EXPECT_TRUE(adminAbort.Ok());
    EXPECT_EQ(adminAbort.dw0, 1u);

    const auto queues =
        Admin(*c, Command(nvme_admin_set_features, NVME_FEAT_FID_NUM_QUEUES, 0x00030003));
    EXPECT_EQ(queues.Sct(), 0);
    EXPECT_EQ(queues.Sc(), NVME_SC_CMD_SEQ_ERROR);
    const auto count = Admin(*c, Command(nvme_admin_get_features, NVME_FEAT_FID_NUM_QUEUES), id);
    ASSERT_TRUE(count.Ok());
    EXPECT_EQ(count.dw0, 0x003F003Fu);  // 64 of each, as allocated at the start

    const auto every =
        Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, NVME_NSID_ALL), id);
    EXPECT_EQ(every.Sct(), 0);
    EXPECT_EQ(every.Sc(), NVME_SC_INVALID_NS);
    EXPECT_TRUE(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, 1), id).Ok());
  }
}

TEST_F(ControllerTest, SelfTestAndSanitizeRunOnTheClock) {
  auto c = Make("QC1200");
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_dev_self_test, 1, 0, 0, 0, NVME_NSID_ALL)).Ok());
  EXPECT_EQ(Admin(*c, Command(nvme_admin_dev_self_test, 1, 0, 0, 0, NVME_NSID_ALL)).Sc(),
            NVME_SC_SELF_TEST_IN_PROGRESS);
  std::vector<BYTE> log(564);
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_DEVICE_SELF_TEST | (140u << 16)), log)
          .Ok());
  EXPECT_EQ(log[0], 1);  // short test running
  now += 120000;
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_DEVICE_SELF_TEST | (140u << 16)), log)
          .Ok());
  EXPECT_EQ(log[0], 0);
  EXPECT_EQ(log[4], 0x10);  // short test, no error

  std::vector<BYTE> data(512, 7);
  ASSERT_TRUE(c->Execute(Queue::Io, Command(nvme_cmd_write, 0, 0, 0, 0, 1), data).Ok());
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_sanitize_nvm, 2)).Ok());
  EXPECT_EQ(c->Execute(Queue::Io, Command(nvme_cmd_read, 0, 0, 0, 0, 1), data).Sc(),
            NVME_SC_SANITIZE_IN_PROGRESS);
  now += 20000;
  std::vector<BYTE> status(512);
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_SANITIZE | (127u << 16)), status)
          .Ok());
  EXPECT_EQ((status[2] | (status[3] << 8)) & 7, 1);  // completed
  ASSERT_TRUE(c->Execute(Queue::Io, Command(nvme_cmd_read, 0, 0, 0, 0, 1), data).Ok());
  EXPECT_EQ(data, std::vector<BYTE>(512, 0));
}

// While a block erase runs, what would touch the media or the firmware ends
// with Sanitize In Progress and what reports the state runs; a power cycle
// does not end the sanitize: it starts again and erases the media.
TEST_F(ControllerTest, ASanitizeRefusesTheMediaUntilItEndsEvenAcrossAPowerCycle) {
  auto c = Make("QC1200");
  std::vector<BYTE> block(512, 7);
  ASSERT_TRUE(c->Execute(Queue::Io, Command(nvme_cmd_write, 0, 0, 0, 0, 1), block).Ok());
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_sanitize_nvm, 2)).Ok());
  struct Case {
    const char* what;
    Queue queue;
    NvmeCommand command;
    std::size_t dataBytes;
    BYTE sc;  // generic status
  };
  const std::vector<Case> cases = {
      {"read", Queue::Io, Command(nvme_cmd_read, 0, 0, 0, 0, 1), 512, NVME_SC_SANITIZE_IN_PROGRESS},
      {"write", Queue::Io, Command(nvme_cmd_write, 0, 0, 0, 0, 1), 512,
       NVME_SC_SANITIZE_IN_PROGRESS},
      {"format", Queue::Admin, Command(nvme_admin_format_nvm, 0, 0, 0, 0, 1), 0,
       NVME_SC_SANITIZE_IN_PROGRESS},
      {"self-test", Queue::Admin, Command(nvme_admin_dev_self_test, 1, 0, 0, 0, 1), 0,
       NVME_SC_SANITIZE_IN_PROGRESS},
      {"firmware download", Queue::Admin, Command(nvme_admin_fw_download, 127, 0), 512,
       NVME_SC_SANITIZE_IN_PROGRESS},
      {"firmware commit", Queue::Admin, Command(nvme_admin_fw_commit, (1u << 3) | 2), 0,
       NVME_SC_SANITIZE_IN_PROGRESS},
      {"another sanitize", Queue::Admin, Command(nvme_admin_sanitize_nvm, 2), 0,
       NVME_SC_SANITIZE_IN_PROGRESS},
      {"identify", Queue::Admin, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), 4096, 0},
      {"sanitize log", Queue::Admin,
       Command(nvme_admin_get_log_page, NVME_LOG_LID_SANITIZE | (127u << 16)), 512, 0},
  };
  auto runAll = [&](const char* when) {
    for (const Case& one : cases) {
      std::vector<BYTE> data(one.dataBytes);
      const auto done = c->Execute(one.queue, one.command, data);
      EXPECT_EQ(done.Sct(), 0) << one.what << " " << when;
      EXPECT_EQ(done.Sc(), one.sc) << one.what << " " << when;
    }
  };
  runAll("while it runs");
  now += 10000;
  c->PowerCycle();
  now += 15000;  // past the first start's end, not the restart's
  runAll("after the power cycle");
  now += 5000;
  std::vector<BYTE> status(512);
  ASSERT_TRUE(
      Admin(*c, Command(nvme_admin_get_log_page, NVME_LOG_LID_SANITIZE | (127u << 16)), status)
          .Ok());
  EXPECT_EQ((status[2] | (status[3] << 8)) & 7, 1);  // completed
  ASSERT_TRUE(c->Execute(Queue::Io, Command(nvme_cmd_read, 0, 0, 0, 0, 1), block).Ok());
  EXPECT_EQ(block, std::vector<BYTE>(512, 0));
}

}  // namespace
}  // namespace nvme_test
