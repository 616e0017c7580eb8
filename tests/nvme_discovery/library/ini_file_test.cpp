// CIniFile in the library's revision: load, merge, lookup, typed getters,
// comments and the exact save layout.
#include <gtest/gtest.h>

#include <platform/crt_files.h>

#include <climits>
#include <string>

#include "allocation_count.h"
#include "ini/IniFile.h"
#include "ini_test_support.h"

using ini_test::ReadBytes;
using ini_test::WriteBytes;

namespace {

// Every test reads and writes this one file on the machine's C: drive, so each test writes its own
// content before loading.
constexpr const wchar_t* kPath = L"C:\\discovery_library.ini";

// A file of `entries` entries with long names (beyond the strings' own
// small buffer), in two sections.
std::string ManyEntries(int entries) {
  std::string text = "[First Section]\r\n";
  for (int i = 0; i < entries; ++i) {
    // The second header goes in before entry entries/2. With 2000 entries, names 0 to 999 are in
    // the first section and 1000 to 1999 are in the second.
    if (i == entries / 2) text += "[Second Section]\r\n";
    text += "Configuration_Entry_Number_" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  }
  return text;
}

// The allocations a load of `entries` entries makes.
std::size_t LoadAllocations(int entries) {
  if (!WriteBytes(kPath, ManyEntries(entries))) return 0;
  CIniFile ini(kPath);
  // The count starts after the constructor, so only LoadFile's allocations are counted. A failed
  // write or load returns 0, which makes the caller's ASSERT_GT fail.
  const test_support::AllocationCount count(1, ~std::size_t{0});
  if (!ini.LoadFile()) return 0;
  return count.Calls();
}

TEST(IniFileLibrary, LoadKeepsCommentsAndSaveMovesThemUnderTheirHeader) {
  // The input has a UTF-8 byte-order mark, a comment before any section, a '#' comment inside A, a
  // bare KEY, and an empty value K2=.
  ASSERT_TRUE(WriteBytes(
      kPath, "\xEF\xBB\xBF;top\r\n[A]\r\nx=1\r\n#under x\r\nKEY\r\nK2=\r\n\r\n[b]\r\ny = 2\r\n"));
  CIniFile ini(kPath);
  ASSERT_TRUE(ini.LoadFile());
  EXPECT_EQ(ini.HeaderCommentCount(), 1u);
  EXPECT_EQ(ini.HeaderComment(0), "top");
  EXPECT_EQ(ini.SectionComment("a", 0), "under x");
  // Section lookups ignore case, but spaces stay: the key is "y " and its value keeps its leading
  // space, " 2".
  EXPECT_EQ(ini.GetValue("B", "y ", "?"), " 2");
  ASSERT_TRUE(ini.SaveFile());
  // The saved form drops the byte-order mark and puts a blank line after the header comment. It
  // moves the section comment above x, writes K2= as K2, and ends each section with a blank line.
  EXPECT_EQ(ReadBytes(kPath),
            ";top\r\n\r\n[A]\r\n;under x\r\nx=1\r\nKEY\r\nK2\r\n\r\n[b]\r\ny = 2\r\n\r\n");
}

// A load takes linear time: twice the entries cost twice the work (counted
// in allocations, the names folded for the lookups among them), not four
// times as with a lookup that folds every name it passes.
TEST(IniFileLibrary, LoadingGrowsLinearlyWithTheEntries) {
  const std::size_t thousand = LoadAllocations(1000);
  const std::size_t twoThousand = LoadAllocations(2000);
  ASSERT_GT(thousand, 1000u);
  // At linear cost, 2000 entries take about twice the allocations of 1000. The bound of 3 times
  // leaves room, while a quadratic load would come near 4 times.
  EXPECT_LT(twoThousand, 3 * thousand);

  // The names are all found, the later half in the second section.
  CIniFile ini(kPath);
  ASSERT_TRUE(ini.LoadFile());
  EXPECT_EQ(ini.EntryCount("first section"), 1000u);
  EXPECT_EQ(ini.GetValueInt("SECOND SECTION", "configuration_entry_number_1999", -1), 1999);
  // Entry 1000 is the first of the second section, so the first section lacks it.
  EXPECT_EQ(ini.GetValue("First Section", "Configuration_Entry_Number_1000", "none"), "none");
}

TEST(IniFileLibrary, ALineThatIsNotPrintableStopsTheLoad) {
  ASSERT_TRUE(WriteBytes(kPath, "[A]\r\nx=1\r\n\tbad=2\r\ny=3\r\n"));
  CIniFile ini(kPath);
  testing::internal::CaptureStdout();
  // The tab is not printable. The load stops there and prints the byte as a signed char, 9, yet
  // keeps what it read before: x, but not y.
  EXPECT_FALSE(ini.LoadFile());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failing on char 9\n");
  EXPECT_EQ(ini.GetValue("A", "x"), "1");
  EXPECT_EQ(ini.GetValue("A", "y", "none"), "none");

  ASSERT_TRUE(WriteBytes(kPath, "[A]\r\n\xEF\r\n"));
  CIniFile high(kPath);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(high.LoadFile());
  // 0xEF read as a signed char prints as -17.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failing on char -17\n");
}

TEST(IniFileLibrary, HeadersEntriesAndMerging) {
  ASSERT_TRUE(
      WriteBytes(kPath, "lead=0\n[A]\nx=1\n[a]\ny=2\n[broken\nz=3\n]odd[\na[b]=c\nKEY;x=1\n"));
  CIniFile ini(kPath);
  ASSERT_TRUE(ini.LoadFile());
  EXPECT_EQ(ini.SectionCount(), 4u);  // "", A, a, b
  EXPECT_EQ(ini.SectionName(0), "");
  EXPECT_EQ(ini.GetValue("", "LEAD"), "0");
  EXPECT_EQ(ini.EntryCount("A"), 3u);  // x, y and z land in the first A
  EXPECT_EQ(ini.EntryCount(2u), 0u);
  EXPECT_EQ(ini.GetValue("A", "z"), "3");
  EXPECT_EQ(ini.SectionIndex("b"), 3);
  EXPECT_EQ(ini.SectionComment("b", 0), "x=1");
  EXPECT_EQ(ini.EntryCount("b"), 0u);  // "KEY" stood before the comment mark and is dropped

  // A second load merges into the content.
  ASSERT_TRUE(WriteBytes(kPath, "[A]\nx=9\nw=4\n"));
  // A second load does not clear the content: x is overwritten and w is appended as A's fourth
  // entry, index 3.
  ASSERT_TRUE(ini.LoadFile());
  EXPECT_EQ(ini.GetValue("A", "x"), "9");
  EXPECT_EQ(ini.EntryIndex(1, "w"), 3);

  ASSERT_TRUE(WriteBytes(kPath, ""));
  CIniFile empty(kPath);
  // An empty file fails to load, as does a missing one.
  EXPECT_FALSE(empty.LoadFile());
  CIniFile missing(L"C:\\no_such_file.ini");
  EXPECT_FALSE(missing.LoadFile());
}

TEST(IniFileLibrary, TypedGetters) {
  CIniFile ini;
  const struct {
    const char* value;
    int asInt;
    int asHex;
    long long whole;  // CIniFile::WholeNumber
  } cases[] = {
      {"0xFFFFFFFF", -1, -1, 0xFFFFFFFFLL},
      {"4294967295", -1, 0, 4294967295LL},
      {"-1", -1, 0, -1},
      {"08", 0, 0, 0},
      {"12abc", 12, 0, 12},
      {"0xff", 255, 255, 255},
      {"FF", 0, 0, 0},
      {"0X1F", 31, 0, 31},
      {" 0x1F", 31, 0, 31},
      {"", 0, 0, 0},
      {"99999999999", -1, 0, 99999999999LL},
      {"-99999999999", -1, 0, -99999999999LL},
      {"010", 8, 0, 8},
      {"2147483648", INT_MIN, 0, 2147483648LL},
      {"4294967296", -1, 0, 4294967296LL},
      {"-4294967295", 1, 0, -4294967295LL},
      {"9223372036854775807", -1, 0, LLONG_MAX},
      {"9223372036854775808", -1, 0, LLONG_MAX},
      {"99999999999999999999", -1, 0, LLONG_MAX},
      {"-9223372036854775808", -1, 0, LLONG_MIN},
      {"-99999999999999999999", -1, 0, LLONG_MIN},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ini.SetValue("S", "v", c.value));
    // The int getter reads a 0x or 0X prefix as hex and a leading 0 as octal, so "010" is 8 and
    // "08" stops at 0. It wraps to 32 bits: 2147483648 gives INT_MIN, 4294967295 and larger values
    // give -1, and -4294967295 gives 1.
    EXPECT_EQ(ini.GetValueInt("S", "v", 5), c.asInt) << c.value;
    // The hex getter reads only text that starts exactly with lowercase "0x". "FF", "0X1F" and "
    // 0x1F" all give 0.
    EXPECT_EQ(ini.GetValueHex("S", "v", 5), c.asHex) << c.value;
    // WholeNumber reads 64 bits with the same prefixes, and saturates at LLONG_MAX or LLONG_MIN.
    EXPECT_EQ(CIniFile::WholeNumber(c.value), c.whole) << c.value;
  }
  EXPECT_EQ(ini.GetValueInt("S", "missing", -5), -5);
  EXPECT_EQ(ini.GetValueHex("S", "missing", 0x1F), 0x1F);
  // There is no section 7, so the default comes back.
  EXPECT_EQ(ini.GetValueInt(7, "v", 3), 3);
  ASSERT_TRUE(ini.SetValue("S", "f", "2.5"));
  EXPECT_DOUBLE_EQ(ini.GetValueFloat("S", "f", 1.0), 2.5);
  // A missing float reads as 0.0, not as the default passed.
  EXPECT_DOUBLE_EQ(ini.GetValueFloat("S", "missing", 0.0000001), 0.0);
  ASSERT_TRUE(ini.SetValue("S", "b", "7"));
  EXPECT_EQ(ini.GetValueBool("S", "b", false), 7);
  EXPECT_EQ(ini.GetValueBool("S", "missing", true), 1);
}

