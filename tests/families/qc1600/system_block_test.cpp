// The QC1600's system block read from controller registers at 0xA0245000,
// and the failure information of a failed LLF as text, code by code.
#include <cstring>
#include <utility>
#include <vector>

#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using qc1300_test::RefusedVendor;

class Qc1600SystemBlock : public Qc1600Test {};

// The drive's firmware shows the block its description gives.
TEST_F(Qc1600SystemBlock, ReadFromTheRegistersOfTheDescribedBlock) {
  Bind(kQc1600Disk);
  std::memcpy(Drive().m_szFlashType, "XXXX", 4);
  ASSERT_EQ(Qc1600().GetSblkInfo(), 1);
  EXPECT_EQ(Qc1600().m_nSblkFlashVendor, 0x3009u);
  EXPECT_EQ(std::string(Drive().m_szFlashType, 4), "6V3H");
  EXPECT_EQ(Qc1600().m_nSblkChNum, 2);
  EXPECT_EQ(Qc1600().m_nSblkCeNum, 2);
  EXPECT_EQ(Qc1600().m_nSblkPlaneNum, 4);
  EXPECT_EQ(Qc1600().m_nSblkMaxCapacity, 120000);
  EXPECT_EQ(Qc1600().m_bSblkInfoValid, 1);
  EXPECT_TRUE(Logged("MPTestOperationQC1600Sata::GetSblkInfo -> Flash type: 6V3H\n"));
}

struct FieldCase {
  const char* name;
  DWORD geometry;
  DWORD vendor;
  DWORD remap;
  int planes;
  DWORD remapSize;
  const char* flashType;  // after "XXXX"
};

// Each field from its bits; an unknown vendor word keeps the drive's code;
// a block without planes gives no remap size.
TEST_F(Qc1600SystemBlock, FieldsFromTheirBits) {
  const FieldCase cases[] = {
      {"four planes", 0x04AA0302, 0x5016, 0x01900000, 4, 0x32, "5IBS"},
      {"two planes", 0x02000104, 0x2007, 0x00640000, 2, 0x19, "XXXX"},
      {"no planes", 0x00000201, 0x4005, 0x01900000, 0, 0, "A61B"},
  };
  // The drive's own block, put back for the tests after.
  constexpr DWORD kWritten[] = {0xA0245C78, 0xA0245C70, 0xA0245C50, 0xA0245790, 0xA02457CC,
                                0xA0245CA0, 0xA0245CA4, 0xA0245CAC, 0xA0245CF0, 0xA0245CFC};
  std::vector<std::pair<DWORD, DWORD>> own;
  Bind(kQc1600Disk);
  for (const DWORD address : kWritten) own.emplace_back(address, Register(address));
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(kQc1600Disk);
    const std::pair<DWORD, DWORD> registers[] = {
        {0xA0245C78, c.vendor},        {0xA0245C70, 77777},      {0xA0245C50, c.geometry},
        {0xA0245790, 0x11111111},      {0xA02457CC, 0xFFFF0016}, {0xA0245CA0, 0x12AB3456},
        {0xA0245CA4, 0x123456CD},      {0xA0245CAC, 0xFFFFFFEF}, {0xA0245CF0, 0x1234BC56},
        {0xA0245CFC, c.remap | 0xFFFF}};
    for (const auto& [address, value] : registers) SetRegister(address, value);
    std::memcpy(Drive().m_szFlashType, "XXXX", 4);
    ASSERT_EQ(Qc1600().GetSblkInfo(), 1);
    EXPECT_EQ(Qc1600().m_nSblkFlashVendor, c.vendor);
    EXPECT_EQ(Qc1600().m_nSblkMaxCapacity, 77777);
    EXPECT_EQ(Qc1600().m_nSblkChNum, static_cast<int>(c.geometry & 0xFF));
    EXPECT_EQ(Qc1600().m_nSblkCeNum, static_cast<int>((c.geometry >> 8) & 0xFF));
    EXPECT_EQ(Qc1600().m_nSblkPlaneNum, c.planes);
    EXPECT_EQ(Qc1600().m_sblkBankMapping[0], 0x11111111u);
    EXPECT_EQ(Qc1600().m_sblkBankMapping[15], 0xFFFF0016u);
    EXPECT_EQ(Qc1600().m_smartInfo, 0xABu);
    EXPECT_EQ(Qc1600().m_fwFeatureSetting, 0xCDu);
    EXPECT_EQ(Qc1600().m_smartInfo1, 0xEFu);
    EXPECT_EQ(Qc1600().m_normalCapacityOP, 0xBCu);
    EXPECT_EQ(Qc1600().m_remapProPerBankSize, c.remapSize);
    EXPECT_EQ(std::string(Drive().m_szFlashType, 4), c.flashType);
  }
  for (const auto& [address, value] : own) SetRegister(address, value);
}

