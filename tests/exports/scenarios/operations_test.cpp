// The operations a host runs through the first family on an opened drive,
// and the commands the drive receives for them: identify, logs, firmware
// download and activation, vendor and low-level-format commands, SCSI
// commands on the disk, and close.
#include <algorithm>

#include "exports_machine.h"

namespace exports_test {
namespace {

constexpr DWORD kChipRegister = 0xFF501098;

// Each test runs once per route; the parameter is the controller key, inbox then OFA, opened into
// slot 7.
class Operations : public ExportsTest, public ::testing::WithParamInterface<std::string> {
 protected:
  static constexpr int kSlot = 7;
  void SetUp() override {
    ExportsTest::SetUp();
    ASSERT_EQ(QRX(NvmeOpenByInst)(kSlot, ControllerOf(GetParam())), 1);
    Mark();
  }
  // The one command the drive ran since the mark.
  nlohmann::json OnlyCommand() const {
    const auto commands = Commands(GetParam());
    EXPECT_EQ(commands.size(), 1u);
    // An empty object is returned when nothing arrived, so callers still get a value to check
    // after the count failure.
    return commands.empty() ? nlohmann::json::object() : commands.front();
  }
};

TEST_P(Operations, IdentifyAndLogPages) {
  BYTE data[4096] = {};
  // Identify with cns 1 reads the controller data; its first two bytes hold the little-endian PCI
  // vendor ID, 0x1FAB.
  ASSERT_EQ(QRX(NvmeStatus)(0, sizeof data, data, kSlot), 1);
  nlohmann::json command = OnlyCommand();
  EXPECT_EQ(Field(command, "opcode"), 0x06u);
  EXPECT_EQ(Field(command, "cdw10"), 0x01u);
  EXPECT_EQ(data[0] | data[1] << 8, 0x1FAB);
  // Marking again lets OnlyCommand see the log read alone.
  Mark();
  ASSERT_EQ(QRX(NvmeGetLog)(0x02, 512, data, kSlot), 1);
  command = OnlyCommand();
  EXPECT_EQ(Field(command, "opcode"), 0x02u);
  // The mask drops bits 8 to 15, leaving the zero-based dword count in the top half (512 / 4 - 1 =
  // 0x7F) and log 2 in the low byte.
  EXPECT_EQ(Field(command, "cdw10") & 0xFFFF00FF, 0x007F0002u);  // 128 dwords of log 2
}

TEST_P(Operations, FirmwareDownloadThenActivate) {
  const std::vector<BYTE> image = FirmwareImage("Q1100R20", 16384);
  // 16384 bytes give 4096 dwords; the download takes its length in dwords.
  const DWORD dwords = static_cast<DWORD>(image.size() / 4);
  ASSERT_EQ(QRX(NvmeFwDownload2)(0, dwords, image.data(), kSlot), 1);
  DWORD offset = 0;
  for (const nlohmann::json& command : Commands(GetParam())) {
    EXPECT_EQ(Field(command, "opcode"), 0x11u);
    EXPECT_EQ(Field(command, "cdw11"), offset);
    // cdw11 is each chunk's dword offset and cdw10 its zero-based dword count, so the offset moves
    // by cdw10 + 1 and must land on 4096 with no gap or overlap.
    offset += Field(command, "cdw10") + 1;
  }
  EXPECT_EQ(offset, dwords) << "every dword downloaded once, in order";
  Mark();
  // Only a nonzero return is required; the check rests on the commit command sent.
  EXPECT_NE(QRX(NvmeFwActivate)(2, 1, kSlot), 0);
  std::vector<DWORD> commits;
  for (const nlohmann::json& command : Commands(GetParam())) {
    if (Field(command, "opcode") == 0x10) commits.push_back(Field(command, "cdw10"));
  }
  // Exactly one commit is expected, with cdw10 = 2 | 1 << 3 = 10.
  EXPECT_EQ(commits, std::vector<DWORD>{2u | 1u << 3});  // slot 2, action 1
}

TEST_P(Operations, VendorAndLowLevelFormatCommands) {
  BYTE data[8] = {};
  // Five bytes are asked for, but data holds eight because the command moves 5 rounded up to 8
  // bytes.
  ASSERT_EQ(QRX(NvmeReadReg)(kChipRegister, 5, data, kSlot), 1);
  nlohmann::json command = OnlyCommand();
  EXPECT_EQ(Field(command, "opcode"), 0xFAu);
  EXPECT_EQ(Field(command, "cdw12"), kChipRegister);
  EXPECT_EQ(Field(command, "cdw13"), 8u);  // the length in whole dwords
  Mark();
  (void)QRX(NvmeLlfInit)(1, 2, kSlot);
  command = OnlyCommand();
  EXPECT_EQ(Field(command, "opcode"), 0xFCu);
  EXPECT_EQ(Field(command, "cdw13"), 0x00470201u);
}

TEST_P(Operations, CloseEndsTheSlotsOperations) {
  ASSERT_EQ(QRX(NvmeClose)(kSlot), 1);
  BYTE data[4096] = {};
  EXPECT_EQ(QRX(NvmeStatus)(0, sizeof data, data, kSlot), 0);
  EXPECT_EQ(QRX(NvmeTestUnitReady)(kSlot), 0);
  // No request reaches a device from the two calls on the closed slot.
  EXPECT_TRUE(Requests("").empty());
}

// Both PCI routes run every Operations test.
INSTANTIATE_TEST_SUITE_P(Routes, Operations, ::testing::Values(kInboxKey, kOfaKey));

// The SCSI commands go to the disk of the slot.
class DiskOperations : public ExportsTest {
 protected:
  static constexpr int kSlot = 2;
  void SetUp() override {
    ExportsTest::SetUp();
    ASSERT_EQ(QRX(NvmeOpenByInst)(kSlot, ControllerOf(kInboxKey)), 1);
    Mark();
  }
};

TEST_F(DiskOperations, ReadWriteAndQueriesSendTheirCdbs) {
  std::vector<BYTE> block(1024, 0x5A);
  ASSERT_EQ(QRX(NvmeWrite10)(0x20, 2, 1024, block.data(), kSlot), 1);
  std::vector<BYTE> back(1024, 0);
  ASSERT_EQ(QRX(NvmeRead10)(0x20, 2, 1024, back.data(), kSlot), 1);
  EXPECT_EQ(back, block);
  char text[255] = {};
  ASSERT_EQ(QRX(NvmeInquiry)(0, 0, text, kSlot), 1);
  ASSERT_EQ(QRX(NvmeTestUnitReady)(kSlot), 1);
  ULONGLONG capacity = 0;
  ASSERT_EQ(QRX(NvmeCapacity)(&capacity, kSlot), 1);
  EXPECT_GT(capacity, 0u);
  EXPECT_EQ(capacity % 512, 0u);
  const std::vector<std::string> cdbs = Cdbs(kInboxKey);
  ASSERT_GE(cdbs.size(), 4u);
  EXPECT_EQ(cdbs[0].substr(0, 20), "2A000000002000000200");
  EXPECT_EQ(cdbs[1].substr(0, 20), "28000000002000000200");
  EXPECT_EQ(cdbs[2].substr(0, 2), "12");
  EXPECT_EQ(cdbs[3].substr(0, 12), "000000000000");
}

TEST_F(DiskOperations, RefuseAZeroCountAndSendNothing) {
  BYTE block[512] = {};
  EXPECT_EQ(QRX(NvmeRead10)(0, 0, 512, block, kSlot), 0);
  EXPECT_EQ(QRX(NvmeWrite16)(0, 0, 0, 0, 0, block, kSlot), 0);
  EXPECT_EQ(QRX(NvmeWriteUncorrectable)(0, 0, kSlot), 0);
  EXPECT_TRUE(Requests("").empty());
}

}  // namespace
}  // namespace exports_test
