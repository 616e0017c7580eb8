// Powering the bridged SSD off and on: the ASMedia control CDBs through
// AsSendCdb, the JMicron control codes through JmUsbNvmeVendorContorl. While
// the SSD is off the tunnel fails at its first transfer; the power cycle
// reaches the drive (its SMART power-cycle count grows).
#include <string>
#include <vector>

#include "tunnel_machine.h"

namespace {

using namespace tunnel_test;

constexpr BYTE kNoData = 2;
constexpr BYTE kDataIn = 1;

// SMART / Health Information: power cycles, bytes 112..127 (low 8 used here).
ULONGLONG PowerCycles(const std::vector<BYTE>& log) {
  ULONGLONG cycles = 0;
  std::memcpy(&cycles, log.data() + 112, sizeof cycles);
  return cycles;
}

class AsmediaPower : public TunnelTest {
 protected:
  void SetUp() override {
    TunnelTest::SetUp();
    ASSERT_NE(disk_.Handle(), INVALID_HANDLE_VALUE);
  }
  void TearDown() override { (void)PowerOn(); }
  int PowerOff() {
    return tunnel_.AsSendCdb(disk_.Handle(), 0xEA, 0x00, 0x01, 0x00, nullptr, 0, kNoData);
  }
  int PowerOn() {
    return tunnel_.AsSendCdb(disk_.Handle(), 0xEA, 0x01, 0x00, 0x00, nullptr, 0, kNoData);
  }
  std::vector<BYTE> Status() {
    std::vector<BYTE> status(64, 0xCC);
    EXPECT_NE(tunnel_.AsSendCdb(disk_.Handle(), 0xEB, 0x02, 0x00, 0x00, status.data(), 64, kDataIn),
              0);
    return status;
  }
  int SmartLog(std::vector<BYTE>& log) {
    log.assign(512, 0);
    return tunnel_.AsUsbNvmeStandardRead(disk_.Handle(), 0, 0x02, 0x02, 0, 0, log.data(), 512);
  }

