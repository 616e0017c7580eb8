// The device library's file conversions: configuration INI to the 4096-byte
// image (the bytes of each item, the failure texts, no file after a
// failure) and the parameter listing (the listing's lines, the erase
// parameters, the failure texts of each step).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/Conversions.h"
#include "device_machine.h"
#include "platform/text.h"

namespace device_test {
namespace {

constexpr const char* kIni = "conversion_config.ini";
constexpr const char* kBin = "conversion_config.bin";
constexpr const char* kListing = "conversion_listing.txt";
constexpr const char* kParameters = "conversion_parameters.bin";
constexpr const char* kOutput = "conversion_output.txt";

void WriteText(const char* path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

void WriteBytes(const char* path, const std::vector<BYTE>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<BYTE> ReadBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

bool Exists(const char* path) { return std::ifstream(path).good(); }

std::string Narrow(const CString& text) { return platform::ToUtf8(text.GetString()); }

// ---- configuration to binary ----

struct ImageCase {
  const char* key;
  const char* value;
  DWORD at;
  std::vector<BYTE> bytes;
};

class ConfigToBin : public ::testing::Test {
 protected:
  void SetUp() override { std::remove(kBin); }
  int Convert(const std::string& entries, CString& failure) {
    WriteText(kIni, "[FW_SECTION]\r\n" + entries);
    return ConvertConfigToBin(kIni, kBin, failure);
  }
};

TEST_F(ConfigToBin, EachItemLandsAtItsOffsetOverTheBlanks) {
  const ImageCase cases[] = {
      {"0x10_4_Vendor_Id", "0x1A2B", 16, {0x2B, 0x1A, 0x00, 0x00}},
      {"0X20_2_A", "300", 32, {0x2C, 0x01}},
      {"0x30_16_Model", "\"ABC\"", 48, {'A', 'B', 'C', 0x20}},
      {"0x10_4_x", "12abc", 16, {0x0C, 0x00, 0x00, 0x00}},
      {"0x100_8_Wide",
       "0x1122334455667788",
       0x100,
       {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00}},
      {"0x200_5_Five", "0x1122334455", 0x200, {0x55, 0x44, 0x33, 0x22, 0x11, 0x00}},
      {"0x300_1_Neg", "-1", 0x300, {0xFF, 0x00}},
      {"0xFFC_4_Last", "0xA1B2C3D4", 0xFFC, {0xD4, 0xC3, 0xB2, 0xA1}},
      {"0x40_4_Q", "\"\"x\"\"", 0x40, {'x', 0x20}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.key);
    CString failure;
    ASSERT_EQ(Convert(std::string(c.key) + "=" + c.value + "\r\n", failure), 1) << Narrow(failure);
    const auto image = ReadBytes(kBin);
    ASSERT_EQ(image.size(), 4096u);
    EXPECT_EQ(std::vector<BYTE>(image.begin() + c.at, image.begin() + c.at + c.bytes.size()),
              c.bytes);
    EXPECT_EQ(image[15], 0x00);
    EXPECT_EQ(image[96], 0x00);
  }
}

TEST_F(ConfigToBin, TheItemIsRecordedAsParsed) {
  CString failure;
  ASSERT_EQ(Convert("0x10_4_Vendor_Id=0x1A2B\r\n0x30_16_Model=\"ABC\"\r\n", failure), 1);
  const auto& items = ConfigItems();
  ASSERT_EQ(items.GetSize(), 2);
  EXPECT_EQ(items[0].type, 0);
  EXPECT_EQ(items[0].offset, 16u);
  EXPECT_EQ(items[0].byteCount, 4);
  EXPECT_STREQ(items[0].name, "vendor_id");
  EXPECT_STREQ(items[0].value, "0x1A2B");
  EXPECT_EQ(items[1].type, 2);
  EXPECT_STREQ(items[1].value, "ABC");
}

struct FailureCase {
  const char* entry;
  const char* text;
};

TEST_F(ConfigToBin, FailuresGiveTheirTextAndWriteNoFile) {
  const FailureCase cases[] = {
      {"10_4_x=1", "Get offset for 10_4_x fail"},
      {"0x10_4x=1", "Parsing 0x10_4x fail, format invalid"},
      {"0x10_x_y=1", "Get byte couont for 0x10_x_y fail"},
      {"0x10_9_x=1", "Byte count of 0x10_9_x invalid"},
      {"0x10_0_x=1", "Byte count of 0x10_0_x invalid"},
      {"0x10_-1_x=1", "Byte count of 0x10_-1_x invalid"},
      {"0x10_4_x=\"abc", "The value format of 0x10_4_x \"abc invalid"},
      {"0x10_4_x=", "The value format of 0x10_4_x  invalid"},
      {"0xFFD_4_x=1", "Offset of 0xffd_4_x invalid"},
      {"0xFFFFFFFF_4_x=1", "Offset of 0xffffffff_4_x invalid"},
      {"0xFFE_4_s=\"abc\"", "Offset of 0xffe_4_s invalid"},
      {"0x10_4_x=zz", ""},  // loads, but the number does not scan
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.entry);
    CString failure;
    EXPECT_EQ(Convert(std::string("0x20_1_ok=1\r\n") + c.entry + "\r\n", failure), 0);
    EXPECT_EQ(Narrow(failure), c.text);
    EXPECT_FALSE(Exists(kBin));
  }
}

TEST_F(ConfigToBin, WithoutTheSectionNothingIsWritten) {
  WriteText(kIni, "[OTHER]\r\n0x10_4_x=1\r\n");
  CString failure;
  EXPECT_EQ(ConvertConfigToBin(kIni, kBin, failure), 0);
  EXPECT_TRUE(failure.IsEmpty());
  EXPECT_FALSE(Exists(kBin));
  EXPECT_EQ(ConvertConfigToBin("no_such_config.ini", kBin, failure), 0);
  EXPECT_FALSE(Exists(kBin));
}

TEST_F(ConfigToBin, NamesAndValuesAreCutToSixtyThreeCharacters) {
  CString failure;
  const std::string name(80, 'n');
  const std::string value = "\"" + std::string(80, 'v') + "\"";
  ASSERT_EQ(Convert("0x100_4_" + name + "=" + value + "\r\n", failure), 1);
  EXPECT_EQ(std::strlen(ConfigItems()[0].name), 63u);
  EXPECT_EQ(std::strlen(ConfigItems()[0].value), 63u);
  const auto image = ReadBytes(kBin);
  EXPECT_EQ(image[0x100 + 62], 'v');
  EXPECT_EQ(image[0x100 + 63], 0x00);
}

// ---- parameter listing ----

class ParameterListing : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(kOutput);
    image_.assign(0x100, 0);
    // drammana at 0x10 (64 bytes): first at +32, second at +48.
    Put(0x10 + 32, 0x11223344, 4);
    Put(0x10 + 48, 0x55667788, 4);
    // nandpara at 0x50 (32 bytes): third at +18.
    Put(0x50 + 18, 0xABCD, 2);
    Put(0x70, 0x1234, 2);
    Put(0x72, 0x56, 1);
    Put(0x73, 0x9ABCDE, 3);
    Put(0x76, 0x0102030405ull, 5);
    for (int i = 0; i < 10; ++i) image_[0x7B + i] = static_cast<BYTE>(0xA0 + i);
    WriteBytes(kParameters, image_);
  }
  void Put(std::size_t at, ULONGLONG value, int bytes) {
    for (int i = 0; i < bytes; ++i) image_[at + i] = static_cast<BYTE>(value >> (8 * i));
  }
  // Every byte of the image from `at` as "%02X ".
  std::string HexBytes(std::size_t at, std::size_t count) const {
    std::string hex;
    char piece[4];
    for (std::size_t i = 0; i < count; ++i) {
      std::snprintf(piece, sizeof piece, "%02X ", image_[at + i]);
      hex += piece;
    }
    return hex;
  }
  static std::string Listing(const std::string& symbols) {
    return "prologue\nDisassembly of section .text:\n80200000 <ignored>:\n"
           "Disassembly of section .const_bss:\n" +
           symbols + "Disassembly of section .comment:\n80200100 <after>:\n";
  }
  static std::string Symbols() {
    return "80200010 <DramMana>:\n  80200010: 00 00\n80200050 <nandpara>:\n"
           "80200070 <two>:\n80200072 <one>:\n80200073 <three>:\n80200076 <five>:\n"
           "8020007b <ten>:\n80200085 <end>:\n";
  }
  int Run(const std::string& listing, CString& failure, bool zeroFirst = true) {
    WriteText(kListing, listing);
    return ConvertParameterListing(kListing, kParameters, kOutput, zeroFirst, failure);
  }

