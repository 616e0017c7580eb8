// The item key syntax, the number texts and the splitting of property rows.
#include <string>
#include <vector>

#include "config_fixture.h"

namespace {

using namespace NandFlashConfig;
using config_test::ConfigTest;
using config_test::Narrow;

// Adds nothing to ConfigTest; it only groups the cases that parse item keys, number texts and
// property rows.
class ParseTest : public ConfigTest {};

// One key and value pair with everything ParseConfigItemName must put into the ConfigItem; stored
// is the value text with any quotes taken off.
struct ItemCase {
  std::string key;
  std::string value;
  INT32 type;
  DWORD offset;
  INT32 byteCount;
  std::wstring name;
  std::string stored;  // the value field's text
};

// The key reads as 0x, a hexadecimal offset, an underscore, a decimal byte count, an underscore
// and a name that comes out lower-cased. A quoted value gives a string; an unquoted one gives a
// 32-bit number up to 4 bytes and a 64-bit number above that (5 and 8 both give NUMBER64), while
// 0, -2 and 3 all stay NUMBER.
TEST_F(ParseTest, KeysGiveOffsetByteCountNameAndType) {
  // 63 characters is the longest name accepted and 64 bytes the longest string value, so both
  // cases sit exactly on the limit.
  const std::string name63(63, 'n');
  const std::string text64(64, 't');
  const std::vector<ItemCase> cases = {
      {"0x040_24_Serial_Number", "\"QRX0001\"", CONFIG_ITEM_STRING, 0x40, 24, L"serial_number",
       "QRX0001"},
      {"0X040_24_SERIAL_NUMBER", "\"QRX0001\"", CONFIG_ITEM_STRING, 0x40, 24, L"serial_number",
       "QRX0001"},
      {"0x790_4_FC_DIE_MAPPING_CE0", "0x060C0800", CONFIG_ITEM_NUMBER, 0x790, 4,
       L"fc_die_mapping_ce0", "0x060C0800"},
      {"0xc70_8_MaxCapacity", "1024", CONFIG_ITEM_NUMBER64, 0xc70, 8, L"maxcapacity", "1024"},
      {"0x100_5_Wide", "7", CONFIG_ITEM_NUMBER64, 0x100, 5, L"wide", "7"},
      {"0x040_9_x", "\"abc\"", CONFIG_ITEM_STRING, 0x40, 9, L"x", "abc"},
      {"0x010_0_z", "5", CONFIG_ITEM_NUMBER, 0x10, 0, L"z", "5"},
      {"0x010_-2_z", "5", CONFIG_ITEM_NUMBER, 0x10, -2, L"z", "5"},
      {"0x010_ 3_z", "5", CONFIG_ITEM_NUMBER, 0x10, 3, L"z", "5"},  // "%d" skips blanks
      {"0x40zz_4_z", "5", CONFIG_ITEM_NUMBER, 0x40, 4, L"z", "5"},  // reading stops at z
      {"0x040_24_x", "\"\"", CONFIG_ITEM_STRING, 0x40, 24, L"x", ""},
      {"0x040_24_x", "\"\"a\"\"", CONFIG_ITEM_STRING, 0x40, 24, L"x", "a"},
      // The text of a number is read only when it is used.
      {"0x040_8_x", "no number", CONFIG_ITEM_NUMBER64, 0x40, 8, L"x", "no number"},
      {"0x1_1_" + name63, "1", CONFIG_ITEM_NUMBER, 1, 1, std::wstring(63, L'n'), "1"},
      {"0x1_64_t", "\"" + text64 + "\"", CONFIG_ITEM_STRING, 1, 64, L"t", text64},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    ConfigItem item{};
    // ASSERT leaves the loop at the first refused key, so the field checks below never read an
    // item that was not filled.
    ASSERT_TRUE(ParseConfigItemName(c.key, c.value, &item));
    EXPECT_EQ(item.type, c.type);
    EXPECT_EQ(item.offset, c.offset);
    EXPECT_EQ(item.byteCount, c.byteCount);
    EXPECT_EQ(std::wstring(item.name), c.name);
    // Only the stored length is compared because the value field need not be terminated: the
    // 64-byte text fills it completely.
    EXPECT_EQ(std::string(item.value, c.stored.size()), c.stored);
    // The terminator is checked only when the text is shorter than the field, which leaves out the
    // 64-byte case.
    if (c.stored.size() < sizeof(item.value)) {
      EXPECT_EQ(item.value[c.stored.size()], '\0');
    }
  }
}

// The log shows the key with its name lower-cased and the value without its quotes.
TEST_F(ParseTest, TheParsedItemIsLogged) {
  ConfigItem item{};
  ASSERT_TRUE(ParseConfigItemName("0x040_24_Serial_Number", "\"QRX\"", &item));
  EXPECT_EQ(Lines(), std::vector<std::string>{"NandFlashConfig::ParseConfigItemName -> Get config "
                                              "item (0x040_24_serial_number) value: QRX\n"});
}

// A refused key and value with the one line that must be logged for it.
struct BadItemCase {
  std::string key;
  std::string value;
  std::string line;
};

// The offset must begin with 0x and have at least one digit, so a leading blank fails; a missing
// second underscore is a format error; a number may not take 9 bytes; a value needs both quotes or
// neither and may not be empty; the name is lower-cased before its length is checked.
TEST_F(ParseTest, MalformedEntriesAreRefusedWithTheirLine) {
  const std::vector<BadItemCase> cases = {
      {"040_24_x", "1", "Get offset for 040_24_x fail\n"},
      {" 0x040_24_x", "1", "Get offset for  0x040_24_x fail\n"},
      {"0x_4_x", "1", "Get offset for 0x_4_x fail\n"},
      {"_24_x", "1", "Get offset for _24_x fail\n"},
      {"0x040_x", "1", "Parsing 0x040_x fail, format invalid\n"},
      {"0x040", "1", "Parsing 0x040 fail, format invalid\n"},
      {"0x040__x", "1", "Get byte couont for 0x040__x fail\n"},
      {"0x040_9_x", "5", "Byte count of 0x040_9_x invalid\n"},
      {"0x040_4_x", "\"", "The value format of 0x040_4_x \" invalid\n"},
      {"0x040_4_x", "\"abc", "The value format of 0x040_4_x \"abc invalid\n"},
      {"0x040_4_x", "abc\"", "The value format of 0x040_4_x abc\" invalid\n"},
      {"0x040_4_x", "", "The value format of 0x040_4_x  invalid\n"},
      {"0x1_1_" + std::string(64, 'N'), "1",
       "NandFlashConfig::ParseConfigItemName -> Name of 0x1_1_" + std::string(64, 'n') +
           " longer than 63 characters\n"},
      {"0x1_64_t", "\"" + std::string(65, 't') + "\"",
       "NandFlashConfig::ParseConfigItemName -> Value of 0x1_64_t longer than 64 bytes\n"},
  };
  for (const BadItemCase& c : cases) {
    SCOPED_TRACE(c.key + " = " + c.value);
    // Clearing the log for each case lets Lines hold exactly that case's one line.
    platform::debug::ClearCaptured();
    ConfigItem item{};
    EXPECT_FALSE(ParseConfigItemName(c.key, c.value, &item));
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
  }
}

struct NumberCase {
  const wchar_t* text;
  bool parses;
  UINT64 value;
};

// Blanks, tabs and line ends around the text are trimmed; hexadecimal needs a 0x or 0X prefix, so
// 1F alone fails, as do signs and inner blanks. Both 32-bit forms keep the low 32 bits:
// 0x1122334455667788 gives 0x55667788, and 0xffffffff read as int gives -1.
TEST_F(ParseTest, NumberTextsAreDecimalOrHexadecimalDigitsOnly) {
  const std::vector<NumberCase> cases = {
      {L" 0x1F ", true, 31},
      {L"0X1F", true, 31},
      {L"007", true, 7},
      {L"\t12\r\n", true, 12},
      {L"0xffffffff", true, 0xFFFFFFFF},
      {L"0x1122334455667788", true, 0x1122334455667788},
      {L"18446744073709551615", true, 0xFFFFFFFFFFFFFFFF},
      {L"1F", false, 0},
      {L"-1", false, 0},
      {L"+1", false, 0},
      {L"", false, 0},
      {L"0x", false, 0},
      {L"1 2", false, 0},
      {L"0x1g", false, 0},
      {L"0x 1", false, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    // 99 stands apart from every expected value, so each failing case proves that the outputs are
    // left untouched.
    UINT64 value64 = 99;
    DWORD value32 = 99;
    int signed32 = 99;
    EXPECT_EQ(ParseNumber64(c.text, &value64), c.parses ? TRUE : FALSE);
    EXPECT_EQ(ParseNumber(c.text, &value32), c.parses ? TRUE : FALSE);
    EXPECT_EQ(ParseNumber(c.text, &signed32), c.parses ? TRUE : FALSE);
    EXPECT_EQ(value64, c.parses ? c.value : 99);
    EXPECT_EQ(value32, c.parses ? static_cast<DWORD>(c.value) : 99u);
    EXPECT_EQ(signed32, c.parses ? static_cast<int>(static_cast<DWORD>(c.value)) : 99);
  }
}

// 0010 reads as ten, not as octal, and a 0x prefix is refused.
TEST_F(ParseTest, DecimalTextsTakeNoHexadecimalAndNoSign) {
  const std::vector<NumberCase> cases = {
      {L"42", true, 42}, {L" 7\t", true, 7}, {L"0010", true, 10}, {L"0x10", false, 0},
      {L"-1", false, 0}, {L"", false, 0},    {L"4 2", false, 0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(Narrow(c.text));
    int value = 99;
    EXPECT_EQ(ParseDecimal(c.text, &value), c.parses ? TRUE : FALSE);
    EXPECT_EQ(value, c.parses ? static_cast<int>(c.value) : 99);
  }
}

// result is the return value; each item gives the value kind (0 for a text read as a number, 1
// otherwise) and the trimmed text.
struct SplitCase {
  std::wstring text;
  BOOL result;
  std::vector<std::pair<int, std::string>> items;  // kind and value
};

// Every value must end in a semicolon: in a;b the a is kept but the result is FALSE. A value of 64
// characters stops the split, so y never joins and only x stays. An empty text succeeds with no
// items, and property names are left empty.
TEST_F(ParseTest, PropertyRowsSplitAtSemicolons) {
  const std::vector<SplitCase> cases = {
      {L"a;0x10;", TRUE, {{1, "a"}, {0, "0x10"}}},
      {L"a;b", FALSE, {{1, "a"}}},
      {L"", TRUE, {}},
      {L";;", TRUE, {{1, ""}, {1, ""}}},
      {L"\t 12 \t;", TRUE, {{0, "12"}}},
      {L" 98,3C ; 1 2;", TRUE, {{1, "98,3C"}, {1, "1 2"}}},
      {L"x;" + std::wstring(63, L'v') + L";", TRUE, {{1, "x"}, {1, std::string(63, 'v')}}},
      {L"x;" + std::wstring(64, L'v') + L";y;", FALSE, {{1, "x"}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(platform::ToUtf8(c.text));
    CArray<FlashPropertyItem> list;
    EXPECT_EQ(SplitPropertyValues(c.text.c_str(), &list), c.result);
    // The sizes must agree before list[i] is read, so ASSERT stops the case.
    ASSERT_EQ(list.GetSize(), static_cast<INT_PTR>(c.items.size()));
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
      EXPECT_EQ(list[i].valueKind, c.items[i].first);
      EXPECT_EQ(std::string(list[i].value), c.items[i].second);
      EXPECT_EQ(list[i].name[0], L'\0');
    }
  }
  // The too-long value itself, all 64 characters, is written to the log.
  EXPECT_TRUE(
      LoggedContaining("NandFlashConfig::SplitPropertyValues -> Value longer than 63 "
                       "characters: " +
                       std::string(64, 'v')));
}

}  // namespace