TEST_F(Qc1600SystemBlock, ARefusedReadEndsWithoutTheBlock) {
  Bind(kQc1600Disk);
  AddFault(RefusedVendor(0xFA, 5));
  EXPECT_EQ(Qc1600().GetSblkInfo(), 0);
  EXPECT_EQ(Qc1600().m_bSblkInfoValid, 0);
}

class Qc1600FailDetail : public Qc1600Test {
 protected:
  // The failure words of a failed LLF: channel << 16 | CE, type << 16 |
  // count, as the drive leaves them.
  void SetFailWords(const std::vector<DWORD>& words) {
    SetRegister(0xC000681C, static_cast<DWORD>(words.size()));
    for (std::size_t i = 0; i < words.size(); ++i)
      SetRegister(0xC0006820 + static_cast<DWORD>(i) * 4, words[i]);
  }
};

struct DetailCase {
  WORD code;
  const char* text;
};

// Four entries: CH0 CE1 type 0xFF00 with 5 bad blocks, CH1 CE0 type 0xFF04
// with 2 new ones, CH9 CE0 (past the bank table), CH0 CE2 of type 0x0100.
TEST_F(Qc1600FailDetail, TextsByCode) {
  const DetailCase cases[] = {
      {0x0D00,
       "Flash fail. ErrorCode: 0x0d00\r\n\tCH0 CE1 FAIL; Get    5 bad blocks\r\n\tCH0 CE2 Read "
       "Error(0x0100)\r\n\tCH1 CE0 PASS; Get    0 bad blocks"},
      {0x0100, "Flash fail. ErrorCode: 0x0100\r\n\tCH0 CE2 FAIL"},
      {0x2040, "Flash fail. ErrorCode: 0x2040"},
      {0x0101, "Flash fail. ErrorCode: 0x0101\r\n\r\n\r\n\r\n"},
      {0x0800,
       "Flash fail. ErrorCode: 0x0800\r\n\tCH0 CE1 FAIL\r\n\tCH0 CE2 FAIL\r\n\tCH1 CE0 FAIL"},
      {0x0102,
       "Flash fail. ErrorCode: 0x0102\r\n\tCH0 CE1 FAIL\r\n\tCH0 CE2 FAIL\r\n\tCH1 CE0 FAIL"},
      {0x0501, ""},
      {0x0401,
       "Flash fail. ErrorCode: 0x0401\r\n\tCH0 CE1 FAIL; Get    5 bad blocks\r\n\tCH0 CE2 FAIL; "
       "Get    0 bad blocks\r\n\tCH1 CE0 FAIL; Get    0 bad blocks"},
      {0xFF07,
       "Flash fail. ErrorCode: 0xff07\r\n\tCH0 CE1 FAIL\r\n\tCH0 CE2 FAIL\r\n\tCH1 CE0 FAIL"},
      {0x0300,
       "Flash fail. ErrorCode: 0x0300\r\n\tCH0 CE1 FAIL\r\n\tCH1 CE0 FAIL\r\n\tCH9 CE0 "
       "FAIL\r\n\tCH0 CE2 FAIL"},
  };
  for (const DetailCase& c : cases) {
    SCOPED_TRACE(c.code);
    Bind(kQc1600Disk);
    SetFailWords({0x00000001, 0xFF000005, 0x00010000, 0xFF040002, 0x00090000, 0xFF000003,
                  0x00000002, 0x01000001});
    CString out = L"before";
    EXPECT_EQ(Qc1600().FlashFailDetailInfo(c.code, L"Flash fail", &out), 1);
    EXPECT_EQ(qc1300_test::Narrow(out), c.text);
    if (c.code == 0x0D00) {
      EXPECT_TRUE(
          Logged("MPTestOperation::FlashFailDetailInfo -> [DUT 0] CH9 CE0 outside the "
                 "bank table, record skipped\n"));
    }
    // The entry of channel 9 is skipped, never recorded past the table.
    for (int bank = 0; bank < kBankFailEntries; ++bank) {
      if (bank == 1 || bank == 2 || bank == 8) continue;
      EXPECT_EQ(Qc1600().m_bankFailInfo[bank].recordCount, 0) << bank;
    }
  }
}