TEST(IniFileLibrary, SettersAndFormats) {
  CIniFile ini;
  EXPECT_FALSE(ini.SetValue("S", "v", "1", false));
  EXPECT_EQ(ini.SectionCount(), 0u);
  ASSERT_TRUE(ini.SetValueHex("S", "h", 255));
  EXPECT_EQ(ini.GetValue("S", "h"), "0xff");
  ASSERT_TRUE(ini.SetValueFloat("S", "f", 0.5));
  // SetValueFloat writes 16 decimals, and SetValueFloat6 writes six.
  EXPECT_EQ(ini.GetValue("S", "f"), "0.5000000000000000");
  ASSERT_TRUE(ini.SetValueFloat6("S", "f6", 0.5));
  EXPECT_EQ(ini.GetValue("S", "f6"), "0.500000");
  EXPECT_FALSE(ini.SetValue("S", "new", "1", false));
  ASSERT_TRUE(ini.SetValueFormat("S", "fmt", "%d-%s", 3, "x"));
  int number = 0;
  char word[8] = {};
  // The result is the number of fields filled, 2 here.
  EXPECT_EQ(ini.GetValueFormat("S", "fmt", "%d-%7s", &number, word, 8u), 2);
  EXPECT_EQ(number, 3);
  EXPECT_STREQ(word, "x");
  // A formatted text beyond 2047 bytes is refused, not cut.
  const std::string longText(3000, 'a');
  EXPECT_FALSE(ini.SetValueFormat("S", "long", "%s", longText.c_str()));
  EXPECT_EQ(ini.GetValue("S", "long", "none"), "none");
  // Entry 0 of section 0 is h, so it becomes 0x10 and reads as 16. Entry 99 does not exist.
  EXPECT_TRUE(ini.SetEntryValue(0, 0, "0x10"));
  EXPECT_FALSE(ini.SetEntryValue(0, 99, "x"));
  EXPECT_EQ(ini.GetValueHex("S", "h", 0), 16);
}

TEST(IniFileLibrary, AFailedWriteIsAFailure) {
  CIniFile ini(L"C:\\no_such_folder\\x.ini");
  ASSERT_TRUE(ini.SetValue("S", "v", "1"));
  // The folder does not exist, so the file cannot be opened and SaveFile reports false, even
  // though the value was set in memory.
  EXPECT_FALSE(ini.SaveFile());
}

}  // namespace
