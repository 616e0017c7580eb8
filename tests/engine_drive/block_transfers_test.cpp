// Controller memory in 512-byte blocks through the facade: the pieces of
// WriteMultiBlocks and their addresses, and the log line of each fault.
#include <cstring>

#include "DriveSession.h"
#include "drive_fixture.h"
#include "sim/faults.h"

namespace drive_test {
namespace {

// The RAM blocks these tests write start here.
constexpr DWORD kRam = 0x80110000;  // the controller's RAM
constexpr DWORD kWrite = 0xFB;
// Only vendor commands with this opcode and sub-code count as block writes in BlockWrites.
constexpr DWORD kBlockSub = 0x01;

// This returns the target address (cdw12) of each block write in the order sent, and checks that
// each one carries one block.
std::vector<DWORD> BlockWrites(const std::vector<VendorCommand>& commands) {
  std::vector<DWORD> addresses;
  for (const VendorCommand& command : commands) {
    if (command.opcode == kWrite && command.sub == kBlockSub) {
      EXPECT_EQ(command.parameter, 1u);  // one block per command
      addresses.push_back(command.cdw12);
    }
  }
  return addresses;
}

std::vector<BYTE> Joined(std::vector<BYTE> a, const std::vector<BYTE>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// 700 bytes take two blocks: 512 bytes, then 188 bytes followed by 324 zeros up to 1024.
TEST_F(DriveTest, WriteMultiBlocksSendsAShortLastPieceFollowedByZeros) {
  BindNvme(kFullDrive);
  (void)Drive().DeviceWriteBlk(kRam + 512, 1, 512, std::vector<BYTE>(512, 0xEE).data());
  // The pre-fill write must not be counted among the two block writes checked below.
  Mark();
  const std::vector<BYTE> data = Pattern(700);
  {
    const DriveSession session(&Drive());
    ASSERT_EQ(Operation().WriteMultiBlocks(kRam, 700, data.data()), 1);
  }
  EXPECT_EQ(BlockWrites(VendorCommands()), (std::vector<DWORD>{kRam, kRam + 512}));
  EXPECT_EQ(Memory(kRam, 1024), Joined(data, std::vector<BYTE>(324, 0)));
  EXPECT_TRUE(
      Logged("MPTestOperation::WriteMultiBlocks -> [DUT 0] Download complete 0/2, addr: "
             "0x80110000.\n"));
  EXPECT_TRUE(
      Logged("MPTestOperation::WriteMultiBlocks -> [DUT 0] Download complete 1/2, addr: "
             "0x80110200.\n"));
}

// The second table starts at kRam + 1000, part-way through the first table's second block. Its
// zero padding from 1000 to 1023 is then overwritten, and the 1600 bytes read back as the two
// tables joined.
TEST_F(DriveTest, WriteMultiBlocksOfTablesInARowStartsTheNextInsideAUnit) {
  BindNvme(kFullDrive);
  const std::vector<BYTE> first = Pattern(1000, 3);
  const std::vector<BYTE> second = Pattern(600, 90);
  {
    const DriveSession session(&Drive());
    ASSERT_EQ(Operation().WriteMultiBlocks(kRam, 1000, first.data()), 1);
    ASSERT_EQ(Operation().WriteMultiBlocks(kRam + 1000, 600, second.data()), 1);
  }
  EXPECT_EQ(BlockWrites(VendorCommands()),
            (std::vector<DWORD>{kRam, kRam + 512, kRam + 1000, kRam + 1512}));
  EXPECT_EQ(Memory(kRam, 1600), Joined(first, second));
}

// A zero length with no data returns 1 and sends nothing.
TEST_F(DriveTest, WriteMultiBlocksOfNothingSendsNothing) {
  BindNvme(kFullDrive);
  const DriveSession session(&Drive());
  EXPECT_EQ(Operation().WriteMultiBlocks(kRam, 0, nullptr), 1);
  EXPECT_TRUE(VendorCommands().empty());
}

struct MultiBlockFault {
  const char* name;
  nlohmann::json fault;  // null: none
  DWORD address;
  const char* line;
  std::size_t commands;  // vendor commands sent, the failing one included
};

// Each block is written, then read back and compared. A write fault on the second block comes
// after write, read and write (3 commands), and a read fault on the first comes after 2. In each
// case only a log line records it, and the message stays empty.
TEST_F(DriveTest, WriteMultiBlocksStopsAtItsFirstFaultWithALogLineOnly) {
  const std::vector<BYTE> zeros(700, 0);
  const MultiBlockFault cases[] = {
      {"write",
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFB"}, {"sct", 0}, {"sc", 2}, {"nth", 2}},
       kRam,
       "Write block: 0x80110200 fail",
       3},
      {"read",
       {{"kind", "nvme_status"}, {"nvme_opcode", "0xFA"}, {"sct", 0}, {"sc", 2}, {"nth", 1}},
       kRam,
       "Read block: 0x80110000 fail",
       2},
      // The strap and chip registers keep their values: the block reads back
      // different.
      {"compare", nullptr, 0xFF501000, "Block data: 0xff501000 compare fail", 2},
  };
  for (const MultiBlockFault& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case binds the drive again, so the previous case's writes do not carry over.
    BindNvme(kFullDrive);
    if (!c.fault.is_null()) AddFault(c.fault);
    {
      const DriveSession session(&Drive());
      EXPECT_EQ(Operation().WriteMultiBlocks(c.address, 700, zeros.data()), 0);
    }
    EXPECT_EQ(VendorCommands().size(), c.commands);
    EXPECT_TRUE(
        Logged(std::string("MPTestOperation::WriteMultiBlocks -> [DUT 0] ") + c.line + "\n"));
    EXPECT_EQ(Operation().m_szMessage[0], L'\0');
    // The faults are cleared, so the next case meets only its own.
    sim::Machine::Current().GetFaults().Clear();
  }
}

}  // namespace
}  // namespace drive_test
