// Reading the WWN, link speeds, sector size and hexadecimal texts of a drive's
// records, and the test patterns.
#include "DriveFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace DriveFields;

// Copies the CString's characters into a std::wstring so gtest can compare and print them.
std::wstring W(const CString& text) { return std::wstring(text.GetString()); }

TEST(DriveFields, WorldWideName) {
  const BYTE zeros[8] = {};
  // An all-zero name formats as an empty text. Any other name gives sixteen upper-case hex digits
  // with leading zeros kept.
  EXPECT_EQ(W(FormatWwn(zeros)), L"");
  const BYTE wwn[8] = {0x50, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD};
  EXPECT_EQ(W(FormatWwn(wwn)), L"500123456789ABCD");
  const BYTE low[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(W(FormatWwn(low)), L"0000000000000001");
}

TEST(DriveFields, SataSpeedFromWord77) {
  struct Case {
    WORD word77;
    const wchar_t* text;
  };
  // The cases show bits 1 to 3 of word 77 read as a number. Values 1, 2 and 3 pick Gen1 to Gen3,
  // the high byte (as in 0xFF06) is ignored, and 0 or 4 leaves the text as it was.
  const Case cases[] = {
      {0x0002, L"Gen3 6.0Gbps / Gen1 1.5Gbps"},
      {0x0004, L"Gen3 6.0Gbps / Gen2 3.0Gbps"},
      {0xFF06, L"Gen3 6.0Gbps / Gen3 6.0Gbps"},
      {0x0000, L"old"},
      {0x0008, L"old"},
      {0x0001, L"old"},
  };
  for (const Case& c : cases) {
    CString text = L"old";
    SataSpeedText(c.word77, text);
    EXPECT_EQ(W(text), c.text) << std::hex << c.word77;
  }
}

// A configuration copy on the heap, so that a read past it is seen.
std::vector<BYTE> Config(std::initializer_list<std::pair<BYTE, BYTE>> bytes) {
  // Sized kPciConfigBytes on the heap, so a walk that reads past the copy leaves the heap block
  // instead of reading other test data.
  std::vector<BYTE> config(kPciConfigBytes);
  for (const auto& [at, value] : bytes) config[at] = value;
  return config;
}

TEST(DriveFields, PcieLinkStatusThroughTheCapabilityList) {
  // The chain runs 0x34 -> 0x40 (ID 0x01) -> 0x50 (ID 0x05) -> 0x70 (ID 0x10, next 0). The link
  // status is the word 0x12 past the ID 0x10 capability, here bytes 0x82 and 0x83 giving 0x0043.
  const std::vector<BYTE> config = Config({{0x34, 0x40},
                                           {0x40, 0x01},
                                           {0x41, 0x50},
                                           {0x50, 0x05},
                                           {0x51, 0x70},
                                           {0x70, 0x10},
                                           {0x71, 0x00},
                                           {0x82, 0x43},
                                           {0x83, 0x00}});
  const PcieLink link = WalkPcieCapabilities(config.data());
  ASSERT_TRUE(link.found);
  EXPECT_EQ(link.status, 0x0043);
  // Generation is the low four bits of the status (0x43 gives 3), and the lane count is bits 4 to
  // 9 (0x43 >> 4 gives 4).
  EXPECT_EQ(link.generation, 3);
  EXPECT_EQ(link.lanes, 4);
  EXPECT_EQ(W(link.text), L"NVMe Gen3  X4");
  const std::vector<std::pair<BYTE, BYTE>> visited = {{0x40, 0x01}, {0x50, 0x05}, {0x70, 0x10}};
  EXPECT_EQ(link.visited, visited);

  const PcieLink wide =
      WalkPcieCapabilities(Config({{0x34, 0x60}, {0x60, 0x10}, {0x72, 0x04}, {0x73, 0x81}}).data());
  ASSERT_TRUE(wide.found);
  EXPECT_EQ(wide.generation, 4);
  EXPECT_EQ(wide.lanes, 16);
}

TEST(DriveFields, MalformedCapabilityListsEndTheWalk) {
  struct Case {
    const char* name;
    std::vector<BYTE> config;
    size_t visits;
  };
  // Each row counts the capabilities visited before the walk stops. A loop back to 0x40 stops
  // after two, and a self-link after one. An ID 0x10 header whose status word would lie past the
  // copy, or a header at 0xFE, is visited once. Pointers 0 and 0xFF visit nothing.
  const Case cases[] = {
      {"cycle", Config({{0x34, 0x40}, {0x40, 0x01}, {0x41, 0x50}, {0x50, 0x05}, {0x51, 0x40}}), 2},
      {"self", Config({{0x34, 0x40}, {0x40, 0x01}, {0x41, 0x40}}), 1},
      {"status past the copy", Config({{0x34, 0xF0}, {0xF0, 0x10}}), 1},
      {"last byte", Config({{0x34, 0xFE}, {0xFE, 0x01}, {0xFF, 0x00}}), 1},
      {"no list", Config({{0x34, 0x00}}), 0},
      {"ones", Config({{0x34, 0xFF}}), 0},
  };
  for (const Case& c : cases) {
    const PcieLink link = WalkPcieCapabilities(c.config.data());
    EXPECT_FALSE(link.found) << c.name;
    EXPECT_EQ(link.visited.size(), c.visits) << c.name;
    EXPECT_TRUE(link.text.IsEmpty()) << c.name;
  }
}

TEST(DriveFields, HexTexts) {
  struct Case {
    const wchar_t* text;
    UINT64 value;
  };
  constexpr UINT64 kUnchanged = 0x5A5A;
  // A leading "0x" and blanks are skipped, and reading stops at the first other non-hex character
  // ("12g4" gives 0x12). A text with no digit leaves the value untouched.
  const Case cases[] = {
      {L"1A", 0x1A},
      {L"0x1a", 0x1A},
      {L" 00 00 02 00", 0x200},
      {L"FFFFFFFFFFFFFFFF", ~0ULL},
      {L"12g4", 0x12},
      {L"xyz", kUnchanged},
      {L"", kUnchanged},
      {L"0x", 0},  // the zero is a digit
  };
  for (const Case& c : cases) {
    UINT64 value = kUnchanged;
    HexStringToUint64(c.text, &value);
    EXPECT_EQ(value, c.value) << testing::PrintToString(std::wstring(c.text));
  }
}

TEST(DriveFields, SectorSizeFromTheCapacityText) {
  const char text[] = "00 3B 9E 12 AF 00 00 02 00  ";
  // The trailing bytes of the text read as a big-endian number: "00 00 02 00" gives 512 and, in
  // the 11-byte text with no terminator, "00 00 10 00" gives 4096. The length alone bounds the
  // scan.
  EXPECT_EQ(SectorSizeFromCapacityText(text, sizeof(text)), 512u);
  const char unterminated[11] = {'0', '0', ' ', '0', '0', ' ', '1', '0', ' ', '0', '0'};
  EXPECT_EQ(SectorSizeFromCapacityText(unterminated, sizeof(unterminated)), 4096u);
  EXPECT_EQ(SectorSizeFromCapacityText("", 1), 0u);
  EXPECT_EQ(SectorSizeFromCapacityText("   ", 4), 0u);
}

TEST(DriveFields, PatternsFillExactlyTheLength) {
  struct Case {
    int pattern;
    std::vector<BYTE> first;
  };
  // -2 counts up from 0x00 and -4 from 0x80. -3 and -5 count down from 0x00 and 0x80. -6 repeats
  // 55 55 AA AA, and 0 to 255 fill every byte with that value.
  const Case cases[] = {
      {-6, {0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55}},
      {-5, {0x80, 0x7F, 0x7E, 0x7D}},
      {-4, {0x80, 0x81, 0x82}},
      {-3, {0x00, 0xFF, 0xFE}},
      {-2, {0x00, 0x01, 0x02}},
      {0, {0x00, 0x00}},
      {0x5A, {0x5A, 0x5A}},
      {255, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // 300 bytes of 0xEE with only 299 filled, so byte 299 shows the fill stops exactly at the
    // given length.
    std::vector<BYTE> buffer(300, 0xEE);
    ASSERT_TRUE(FillPattern(c.pattern, buffer.data(), 299)) << c.pattern;
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), buffer.begin())) << c.pattern;
    EXPECT_EQ(buffer[299], 0xEE) << c.pattern;
    if (c.pattern == -2) {
      EXPECT_EQ(buffer[256], 0x00);  // wraps at 8 bits
    }
    if (c.pattern == -4) {
      // Starting at 0x80, 128 steps reach 256, which wraps to 0x00.
      EXPECT_EQ(buffer[128], 0x00);
    }
  }
  std::vector<BYTE> random(64, 0xEE);
  ASSERT_TRUE(FillPattern(-1, random.data(), 63));
  EXPECT_EQ(random[63], 0xEE);

  BYTE untouched[4] = {1, 2, 3, 4};
  // Codes below -6 or above 255, and a null buffer, return false and leave the buffer as it was.
  EXPECT_FALSE(FillPattern(-7, untouched, 4));
  EXPECT_FALSE(FillPattern(256, untouched, 4));
  EXPECT_EQ(untouched[0], 1);
  EXPECT_FALSE(FillPattern(0, nullptr, 4));
}

}  // namespace
