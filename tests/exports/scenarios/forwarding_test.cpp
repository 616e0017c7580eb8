// Each first-family export reaches its own operation: on an open drive of
// the inbox route the drive runs the operation's command, with the export's
// address where the command carries one. An operation may send others
// around its own (a firmware-information read starts with Identify). (The request bytes of each
// operation are the vendor and NVMe tests'; here the point is the frame's
// forward.)
#include <algorithm>
#include <functional>
#include <ostream>

#include "exports_machine.h"

namespace exports_test {
namespace {

constexpr int kSlot = 4;
constexpr DWORD kRam = 0xA0040000;
constexpr DWORD kChipRegister = 0xFF501098;
constexpr DWORD kNoAddress = 0xFFFFFFFF;

BYTE* Scratch() {
  static BYTE buffer[64 * 1024];
  return buffer;
}
char* Text() { return reinterpret_cast<char*>(Scratch()); }

struct ForwardCase {
  const char* name;
  std::function<int(const Library&)> call;
  BYTE opcode;
  DWORD cdw12 = kNoAddress;  // checked unless kNoAddress
};

void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

class Forwarding : public ExportsTest, public ::testing::WithParamInterface<ForwardCase> {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    ASSERT_EQ(QRX(NvmeOpenByInst)(kSlot, ControllerOf(kInboxKey)), 1);
    Mark();
  }
};

TEST_P(Forwarding, TheDriveRunsTheExportsOperation) {
  const ForwardCase& c = GetParam();
  (void)c.call(library());
  const auto commands = Commands(kInboxKey);
  const auto command = std::find_if(commands.begin(), commands.end(), [&](const auto& sent) {
    return Field(sent, "opcode") == c.opcode;
  });
  ASSERT_NE(command, commands.end()) << commands.size() << " command(s), none of the operation's";
  if (c.cdw12 != kNoAddress) {
    EXPECT_EQ(Field(*command, "cdw12"), c.cdw12);
  }
}

#define ROW(name, opcode, cdw12, ...)                                                          \
  ForwardCase {                                                                                \
#name, [](const Library& l) { return QRX_OF(l, name)(__VA_ARGS__, kSlot); }, opcode, cdw12 \
  }
#define ROW0(name, opcode)                                                 \
  ForwardCase {                                                            \
#name, [](const Library& l) { return QRX_OF(l, name)(kSlot); }, opcode \
  }

const ForwardCase kRows[] = {
    ROW(NvmeReadReg, 0xFA, kChipRegister, kChipRegister, 4, Scratch()),
    ROW(NvmeWriteReg, 0xFB, kRam, kRam, 4, Scratch()),
    ROW(NvmeReadBlk, 0xFA, kRam, kRam, 1, 512, Scratch()),
    ROW(NvmeWriteBlk, 0xFB, kRam, kRam, 1, 512, Scratch()),
    ROW(NvmeReadLba, 0xFA, 8u, 8, 1, 512, Scratch()),
    ROW(NvmeGetPba, 0xFA, kNoAddress, 0x10, Scratch()),
    ROW(NvmeReadL2pBitMap, 0xFA, kNoAddress, 2, 8, 4096, Scratch()),
    ROW(NvmeEneRead, 0xFA, kNoAddress, 0x12, 0x56, 0x1234, 3, Scratch()),
    ROW(NvmeEneWrite, 0xFB, kNoAddress, 0x12, 0x56, 0x1234, 3, Scratch()),
    ROW(NvmeI2CRead, 0xFA, kNoAddress, 0x50, 6, Scratch()),
    ROW(NvmeI2CWrite, 0xFB, kNoAddress, 0x50, 6, Scratch()),
    ROW(NvmeQnmRead, 0xFA, kNoAddress, 0x20, 5, Scratch()),
    ROW(NvmeQnmWrite, 0xFB, kNoAddress, 0x20, 5, Scratch()),
    ROW0(NvmeQnmReset, 0xFC),
    ROW(NvmeMdioRead, 0xC0, kNoAddress, 1, 2, 3, 2, Scratch()),
    ROW(NvmeMdioWrite, 0xC1, kNoAddress, 1, 2, 3, 2, Scratch()),
    ROW(NvmeEmmcRead, 0xFC, kNoAddress, 0x1000, kRam, 0x200),
    ROW(NvmeEmmcWrite, 0xFC, kNoAddress, 0x1000, kRam, 0x200),
    ROW(NvmeSmartLog, 0xFA, kNoAddress, 512, Scratch()),
    ROW(NvmeReadBranch, 0xFA, kNoAddress, 30, Scratch()),
    ROW(NvmeSetSblkItem, 0xFB, kNoAddress, 3, 5, Scratch()),
    ROW(NvmeSetSblkOffsetItem, 0xFB, kNoAddress, 0x40, 5, Scratch()),
    ROW(NvmeGetBsInfo, 0xFA, kNoAddress, 1, 1, 0, 1, 512, 4, Scratch()),
    ROW(NvmeGetOriginalRdt, 0xFA, kNoAddress, 1, 1, 0, 1, 512, 4, Scratch()),
    ROW(NvmeGetFwMode, 0xFC, kNoAddress, Text()),
    ROW(NvmeWPStatus, 0xFC, kNoAddress, Text()),
    ROW0(NvmeSystemPrint, 0xFC),
    ROW0(NvmeSES1, 0xFC),
    ROW(NvmeLlfResp, 0xFA, kNoAddress, 6, Scratch()),
    ROW(NvmeLlfSsdInfo, 0xFA, kNoAddress, 7, 6, Scratch()),
    ROW(NvmeLlfGetDbt, 0xFA, kNoAddress, 1, 512, Scratch()),
    ROW(NvmeLlfReadId, 0xFC, kNoAddress, 1, 2),
    ROW(NvmeLlfWriteBlk, 0xC2, kNoAddress, 0x1234, 2),
    ROW(NvmeNandRead, 0xFA, kNoAddress, 1, 2, 3, 0x10, 0x2, 7, 4, 9, nullptr, Scratch()),
    ROW(NvmeNandSoftRead, 0xFA, kNoAddress, 1, 1, 0, 0x10, 0, 3, 1, 9, nullptr, Scratch()),
    ROW(NvmeNandReadRetry, 0xFA, kNoAddress, 1, 1, 0, 0x10, 0, 1, 5, 9, nullptr, Scratch()),
    ROW(NvmeNandReadId, 0xFA, kNoAddress, 1, 1, 0, 8, Scratch()),
    ROW(NvmeNandReadPara, 0xFA, kNoAddress, 1, 1, 0, 6, Scratch()),
    ROW(NvmeNandGetFeature, 0xFA, kNoAddress, 1, 1, 0, 0x80, Scratch()),
    ROW(NvmeNandSetFeature, 0xFB, kNoAddress, 1, 1, 0, 0x80, 0x11223344),
    ROW0(NvmeNandReset, 0xFC),
    ROW(NvmeGetFeature, 0x0A, kNoAddress, 0x07, 0, nullptr, nullptr),
    ROW(NvmeStatusLun, 0x06, kNoAddress, 1, 0, 4096, Scratch()),
    ROW0(NvmeFwInfo, 0x02),
};

INSTANTIATE_TEST_SUITE_P(Exports, Forwarding, ::testing::ValuesIn(kRows),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace exports_test
