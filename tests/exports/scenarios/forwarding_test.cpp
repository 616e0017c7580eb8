// Each first-family export reaches its own operation: on an open drive of
// the inbox route the drive runs the operation's command, with the export's
// address where the command carries one. An operation may send others
// around its own (a firmware-information read starts with Identify). (The request bytes of each
// operation are the vendor and NVMe tests'; here the point is the frame's
// forward.)
#include <algorithm>
#include <functional>
#include <ostream>
#include <type_traits>

#include "exports_machine.h"

namespace exports_test {
namespace {

// The slot the fixture opens the inbox drive into; every row passes it as the export's last
// argument.
constexpr int kSlot = 4;
constexpr DWORD kRam = 0xA0040000;
constexpr DWORD kChipRegister = 0xFF501098;
// Sentinel for ForwardCase::cdw12 meaning the row checks only the opcode.
constexpr DWORD kNoAddress = 0xFFFFFFFF;

// One static 64 KiB buffer serves every row as data in or out; no row checks its contents.
BYTE* Scratch() {
  static BYTE buffer[64 * 1024];
  return buffer;
}
// The same buffer handed out as characters for the exports that fill in a string.
char* Text() { return reinterpret_cast<char*>(Scratch()); }

struct ForwardCase {
  const char* name;
  // Runs one export against the loaded library; the test ignores what it returns.
  std::function<int(const Library&)> call;
  BYTE opcode;
  DWORD cdw12 = kNoAddress;  // checked unless kNoAddress
};

// gtest calls this to print a failing parameter, so the export name is shown instead of raw bytes.
void PrintTo(const ForwardCase& c, std::ostream* out) { *out << c.name; }

class Forwarding : public ExportsTest, public ::testing::WithParamInterface<ForwardCase> {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // Every row runs with slot 4 holding the inbox QC1200; the Mark afterwards keeps the open's
    // own commands out of Commands.
    ASSERT_EQ(QRX(NvmeOpenByInst)(kSlot, ControllerOf(kInboxKey)), 1);
    Mark();
  }
};

TEST_P(Forwarding, TheDriveRunsTheExportsOperation) {
  const ForwardCase& c = GetParam();
  (void)c.call(library());
  const auto commands = Commands(kInboxKey);
  // The first command with the row's opcode counts, so commands an operation sends before its own
  // do not hide it.
  const auto command = std::find_if(commands.begin(), commands.end(), [&](const auto& sent) {
    return Field(sent, "opcode") == c.opcode;
  });
  // The streamed count shows how many commands did arrive when none matched.
  ASSERT_NE(command, commands.end()) << commands.size() << " command(s), none of the operation's";
  if (c.cdw12 != kNoAddress) {
    EXPECT_EQ(Field(*command, "cdw12"), c.cdw12);
  }
}

// ROW(name, opcode, cdw12, args...) calls name(args..., kSlot). For example, the NvmeReadReg row
// calls NvmeReadReg(kChipRegister, 4, Scratch(), 4) and expects opcode 0xFA with cdw12 equal to
// kChipRegister.
#define ROW(name, opcode, cdw12, ...)                                                          \
  ForwardCase {                                                                                \
#name, [](const Library& l) { return QRX_OF(l, name)(__VA_ARGS__, kSlot); }, opcode, cdw12 \
  }
// For exports whose only argument is the slot; cdw12 stays at kNoAddress, so only the opcode is
// checked.
#define ROW0(name, opcode)                                                 \
  ForwardCase {                                                            \
#name, [](const Library& l) { return QRX_OF(l, name)(kSlot); }, opcode \
  }

// Each row's third value is the address the export must forward into cdw12, such as the LBA 8 of
// NvmeReadLba, or kNoAddress where only the opcode matters.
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
    ROW(NvmeNandRead, 0xFA, kNoAddress, 1, 2, 3, 0x10, 0x2, 7, 4, 9, 0xA5A5A5A5, Scratch()),
    ROW(NvmeNandSoftRead, 0xFA, kNoAddress, 1, 1, 0, 0x10, 0, 3, 1, 9, 0xA5A5A5A5, Scratch()),
    ROW(NvmeNandReadRetry, 0xFA, kNoAddress, 1, 1, 0, 0x10, 0, 1, 5, 9, 0xA5A5A5A5, Scratch()),
    ROW(NvmeNandReadId, 0xFA, kNoAddress, 1, 1, 0, 8, Scratch()),
    ROW(NvmeNandReadPara, 0xFA, kNoAddress, 1, 1, 0, 6, Scratch()),
    ROW(NvmeNandGetFeature, 0xFA, kNoAddress, 1, 1, 0, 0x80, Scratch()),
    ROW(NvmeNandSetFeature, 0xFB, kNoAddress, 1, 1, 0, 0x80, 0x11223344),
    ROW0(NvmeNandReset, 0xFC),
    ROW(NvmeGetFeature, 0x0A, kNoAddress, 0x07, 0, nullptr, nullptr),
    ROW(NvmeStatusLun, 0x06, kNoAddress, 1, 0, 4096, Scratch()),
    ROW0(NvmeFwInfo, 0x02),
};

// The name generator gives each test its export's name, e.g.
// Exports/Forwarding.TheDriveRunsTheExportsOperation/NvmeReadReg.
INSTANTIATE_TEST_SUITE_P(Exports, Forwarding, ::testing::ValuesIn(kRows),
                         [](const auto& test) { return std::string(test.param.name); });

// The NAND page exports take `spare` as a 32-bit value, as their table
// declares, not as an address.
static_assert(std::is_same_v<decltype(&NvmeNandRead), int (*)(BYTE, BYTE, BYTE, WORD, WORD, BYTE,
                                                              WORD, DWORD, DWORD, void*, int)>);
