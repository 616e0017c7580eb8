// The file conversions through both families: the image bytes the
// configuration conversion writes, the parameter listing and the erase
// parameters it yields, and the texts of the second family.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "exports_machine.h"

namespace exports_test {
namespace {

// Relative names, so the files land in the working directory and are shared by every test here.
constexpr const char* kIni = "exports_config.ini";
constexpr const char* kBin = "exports_config.bin";
constexpr const char* kListing = "exports_listing.txt";
constexpr const char* kParameters = "exports_parameters.bin";
constexpr const char* kOutput = "exports_listing_out.txt";

void WriteBytes(const char* path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<BYTE> ReadBytes(const char* path) {
  std::ifstream file(path, std::ios::binary);
  // A missing file gives an empty vector, which then fails the size check instead of throwing.
  return {std::istreambuf_iterator<char>(file), {}};
}

class Conversions : public ExportsTest {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    // Stale outputs from an earlier test are removed, so a check that the file is absent, or a
    // read of it, sees only this test's run.
    std::remove(kBin);
    std::remove(kOutput);
  }
};

TEST_F(Conversions, ConfigurationImageHoldsEachItemAtItsOffset) {
  // Item names carry offset and byte count. "0x10_4_Vendor_Id" is four bytes at 0x10, so 0x1A2B
  // lands little-endian as 2B 1A 00 00.
  WriteBytes(kIni, "[FW_SECTION]\r\n0x10_4_Vendor_Id=0x1A2B\r\n0x30_4_Model=\"AB\"\r\n");
  ASSERT_EQ(QRX(NvmeConfigToBin)(kIni, kBin), 1);
  // Zeros, blanks at 16..95, then the items over them.
  std::vector<BYTE> expected(4096, 0);
  std::fill(expected.begin() + 16, expected.begin() + 96, ' ');
  const BYTE vendorId[] = {0x2B, 0x1A, 0x00, 0x00};
  std::copy(std::begin(vendorId), std::end(vendorId), expected.begin() + 0x10);
  expected[0x30] = 'A';
  // The model item is four bytes but "AB" fills only two, so 0x32 and 0x33 keep the blanks, since
  // 48..51 lies in 16..95.
  expected[0x31] = 'B';
  const std::vector<BYTE> image = ReadBytes(kBin);
  ASSERT_EQ(image.size(), expected.size());
  // Stops at the first byte that differs and names its index, instead of reporting all 4096.
  for (std::size_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], expected[i]) << "byte " << i;
  // Preset to a non-empty text, so the check shows the second family overwrote it with its success
  // text.
  CString text = L"before";
  ASSERT_EQ(QRX(Nvme_ConfigToBin)(&text, kIni, kBin), 1);
  EXPECT_EQ(std::wstring(text.GetString()), L"Succeed");
}

TEST_F(Conversions, AFailedConfigurationWritesNoFileAndNamesTheItem) {
  // A byte count of 9 is refused, and both families fail on the same file.
  WriteBytes(kIni, "[FW_SECTION]\r\n0x10_9_x=1\r\n");
  EXPECT_EQ(QRX(NvmeConfigToBin)(kIni, kBin), 0);
  CString text;
  EXPECT_EQ(QRX(Nvme_ConfigToBin)(&text, kIni, kBin), 0);
  EXPECT_EQ(std::wstring(text.GetString()), L"Byte count of 0x10_9_x invalid");
  EXPECT_FALSE(std::ifstream(kBin).good());
}

class ParameterListing : public Conversions {
 protected:
  void SetUp() override {
    Conversions::SetUp();
    // Each value sits at its symbol's offset within the image, the address 0x80200010 standing for
    // offset 0x10, and so on.
    std::string image(0x80, '\0');
    Put(image, 0x10 + 32, 0x11223344, 4);  // drammana at 0x10
    Put(image, 0x10 + 48, 0x55667788, 4);
    Put(image, 0x50 + 18, 0xABCD, 2);  // nandpara at 0x50
    Put(image, 0x70, 0x1234, 2);
    WriteBytes(kParameters, image);
  }
  static void Put(std::string& image, std::size_t at, DWORD value, int bytes) {
    // Least significant byte first. For example, 0xABCD with two bytes gives CD AB.
    for (int i = 0; i < bytes; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
  }
  static void WriteListing(const std::string& symbols) {
    // The symbols are read only between these two section headers.
    WriteBytes(kListing, "Disassembly of section .const_bss:\n" + symbols +
                             "Disassembly of section .comment:\n");
  }
  static constexpr const char* kSymbols =
      "80200010 <drammana>:\n80200050 <nandpara>:\n80200070 <two>:\n80200072 <end>:\n";
};

TEST_F(ParameterListing, ListsTheParametersAndYieldsTheEraseParameters) {
  DWORD first = 0;
  DWORD second = 0;
  WORD third = 0;
  // The library is freshly loaded for each test, so no erase parameters exist until a listing has
  // been parsed.
  EXPECT_EQ(QRX(NvmeGetEraseParameter)(&first, &second, &third), 0) << "before any listing";
  WriteListing(kSymbols);
  ASSERT_EQ(QRX(NvmeParseParameter)(kListing, kParameters, kOutput), 1);
  const std::vector<BYTE> listing = ReadBytes(kOutput);
  const std::string text(listing.begin(), listing.end());
  EXPECT_NE(text.find("0x80200070_0002  two: 0x1234\r\n"), std::string::npos) << text;
  ASSERT_EQ(QRX(NvmeGetEraseParameter)(&first, &second, &third), 1);
  // The first two values come from drammana at +32 and +48, and the third from nandpara at +18.
  EXPECT_EQ(first, 0x11223344u);
  EXPECT_EQ(second, 0x55667788u);
  EXPECT_EQ(third, 0xABCD);
}

// The first family starts from cleared erase parameters; the second keeps
// them when its run stops before it reaches them.
TEST_F(ParameterListing, FailuresFollowEachFamilysRule) {
  WriteListing(kSymbols);
  // A good run first, so there are erase parameters for the failing runs to keep or clear.
  ASSERT_EQ(QRX(NvmeParseParameter)(kListing, kParameters, kOutput), 1);
  WriteListing("80200010 <drammana>:\n");
  CString text = L"before";
  EXPECT_EQ(QRX(Nvme_ParseParameter)(&text, kListing, kParameters, kOutput), 0);
  EXPECT_EQ(std::wstring(text.GetString()), L"Get size of parameters fail");
  DWORD first = 0;
  DWORD second = 0;
  WORD third = 0;
  // The second family's failed run left the values from the good run in place.
  EXPECT_EQ(QRX(NvmeGetEraseParameter)(&first, &second, &third), 1);
  EXPECT_EQ(QRX(NvmeParseParameter)(kListing, kParameters, kOutput), 0);
  // The first family's failed run cleared them.
  EXPECT_EQ(QRX(NvmeGetEraseParameter)(&first, &second, &third), 0);
  const auto lines = test_support::DebugLines();
  // The first family's failure text is found among the captured debug lines, which SetUp cleared.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("Get size of parameters fail") != std::string::npos;
  }));
}