// A bank's records add up within a DUT; a third adds an empty line.
TEST_F(Qc1600FailDetail, RecordsAddUpOverCalls) {
  Bind(kQc1600Disk);
  SetFailWords({0x00000001, 0xFF000005});
  CString out;
  for (int call = 0; call < 3; ++call) (void)Qc1600().FlashFailDetailInfo(0x0401, L"F", &out);
  EXPECT_EQ(Qc1600().m_bankFailInfo[1].recordCount, 3);
  EXPECT_EQ(qc1300_test::Narrow(out), "F. ErrorCode: 0x0401");
  // A new DUT's object starts without records.
  Bind(kQc1600Disk);
  (void)Qc1600().FlashFailDetailInfo(0x0401, L"F", &out);
  EXPECT_EQ(qc1300_test::Narrow(out),
            "F. ErrorCode: 0x0401\r\n\tCH0 CE1 FAIL; Get    5 bad blocks");
}

TEST_F(Qc1600FailDetail, UnreadableInformation) {
  Bind(kQc1600Disk);
  AddFault(RefusedVendor(0xFA, 1));
  CString out;
  EXPECT_EQ(Qc1600().FlashFailDetailInfo(0x0D00, L"Flash fail", &out), 1);
  EXPECT_EQ(qc1300_test::Narrow(out), "Flash fail. ErrorCode: 0x0d00, Get detail info fail");
}

// The per-bank lines speak for the QC1600 class; a sorting entry counts as
// bad blocks whatever its type (its text stays empty). Entries: CH0 CE2
// type 0x0100 with 1, CH1 CE0 type 0xFF04 with 2.
TEST_F(Qc1600FailDetail, BankLinesByCodeInTheClasssName) {
  const struct {
    WORD code;
    const char* bank2;
    const char* bank8;
    const char* firstEntry;  // the first entry's own line
  } cases[] = {
      {0x0D00, "\r\n\tCH0 CE2 Read Error(0x0100)", "\r\n\tCH1 CE0 PASS; Get    0 bad blocks",
       "[FW_INFO] -> [DUT 0] CH0 CE2, errorType: 256, get 1 bad blocks\n"},
      {0x0401, "\r\n\tCH0 CE2 FAIL; Get    0 bad blocks", "\r\n\tCH1 CE0 FAIL; Get    0 bad blocks",
       "[FW_INFO] -> [DUT 0] CH0 CE2 Get 1 bad blocks\n"},
      {0x0501, "\r\n\tCH0 CE2 FAIL; Get    1 bad blocks", "\r\n\tCH1 CE0 FAIL; Get    2 bad blocks",
       "[FW_INFO] -> [DUT 0] CH0 CE2 Get 1 bad blocks\n"},
  };
  const std::string where = "MPTestOperationQC1600Sata::FlashFailDetailInfo -> [DUT 0] ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Bind(kQc1600Disk);
    SetFailWords({0x00000002, 0x01000001, 0x00010000, 0xFF040002});
    CString out;
    EXPECT_EQ(Qc1600().FlashFailDetailInfo(c.code, L"Flash fail", &out), 1);
    EXPECT_TRUE(Logged(where + "Error info for bank(2): " + c.bank2 + "\n"));
    EXPECT_TRUE(Logged(where + "Error info for bank(8): " + c.bank8 + "\n"));
    EXPECT_TRUE(Logged(where + "No bad block info for this bank(0)\n"));
    EXPECT_TRUE(Logged(c.firstEntry));
    for (const std::string& line : Lines())
      EXPECT_EQ(line.find("MPTestOperation::FlashFailDetailInfo"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace qc1600_test
