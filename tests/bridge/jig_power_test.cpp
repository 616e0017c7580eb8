// The jig commands: the SSD's power through the bridge and its status.
#include <vector>

#include "bridge_machine.h"
#include "spti_nvme.h"

namespace bridge_test {
namespace {

class JigPower : public BridgeTest {
 protected:
  JigPower() : BridgeTest(kJig) {}
  void TearDown() override {
    SptiNvme nvme;
    (void)nvme.nvme_jig_start(handle_, 1);
    BridgeTest::TearDown();
  }
};

TEST_F(JigPower, PowerOffAndOnWithStatusAndTunnel) {
  SptiNvme nvme;
  BYTE status = 0xEE;
  ASSERT_EQ(nvme.nvme_jig_get_status(handle_, &status), 0);
  EXPECT_EQ(status & 1, 1);

  ASSERT_EQ(nvme.nvme_jig_start(handle_, 0), 0);
  ASSERT_EQ(nvme.nvme_jig_get_status(handle_, &status), 0);
  EXPECT_EQ(status & 1, 0);
  std::vector<BYTE> data(4096, 0);
  EXPECT_EQ(nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096), 2);  // not ready

  ASSERT_EQ(nvme.nvme_jig_start(handle_, 1), 0);
  ASSERT_EQ(nvme.nvme_jig_get_status(handle_, &status), 0);
  EXPECT_EQ(status & 1, 1);
  EXPECT_EQ(nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096), 0);

  const auto cdbs = Cdbs();
  // The first power switch makes the padding decision (three reads) first;
  // the jig commands themselves carry the mode in the address field.
  const std::vector<std::string> expected = {
      "E2000000B20000000000000001000000",  // status
      "E2000000A60000000000000001000000",  // boot source: padding decision
      "E2000000A20000000CC700B304000000",  // link state
      "E2000000B50000000000000074000000",  // debug variables
      "E3000000310000000000000000000000",  // power off
      "E2000000B20000000000000001000000",
      "E4001006010000000000000000000000",  // refused: SSD off
      "E3000000310000000100000000000000",  // power on
      "E2000000B20000000000000001000000", "E4001006010000000000000000000000",
  };
  EXPECT_EQ(cdbs, expected);
}

TEST_F(JigPower, StatusFailureLeavesTheByteAlone) {
  SptiNvme nvme;
  sim::FaultRule rule;
  rule.code = IOCTL_SCSI_PASS_THROUGH_DIRECT;
  rule.device = TraceDevice(kJig);
  rule.error = ERROR_IO_DEVICE;
  sim::Machine::Current().GetFaults().Add(rule);
  BYTE status = 0xEE;
  EXPECT_EQ(nvme.nvme_jig_get_status(handle_, &status), ERROR_IO_DEVICE);
  EXPECT_EQ(status, 0xEE);
}

}  // namespace
}  // namespace bridge_test