// The soft read has exactly the plain read's parameter list, while the retry read below has a WORD
// sixth and a BYTE seventh.
static_assert(std::is_same_v<decltype(&NvmeNandSoftRead), decltype(&NvmeNandRead)>);
static_assert(
    std::is_same_v<decltype(&NvmeNandReadRetry),
                   int (*)(BYTE, BYTE, BYTE, WORD, WORD, WORD, BYTE, DWORD, DWORD, void*, int)>);
// The writes take their page data as const void* where the reads take void*.
static_assert(
    std::is_same_v<decltype(&NvmeNandWrite), int (*)(BYTE, BYTE, BYTE, WORD, WORD, BYTE, WORD,
                                                     DWORD, DWORD, const void*, int)>);
// The power-cut write orders its sixth to eighth parameters WORD, DWORD, BYTE, unlike the plain
// write's BYTE, WORD, DWORD.
static_assert(std::is_same_v<decltype(&NvmeNandWritePowerCut),
                             int (*)(BYTE, BYTE, BYTE, WORD, WORD, WORD, DWORD, BYTE, DWORD,
                                     const void*, int)>);
// The second family repeats each first-family signature with a CString* in front.
static_assert(
    std::is_same_v<decltype(&Nvme_NandRead), int (*)(CString*, BYTE, BYTE, BYTE, WORD, WORD, BYTE,
                                                     WORD, DWORD, DWORD, void*, int)>);
static_assert(std::is_same_v<decltype(&Nvme_NandSoftRead), decltype(&Nvme_NandRead)>);
static_assert(
    std::is_same_v<decltype(&Nvme_NandReadRetry), int (*)(CString*, BYTE, BYTE, BYTE, WORD, WORD,
                                                          WORD, BYTE, DWORD, DWORD, void*, int)>);
static_assert(
    std::is_same_v<decltype(&Nvme_NandWrite), int (*)(CString*, BYTE, BYTE, BYTE, WORD, WORD, BYTE,
                                                      WORD, DWORD, DWORD, const void*, int)>);
static_assert(std::is_same_v<decltype(&Nvme_NandWritePowerCut),
                             int (*)(CString*, BYTE, BYTE, BYTE, WORD, WORD, WORD, DWORD, BYTE,
                                     DWORD, const void*, int)>);

// Unlike Forwarding, SetUp does not Mark, because Sent marks before each call so every capture
// holds one call's commands only.
class SpareArgument : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    ASSERT_EQ(QRX(NvmeOpenByInst)(kSlot, ControllerOf(kInboxKey)), 1);
  }
  // The words of the commands one call sends.
  std::vector<std::vector<DWORD>> Sent(const std::function<int(const Library&)>& call) {
    Mark();
    // A refused call fails the test here instead of only producing a short capture to compare.
    EXPECT_EQ(call(library()), 1);
    std::vector<std::vector<DWORD>> words;
    for (const auto& command : Commands(kInboxKey)) {
      std::vector<DWORD> row;
      // Opcode plus cdw10 to cdw15 of each command, so a spare value leaking into any command word
      // would make the captures differ.
      for (const char* field : {"opcode", "cdw10", "cdw11", "cdw12", "cdw13", "cdw14", "cdw15"})
        row.push_back(Field(command, field));
      words.push_back(row);
    }
    return words;
  }
};

TEST_F(SpareArgument, AnyValueSendsTheSameCommands) {
  using Call = std::function<int(const Library&, DWORD spare)>;
  // Each entry wraps one NAND export with spare as its only free argument; the other arguments
  // stay fixed per export.
  const std::pair<const char*, Call> calls[] = {
      {"NvmeNandRead",
       [](const Library& l, DWORD spare) {
         return QRX_OF(l, NvmeNandRead)(1, 1, 0, 0x10, 0x2, 7, 4, 9, spare, Scratch(), kSlot);
       }},
      {"NvmeNandSoftRead",
       [](const Library& l, DWORD spare) {
         return QRX_OF(l, NvmeNandSoftRead)(1, 1, 0, 0x10, 0, 3, 1, 9, spare, Scratch(), kSlot);
       }},
      {"NvmeNandReadRetry",
       [](const Library& l, DWORD spare) {
         return QRX_OF(l, NvmeNandReadRetry)(1, 1, 0, 0x10, 0, 1, 5, 9, spare, Scratch(), kSlot);
       }},
      {"NvmeNandWrite",
       [](const Library& l, DWORD spare) {
         return QRX_OF(l, NvmeNandWrite)(1, 1, 0, 0x10, 0, 0, 1, 0, spare, Scratch(), kSlot);
       }},
      {"NvmeNandWritePowerCut",
       [](const Library& l, DWORD spare) {
         return QRX_OF(l, NvmeNandWritePowerCut)(1, 1, 0, 0x20, 0, 2, 7, 5, spare, Scratch(),
                                                 kSlot);
       }},
  };
  for (const auto& entry : calls) {
    SCOPED_TRACE(entry.first);
    const Call& call = entry.second;  // not a structured binding: clang 14 cannot capture one
    // Spare 0 gives the reference capture; ASSERT_FALSE keeps two empty captures from matching
    // trivially.
    const auto plain = Sent([&](const Library& l) { return call(l, 0); });
    ASSERT_FALSE(plain.empty());
    // Spare with all bits set must give the identical command words, count and order included.
    EXPECT_EQ(Sent([&](const Library& l) { return call(l, 0xFFFFFFFF); }), plain);
  }
}

}  // namespace
}  // namespace exports_test
