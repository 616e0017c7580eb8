// The QC1600 line's tables and pure rules: NAND part codes, the firmware's
// vendor and structure codes, the bank-mapping word, the die map with
// several LUNs per CE and its bank count, and the banka1 sections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Qc1300/Qc1300MappingWord.h"
#include "Qc1600/Qc1600Tables.h"

namespace {

// One vendor word and the four-letter part code expected for it; the code is compared as exactly
// four characters, so no terminator is assumed.
struct PartCase {
  DWORD vendorWord;
  const char* code;  // nullptr: unknown
};

// Both vendor words 0x3009 and 0x300B map to 6V3H, and 0x12005 gives the same code as 0x2005;
// 0x2007, 0x5017 and 0x8005 have no code.
TEST(Qc1600Tables, NandPartCodeOfTheVendorWord) {
  const PartCase cases[] = {
      {0x2005, "A61B"},  {0x4005, "A61B"},  {0x2013, "R84N"},  {0x2007, nullptr}, {0x6003, "5VSS"},
      {0x600A, "2VSS"},  {0x3009, "6V3H"},  {0x300B, "6V3H"},  {0x300A, "5VQH"},  {0x300E, "3V3H"},
      {0x7002, "T2XY"},  {0x7004, "Q2XY"},  {0x100F, "SCIB"},  {0x1012, "4QBT"},  {0x1015, "5IBT"},
      {0x5003, "CIBS"},  {0x5013, "4IBS"},  {0x5016, "5IBS"},  {0x5015, "4QBS"},  {0x5018, "5QBS"},
      {0x5017, nullptr}, {0x8005, nullptr}, {0x12005, "A61B"},
  };
  for (const PartCase& c : cases) {
    const char* code = qc1600::PartCodeOf(c.vendorWord);
    // For an unknown word the lookup must give a null pointer, not an empty string.
    if (c.code == nullptr) {
      EXPECT_EQ(code, nullptr) << std::hex << c.vendorWord;
    } else {
      // ASSERT stops this case before building a string from a null pointer.
      ASSERT_NE(code, nullptr) << std::hex << c.vendorWord;
      EXPECT_EQ(std::string(code, 4), c.code) << std::hex << c.vendorWord;
    }
  }
}

// Names match without regard to case, and two vendor names can share a code: Micron and intel both
// give 1.
TEST(Qc1600Tables, VendorAndStructureCodesIgnoreCase) {
  const std::pair<const wchar_t*, int> vendors[] = {
      {L"toshiba", 0}, {L"TOSHIBA", 0},  {L"Micron", 1}, {L"hynix", 2},   {L"intel", 1},
      {L"sandisk", 4}, {L"Samsung", 10}, {L"YMTC", 8},   {L"kioxia", -1}, {L"", -1}};
  for (const auto& [name, expected] : vendors) {
    // The 0xEE start value makes a code the function never wrote show up as a mismatch.
    DWORD code = 0xEE;
    EXPECT_EQ(MappingVendorCodeWithYmtc(name, &code), expected >= 0) << CStringA(name).GetString();
    // For a refused name only the false result is checked, not the out value.
    if (expected >= 0) {
      EXPECT_EQ(code, static_cast<DWORD>(expected));
    }
  }
  // The structure text also ignores case, and 2DQ is refused.
  const std::pair<const wchar_t*, int> structures[] = {{L"2DM", 0}, {L"3dm", 1}, {L"2DT", 2},
                                                       {L"3DT", 3}, {L"3dq", 4}, {L"2DQ", -1}};
  for (const auto& [text, expected] : structures) {
    DWORD code = 0xEE;
    EXPECT_EQ(MappingStructureCode(text, &code), expected >= 0) << CStringA(text).GetString();
    if (expected >= 0) {
      EXPECT_EQ(code, static_cast<DWORD>(expected));
    }
  }
}

// Vendor 0x12 (bits 24-31), structure 3 (bits 20-23), the first banks'
// fields and the tag 6; a channel without banks keeps the held word's
// fields.
TEST(Qc1600Tables, MappingWordFields) {
  // The first case traced: held 0xFFFFFFFF, channel 0 CE 2 and channel 1 CE 5 give 0x12302156,
  // with channel 0 in bits 16-19, its CE in bits 12-15, channel 1 in bits 8-11, its CE in bits 4-7
  // and tag 6 in bits 0-3.
  struct Case {
    FlashPosition ch0;
    FlashPosition ch1;
    DWORD held;
    DWORD word;
  };
  const Case cases[] = {
      {{0, 2}, {1, 5}, 0xFFFFFFFF, 0x12302156},   {{0, 0}, {-1, -1}, 0xFFFFFFFF, 0x12300FF6},
      {{0, 3}, {-1, -1}, 0x00000000, 0x12303006}, {{-1, -1}, {1, 4}, 0xFFFFFFFF, 0x123FF146},
      {{-1, -1}, {1, 0}, 0x0000A000, 0x1230A106},
  };
  // With held 0x0000A000 and no channel 0 bank, bits 12-19 keep 0x0A, giving 0x1230A106.
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeMappingWord(c.held, 0x12, 3, c.ch0, c.ch1), c.word) << std::hex << c.word;
  }
}