  std::vector<BYTE> image_;
};

TEST_F(ParameterListing, WritesOneLinePerParameterBySize) {
  CString failure;
  ASSERT_EQ(Run(Listing(Symbols()), failure), 1) << Narrow(failure);
  const auto bytes = ReadBytes(kOutput);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "0x80200010_0064  drammana: " + HexBytes(0x10, 64) +
                      "\r\n0x80200050_0032  nandpara: " + HexBytes(0x50, 32) +
                      "\r\n0x80200070_0002  two: 0x1234\r\n"
                      "0x80200072_0001  one: 0x56\r\n"
                      "0x80200073_0003  three: 0x009abcde\r\n"
                      "0x80200076_0005  five: 0x102030405\r\n"
                      "0x8020007b_0010  ten: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 \r\n");
  const EraseParameters& erase = EraseParameterValues();
  EXPECT_EQ(erase.first, 0x11223344u);
  EXPECT_EQ(erase.second, 0x55667788u);
  EXPECT_EQ(erase.third, 0xABCD);
  EXPECT_TRUE(ParameterItems().empty());
}

TEST_F(ParameterListing, EachStepFailsWithItsText) {
  const std::pair<std::string, const char*> rows[] = {
      {"no section here\n", "Parse mapping file fail"},
      {Listing("short <a>:\n"), "Parse mapping file fail"},  // under 13 characters
      {Listing("80200010 <drammana>:\n"), "Get size of parameters fail"},
      {Listing("80200050 <nandpara>:\n80200010 <drammana>:\n80200060 <x>:\n"),
       "Parse data of parameters fail"},  // not ascending
      {Listing("80200010 <drammana>:\n80210000 <x>:\n80210004 <y>:\n"),
       "Parse data of parameters fail"},  // beyond the first 65536 bytes
      {Listing("80000000 <low>:\n80200010 <drammana>:\n"), "Parse data of parameters fail"},
      {Listing("80200010 <drammana>:\n80200050 <other>:\n80200060 <x>:\n"),
       "Parse erase count fail"},
      {Listing("80200010 <drammana>:\n80200030 <nandpara>:\n80200060 <x>:\n"),
       "Parse erase count fail"},  // drammana shorter than 52 bytes
      {Listing("80200010 <drammanax>:\n80200050 <nandpara>:\n80200070 <x>:\n"),
       "Parse erase count fail"},
  };
  for (const auto& [listing, text] : rows) {
    SCOPED_TRACE(text);
    CString failure;
    EXPECT_EQ(Run(listing, failure), 0);
    EXPECT_EQ(Narrow(failure), text);
    EXPECT_FALSE(Exists(kOutput));
    EXPECT_TRUE(ParameterItems().empty());
  }
}

TEST_F(ParameterListing, ErasedParametersFollowTheFamilysRule) {
  CString failure;
  ASSERT_EQ(Run(Listing(Symbols()), failure), 1);
  // The second family keeps them when the run stops before reading them.
  EXPECT_EQ(Run(Listing("80200010 <drammana>:\n"), failure, false), 0);
  EXPECT_EQ(EraseParameterValues().first, 0x11223344u);
  // The first family clears them first.
  EXPECT_EQ(Run(Listing("80200010 <drammana>:\n"), failure, true), 0);
  EXPECT_EQ(EraseParameterValues().first, 0u);
}

TEST_F(ParameterListing, LongSymbolNamesAreReadBounded) {
  CString failure;
  const std::string longName(300, 'q');
  ASSERT_EQ(Run(Listing(Symbols() + "80200090 <" + longName + ">:\n"), failure), 1);
  const auto bytes = ReadBytes(kOutput);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("0x80200085_0011  end: "), std::string::npos);
  EXPECT_EQ(text.find(std::string(128, 'q')), std::string::npos);
}

}  // namespace
}  // namespace device_test