  BridgedDisk disk_{kAsmediaDisk};
};

// With the SSD off the bridge itself answers: REQUEST SENSE gives NOT
// READY, and the vital product data come with peripheral qualifier 1.
TEST_F(AsmediaPower, BridgeAnswersForTheSsdThatIsOff) {
  ASSERT_NE(PowerOff(), 0);
  auto read = [&](std::vector<BYTE> cdb, std::vector<BYTE>& data) {
    RawCommand command{std::move(cdb), kDataIn, data};
    const BOOL done = SendDirect(disk_.Handle(), command);
    data = command.data;
    return done;
  };
  std::vector<BYTE> sense(18, 0xCC);
  ASSERT_TRUE(read({0x03, 0, 0, 0, 18, 0}, sense));
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x02);   // NOT READY
  EXPECT_EQ(sense[12], 0x04);  // LOGICAL UNIT NOT READY
  EXPECT_EQ(sense[13], 0x00);
  std::vector<BYTE> pages(16, 0xCC);
  ASSERT_TRUE(read({0x12, 1, 0x00, 0, 16, 0}, pages));
  EXPECT_EQ(pages[0], 0x20);
  EXPECT_EQ(pages[3], 3);
  std::vector<BYTE> capacity(8);
  EXPECT_FALSE(read({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, capacity));  // NOT READY for the media
}

TEST_F(AsmediaPower, OffThenOnCyclesTheDrive) {
  std::vector<BYTE> before;
  ASSERT_EQ(SmartLog(before), 0);
  std::vector<BYTE> status = Status();
  EXPECT_EQ(status[48], 1);  // link up
  EXPECT_EQ(status[49], 3);  // generation
  EXPECT_EQ(status[50], 2);  // lanes

  ClearTraces();
  ASSERT_NE(PowerOff(), 0);
  EXPECT_EQ(Status()[48], 0);
  std::vector<BYTE> identify(4096);
  EXPECT_EQ(tunnel_.AsUsbNvmeStandardRead(disk_.Handle(), 0, 0x06, 1, 0, 0, identify.data(), 4096),
            -1);
  EXPECT_TRUE(Logged(
      L"VendorOperation::AsUsbNvmeStandardRead -> DeviceIoControl0 fail, GetLastError: 0\n"));
  ASSERT_NE(PowerOn(), 0);
  EXPECT_EQ(Status()[48], 1);
  EXPECT_EQ(SentCdbs(), (std::vector<std::string>{
                            "EA5A0001000000000000000000000000",  // power off
                            "EB5A0200000000000000000000400000",  // status, 64 bytes
                            "EA5A8000010000000000000000400000",  // submission refused: SSD off
                            "EA5A0100000000000000000000000000",  // power on
                            "EB5A0200000000000000000000400000",
                        }));
  EXPECT_EQ(BridgeRequests().at(2).value("sense_key", 0), 2);  // NOT READY

  std::vector<BYTE> after;
  ASSERT_EQ(SmartLog(after), 0);
  EXPECT_EQ(PowerCycles(after), PowerCycles(before) + 1);
}

class JmicronPower : public TunnelTest {
 protected:
  void SetUp() override {
    TunnelTest::SetUp();
    ASSERT_NE(disk_.Handle(), INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    (void)Control(2);
    Sleep(1000);  // the bridge initialises the link only once the SSD is up
    (void)Control(3);
  }
  int Control(DWORD code) { return tunnel_.JmUsbNvmeVendorContorl(disk_.Handle(), code); }
  int Identify() {
    std::vector<BYTE> identify(4096);
    return tunnel_.JmUsbNvmeStandardRead(disk_.Handle(), 0, 0x06, 1, 0, 0, identify.data(), 4096);
  }
  int SmartLog(std::vector<BYTE>& log) {
    log.assign(512, 0);
    return tunnel_.JmUsbNvmeStandardRead(disk_.Handle(), 0xFFFFFFFF, 0x02, 0x02 + 127 * 0x10000, 0,
                                         0, log.data(), 512);
  }

  BridgedDisk disk_{kJmicronDisk};
};

TEST_F(JmicronPower, ShutdownOffOnAndLinkInitialisation) {
  std::vector<BYTE> before;
  ASSERT_EQ(SmartLog(before), 0);
  ASSERT_NE(Control(6), 0);  // normal shutdown
  ASSERT_NE(Control(1), 0);  // power off
  EXPECT_NE(Identify(), 0);
  ASSERT_NE(Control(2), 0);  // power on: the link waits for its initialisation
  EXPECT_NE(Identify(), 0);
  EXPECT_EQ(Control(3), 0);  // refused while the SSD powers up
  EXPECT_EQ(Control(5), 0);
  Sleep(1000);
  ASSERT_NE(Control(3), 0);
  EXPECT_EQ(Identify(), 0);

  std::vector<BYTE> after;
  ASSERT_EQ(SmartLog(after), 0);
  EXPECT_EQ(PowerCycles(after), PowerCycles(before) + 1);

  // Each control request is one A1 step-0 CDB with the code at byte 72.
  std::vector<DWORD> codes;
  for (const nlohmann::json& request : BridgeRequests()) {
    if (request.value("step", "") == "control") codes.push_back(request.value("control", 0u));
  }
  EXPECT_EQ(codes, (std::vector<DWORD>{6, 1, 2, 3}));
}

TEST_F(JmicronPower, InitialisationWithoutPowerAndUnknownCodesAreRefused) {
  ASSERT_NE(Control(1), 0);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(Control(3), 0);       // no power, no link
  EXPECT_EQ(GetLastError(), 0u);  // a SCSI refusal carries no Windows error
  EXPECT_TRUE(Logged(
      L"VendorOperation::JmUsbNvmeVendorContorl -> DeviceIoControl0 fail, GetLastError: 0\n"));
  EXPECT_EQ(Control(9), 0);
  const auto requests = BridgeRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].value("sense_key", 0), 2);  // NOT READY
  EXPECT_EQ(requests[2].value("asc", 0), 0x26);     // invalid field in parameter list
}

}  // namespace