// One die-map case: the banks as channel and CE positions, the LUN count per CE, and the expected
// result, map and bank count.
struct LunCase {
  const char* name;
  std::vector<FlashPosition> banks;
  int luns;
  qc1600::LunMapResult result;
  std::vector<int> map;  // the 16 positions when built
  int bankNum;
};

TEST(Qc1600Tables, DieMapWithSeveralLunsPerCe) {
  using R = qc1600::LunMapResult;
  const LunCase cases[] = {
      {"two LUNs on CEs 0-3 of channel 0",
       {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
       2,
       R::Built,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
       8},
      {"two LUNs, banks on both channels",
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
       2,
       R::Built,
       {0, 2, 8, 10, 4, 6, 12, 14, 1, 3, 9, 11, 5, 7, 13, 15},
       8},
      {"four LUNs of one bank",
       {{1, 0}},
       4,
       R::Built,
       {4, 6, 8, 10, 12, 13, 14, 15, 0, 5, 1, 7, 2, 9, 3, 11},
       4},
      {"four LUNs of four banks: exactly 16 dies",
       {{0, 0}, {1, 0}, {0, 1}, {1, 1}},
       4,
       R::Built,
       {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15},
       16},
      {"one LUN", {{0, 0}, {0, 1}}, 1, R::Kept, {}, 2},
      {"more than 16 dies", {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}, 4, R::Kept, {}, 5},
      {"a LUN position past the map", {{1, 4}}, 2, R::Outside, {}, 2},
  };
  for (const LunCase& c : cases) {
    SCOPED_TRACE(c.name);
    BYTE map[16];
    // The 0xAB fill shows that a result other than Built leaves every map byte untouched.
    std::fill(std::begin(map), std::end(map), BYTE{0xAB});
    std::vector<qc1600::DieNumber> numbered;
    EXPECT_EQ(qc1600::BuildLunMap(c.banks.data(), static_cast<int>(c.banks.size()), c.luns, map,
                                  &numbered),
              c.result);
    if (c.result == R::Built) {
      EXPECT_EQ(std::vector<int>(std::begin(map), std::end(map)), c.map);
      // A built map also numbers every one of the 16 dies.
      EXPECT_EQ(numbered.size(), 16u);
    } else {
      EXPECT_EQ(std::vector<int>(std::begin(map), std::end(map)), std::vector<int>(16, 0xAB));
    }
    // The bank count is banks times LUNs while that stays within 16 dies, so 4 banks of 2 LUNs
    // give 8; 5 banks of 4 LUNs would be 20 dies, so the count stays 5.
    EXPECT_EQ(qc1600::BankNum(static_cast<int>(c.banks.size()), c.luns), c.bankNum);
  }
}

// The first section holds at most 204800 bytes and the second the rest, so 300032 splits into
// 204800 and 95232.
TEST(Qc1600Tables, Banka1Sections) {
  const std::pair<DWORD, qc1600::Banka1Sections> cases[] = {
      {512, {512, 0}},
      {204800, {204800, 0}},
      {205312, {204800, 512}},
      {300032, {204800, 95232}},
  };
  for (const auto& [padded, sections] : cases) {
    const qc1600::Banka1Sections got = qc1600::SplitBanka1(padded);
    EXPECT_EQ(got.first, sections.first) << padded;
    EXPECT_EQ(got.second, sections.second) << padded;
  }
}

}  // namespace