// A run that finds only one of the two items fails its erase step, and the
// values of the item it found are what the erase parameters then hold.
TEST_F(ParameterListing, AnEraseStepMissingAnItemKeepsWhatItFound) {
  struct Case {
    const char* symbols;
    // The result expected from NvmeGetEraseParameter, and in the next fields the outputs after it,
    // each preset to 7.
    int kept;
    DWORD first;
    DWORD second;
    WORD third;
  };
  const Case cases[] = {
      {"80200010 <drammana>:\n80200050 <other>:\n80200070 <two>:\n", 1, 0x11223344, 0x55667788, 0},
      {"80200010 <other>:\n80200050 <nandpara>:\n80200070 <two>:\n", 0, 7, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols);
    // Each case starts from a good run, so it tests what the failing run does to values that were
    // already held.
    WriteListing(kSymbols);
    ASSERT_EQ(QRX(NvmeParseParameter)(kListing, kParameters, kOutput), 1);
    WriteListing(c.symbols);
    CString text;
    EXPECT_EQ(QRX(Nvme_ParseParameter)(&text, kListing, kParameters, kOutput), 0);
    EXPECT_EQ(std::wstring(text.GetString()), L"Parse erase count fail");
    DWORD first = 7;
    DWORD second = 7;
    WORD third = 7;
    EXPECT_EQ(QRX(NvmeGetEraseParameter)(&first, &second, &third), c.kept);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
    EXPECT_EQ(third, c.third);
  }
}

// Both values of "drammana" must be set for the erase parameters to count.
TEST_F(ParameterListing, AZeroValueOfDrammanaLeavesNoEraseParameters) {
  for (const std::size_t zeroAt : {std::size_t{0x10 + 32}, std::size_t{0x10 + 48}}) {
    SCOPED_TRACE(zeroAt);
    std::string image(0x80, '\0');
    Put(image, 0x10 + 32, 0x11223344, 4);
    Put(image, 0x10 + 48, 0x55667788, 4);
    Put(image, 0x50 + 18, 0xABCD, 2);
    // Zeroes one drammana value at a time. The parse itself still succeeds, yet the erase
    // parameters are not given out.
    Put(image, zeroAt, 0, 4);
    WriteBytes(kParameters, image);
    WriteListing(kSymbols);
    ASSERT_EQ(QRX(NvmeParseParameter)(kListing, kParameters, kOutput), 1);
    DWORD first = 7;
    DWORD second = 7;
    WORD third = 7;
    EXPECT_EQ(QRX(NvmeGetEraseParameter)(&first, &second, &third), 0);
    // The outputs keep their preset 7s, so a refusal writes nothing to them.
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(second, 7u);
    EXPECT_EQ(third, 7);
  }
}

}  // namespace
}  // namespace exports_test
