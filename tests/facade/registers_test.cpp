// The facade's register-level operations on the simulated SATA drives:
// efuse by family variant, MDIO and temperature, through 4-byte register
// accesses of the SATA library.
#include <algorithm>
#include <string>
#include <vector>

#include "QrxAtad.h"
#include "facade_machine.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace facade_test {
namespace {

using nlohmann::json;

constexpr DWORD kEfuseSelect = 0xFF501144;
constexpr DWORD kEfuseWriteData = 0xFF50114C;
constexpr DWORD kMdio = 0xFF50100C;
constexpr DWORD kTemperature = 0xFF5011A8;

class RegisterTest : public FacadeTest {
 protected:
  // A drive of the given disk, identified and opened.
  void Open(DWORD disk, int slot) {
    device_.init(slot, DiskInst(disk), SSD_INTERFACE_SATA);
    ASSERT_TRUE(device_.GetDiskInfo());
    ASSERT_EQ(device_.DeviceOpen(), 1);
    Mark();
  }
  void TearDown() override {
    (void)device_.DeviceClose();
    FacadeTest::TearDown();
  }
  QrxSSD device_;
};

TEST_F(RegisterTest, EfuseVariantAWritesAndReadsBackByteByByte) {
  Open(kPlainQc1100Disk, 4);
  ASSERT_EQ(device_.IcTypeCode, 1);
  ASSERT_EQ(device_.WriteEfuse(4, 0x44332211), 1);
  const auto writes = Calls("QaWriteReg");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0]["arguments"][0], kEfuseWriteData);
  EXPECT_EQ(writes[1]["arguments"][0], kEfuseSelect);
  DWORD value = 0;
  ASSERT_EQ(device_.ReadEfuse(4, &value), 1);
  EXPECT_EQ(value, 0x44332211u);
}

TEST_F(RegisterTest, EfuseVariantBAssemblesTwoUnits) {
  Open(kQc1300Disk, 5);
  ASSERT_EQ(device_.IcTypeCode, 2);
  ASSERT_EQ(device_.WriteEfuse(8, 0xDDCCBBAA), 1);
  DWORD value = 0;
  ASSERT_EQ(device_.ReadEfuse(8, &value), 1);
  // Round i selects the 16-bit unit 8 + i; the program set the word into
  // units 8 and 9, so it reads back whole.
  EXPECT_EQ(value, 0xDDCCBBAAu);
  EXPECT_EQ(Calls("QaReadReg").size(), 2u);
}

TEST_F(RegisterTest, FamiliesWithoutEfuseAccessTouchNothing) {
  Open(kQc1200Disk, 6);
  ASSERT_EQ(device_.IcTypeCode, 5);
  DWORD value = 0x1234;
  EXPECT_EQ(device_.ReadEfuse(0, &value), 0);
  EXPECT_EQ(device_.WriteEfuse(0, 1), 0);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(RegisterTest, TemperatureSetsTheSensorUpThroughMdioThenReadsIt) {
  Open(kQc1300Disk, 7);
  DWORD raw = 0xFFFFFFFF;
  ASSERT_EQ(device_.GetTemperature(&raw), 1);
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[i]["function"], "QaWriteReg");
    EXPECT_EQ(calls[i]["arguments"], json::array({kMdio, 4, {{"bytes", 4}}, 7}));
  }
  EXPECT_EQ(calls[4]["function"], "QaReadReg");
  EXPECT_EQ(calls[4]["arguments"][0], kTemperature);
  DWORD direct = 0;
  ASSERT_EQ(device_.DeviceReadReg(kTemperature, 4, &direct), 1);
  EXPECT_EQ(raw, direct);
}

// A sensor setup write that the drive refuses ends the read, with the
// facade's trace line for that register as the program spells it.
TEST_F(RegisterTest, ARefusedSensorSetupWriteEndsTheTemperatureRead) {
  Open(kQc1300Disk, 7);
  sim::FaultRule rule;
  rule.device = DiskKey(kQc1300Disk);
  rule.error = ERROR_IO_DEVICE;
  sim::Machine::Current().GetFaults().Add(rule);
  platform::debug::ClearCaptured();
  DWORD raw = 0xFFFFFFFF;
  EXPECT_EQ(device_.GetTemperature(&raw), 0);
  sim::Machine::Current().GetFaults().Clear();
  EXPECT_EQ(raw, 0xFFFFFFFFu);
  EXPECT_EQ(Calls("QaWriteReg").size(), 1u);
  const std::vector<std::string> lines = test_support::DebugLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Write mido 0x3b3 fail\n"), lines.end());
}

TEST_F(RegisterTest, MultiBlockLoopsMoveOneBlockACallAndStopAtTheFirstFailure) {
  Open(kQc1300Disk, 8);
  constexpr DWORD kRam = 0xA0200000;
  std::vector<BYTE> data(2 * 512);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 5 + 1);
  // The top byte of the sector count is not a count.
  ASSERT_TRUE(device_.DeviceWriteMultiBlock(kRam, 0x01000002, data.data()));
  std::vector<BYTE> back(data.size());
  ASSERT_TRUE(device_.DeviceReadMultiBlock(kRam, 2, back.data()));
  EXPECT_EQ(back, data);
  const auto writes = Calls("QaWriteBlk");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0]["arguments"], json::array({kRam, 1, {{"bytes", 512}}, 8}));
  EXPECT_EQ(writes[1]["arguments"], json::array({kRam + 512, 1, {{"bytes", 512}}, 8}));
  Mark();
  // The last block of RAM reads; the next lies outside the controller's map.
  std::vector<BYTE> three(3 * 512);
  EXPECT_FALSE(device_.DeviceReadMultiBlock(0xAFFFFE00, 3, three.data()));
  const auto reads = Calls("QaReadBlk");
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0]["result"], 1);
  EXPECT_EQ(reads[1]["result"], 0);
}

}  // namespace
}  // namespace facade_test
