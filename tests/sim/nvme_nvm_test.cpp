/*
 * Drives the I/O queue of a fresh QC1200 controller through write, read, compare, dataset
 * management and write-uncorrectable commands, checking round trips and the status of each
 * refusal. Io turns an LBA and block count into command dwords with namespace 1.
 */
#include "nvme_fixture.h"

namespace nvme_test {
namespace {

class NvmTest : public ControllerTest {
 protected:
  // Splits the 64-bit LBA into low and high dwords and passes the count zero-based: 2 blocks at
  // LBA 10 become 10, 0, 1. Dataset management instead takes the range count minus one and its
  // attributes in cdw11.
  NvmeCompletion Io(BYTE opcode, ULONGLONG lba, DWORD blocks, std::vector<BYTE>& data,
                    DWORD cdw11 = 0) {
    NvmeCommand command =
        Command(opcode, static_cast<DWORD>(lba), static_cast<DWORD>(lba >> 32), blocks - 1, 0, 1);
    if (opcode == nvme_cmd_dsm) command = Command(opcode, blocks - 1, cdw11, 0, 0, 1);
    return c->Execute(Queue::Io, command, data);
  }
  std::unique_ptr<Controller> c = Make("QC1200");
};

TEST_F(NvmTest, WriteReadCompareRoundTrip) {
  std::vector<BYTE> data(1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 3);
  ASSERT_TRUE(Io(nvme_cmd_write, 10, 2, data).Ok());
  std::vector<BYTE> back(1024, 0xEE);
  ASSERT_TRUE(Io(nvme_cmd_read, 10, 2, back).Ok());
  EXPECT_EQ(back, data);
  EXPECT_TRUE(Io(nvme_cmd_compare, 10, 2, data).Ok());
  data[700] ^= 1;
  const auto miscompare = Io(nvme_cmd_compare, 10, 2, data);
  // Status code type 2 is the media and data integrity class; byte 700 lies in the second 512-byte
  // block.
  EXPECT_EQ(miscompare.Sct(), 2);
  EXPECT_EQ(miscompare.Sc(), NVME_SC_COMPARE_FAILED);
}

TEST_F(NvmTest, DeallocatedAndUncorrectableBlocks) {
  std::vector<BYTE> data(512, 0xAB);
  ASSERT_TRUE(Io(nvme_cmd_write, 5, 1, data).Ok());
  ASSERT_TRUE(Io(nvme_cmd_write, 6, 1, data).Ok());
  // A range entry holds its length at offset 4 and start LBA at offset 8; the attribute 4 passed
  // below is the deallocate bit.
  std::vector<BYTE> range(16, 0);
  PutLe32(range, 4, 1);  // length
  PutLe32(range, 8, 5);  // start LBA
  ASSERT_TRUE(Io(nvme_cmd_dsm, 0, 1, range, 4).Ok());
  std::vector<BYTE> back(512, 0xEE);
  ASSERT_TRUE(Io(nvme_cmd_read, 5, 1, back).Ok());
  EXPECT_EQ(back, std::vector<BYTE>(512, 0));
  ASSERT_TRUE(Io(nvme_cmd_read, 6, 1, back).Ok());
  EXPECT_EQ(back, data);

  std::vector<BYTE> none;
  // Write uncorrectable carries no data, hence the empty buffer.
  ASSERT_TRUE(Io(nvme_cmd_write_uncor, 6, 1, none).Ok());
  const auto failed = Io(nvme_cmd_read, 6, 1, back);
  EXPECT_EQ(failed.Sct(), 2);
  EXPECT_EQ(failed.Sc(), NVME_SC_READ_ERROR);
  ASSERT_TRUE(Io(nvme_cmd_write, 6, 1, data).Ok());  // a write heals the block
  EXPECT_TRUE(Io(nvme_cmd_read, 6, 1, back).Ok());
}

TEST_F(NvmTest, RefusalsTable) {
  std::vector<BYTE> data(1024);
  struct Case {
    const char* what;
    NvmeCommand command;
    std::size_t span;
    BYTE sc;
  } cases[] = {
      {"past the end", Command(nvme_cmd_read, 4095, 0, 1, 0, 1), 1024, NVME_SC_LBA_RANGE},
      {"wrong namespace", Command(nvme_cmd_read, 0, 0, 0, 0, 2), 512, NVME_SC_INVALID_NS},
      {"short buffer", Command(nvme_cmd_write, 0, 0, 3, 0, 1), 1024, NVME_SC_DATA_XFER_ERROR},
      {"unknown opcode", Command(0x7E, 0, 0, 0, 0, 1), 0, NVME_SC_INVALID_OPCODE},
      {"admin opcode on I/O", Command(nvme_admin_identify, 1, 0, 0, 0, 1), 1024,
       NVME_SC_INVALID_OPCODE},
  };
  // "past the end" asks for two blocks from LBA 4095; "short buffer" asks for four 512-byte blocks
  // with only 1024 bytes.
  for (const Case& test : cases) {
    std::vector<BYTE> span(test.span);
    EXPECT_EQ(c->Execute(Queue::Io, test.command, span).Sc(), test.sc) << test.what;
  }
}

TEST_F(NvmTest, WriteProtectionRefusesWrites) {
  // Vendor sub-command 0x16 turns write protection on, 0x18 reports it in dw0, and 0x17 turns it
  // off.
  ASSERT_TRUE(Admin(*c, Command(0xFC, 0, 0, 0, 0x160000)).Ok());
  std::vector<BYTE> data(512);
  EXPECT_EQ(Io(nvme_cmd_write, 0, 1, data).Sc(), NVME_SC_NS_WRITE_PROTECTED);
  EXPECT_EQ(Admin(*c, Command(0xFC, 0, 0, 0, 0x180000)).dw0, 1u);
  ASSERT_TRUE(Admin(*c, Command(0xFC, 0, 0, 0, 0x170000)).Ok());
  EXPECT_TRUE(Io(nvme_cmd_write, 0, 1, data).Ok());
}

}  // namespace
}  // namespace nvme_test
