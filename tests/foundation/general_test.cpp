// The program's toolbox helpers, on the files of a drive of the test's own.
#include "General.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BuildDate.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "sim/os_facts.h"
#include "test_machine.h"

namespace {

// Copies the CString's text into a std::wstring so gtest can compare and print it.
std::wstring W(const CString& text) { return std::wstring(text.GetString()); }

class GeneralFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The machine must be loaded before T: can be mapped onto this test's temporary folder.
    platform::EnsureMachineLoaded();
    // Mapping T: lets the tests use fixed paths wherever the folder lies on the host. TearDown
    // removes the mapping so no later test sees it.
    platform::SetDriveMapping(L'T', folder_.Path());
  }
  void TearDown() override { platform::RemoveDriveMapping(L'T'); }

  // Parent folders are made first. The content is written in binary so no line-end translation
  // changes it.
  void MakeFile(const std::string& relative, const std::string& content = "x") const {
    std::filesystem::create_directories((folder_.Path() / relative).parent_path());
    std::ofstream(folder_.Path() / relative, std::ios::binary) << content;
  }
  void MakeDir(const std::string& relative) const {
    std::filesystem::create_directories(folder_.Path() / relative);
  }
  // Reads the whole file back in binary for an exact byte comparison.
  std::string Read(const std::string& relative) const {
    std::ifstream in(folder_.Path() / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test_support::TempFolder folder_{"fw-general"};
};

TEST_F(GeneralFilesTest, ExeDirKeepsTheBackslashAndARootFolderIsTheDrive) {
  // The module file name is replaced for each case and restored at the end, since GetExeDir in
  // other tests reads it.
  const std::wstring saved = platform::ModuleFileName();
  struct Case {
    const wchar_t* program;
    const wchar_t* folder;
  };
  for (const Case& c : {Case{L"C:\\Program Files\\Flashwright\\Flashwright.exe",
                             L"C:\\Program Files\\Flashwright\\"},
                        Case{L"D:\\Flashwright.exe", L"D:\\"}}) {
    platform::SetModuleFileName(c.program);
    CString dir;
    CGeneral::GetExeDir(dir);
    // The folder keeps its trailing backslash. For a program in a drive root it is just "D:\".
    EXPECT_EQ(W(dir), c.folder);
    std::string narrow;
    CGeneral::GetExeDirA(narrow);
    // The narrow form must give the same folder. The paths are ASCII, so widening byte by byte is
    // enough to compare them.
    EXPECT_EQ(std::wstring(narrow.begin(), narrow.end()), c.folder);
  }
  platform::SetModuleFileName(saved);
}

TEST_F(GeneralFilesTest, SearchFileTakesOnlyTheFirstEntry) {
  MakeFile("pkg/config_a.ini");
  MakeDir("pkg/config_dir");
  MakeDir("pkg/aaa_dir");
  MakeFile("pkg/aab.ini");
  // Forward slashes in the pattern come back as backslashes. On success, the pattern is replaced
  // by the found file's path.
  CString pattern(L"T:/pkg/config*.ini");
  ASSERT_TRUE(CGeneral::SearchFile(pattern));
  EXPECT_EQ(W(pattern), L"T:\\pkg\\config_a.ini");
  // The first entry is a folder: no file, even though a file matches too.
  pattern = L"T:/pkg/aa*";
  EXPECT_FALSE(CGeneral::SearchFile(pattern));
  // On failure the pattern keeps its slash-converted form instead of being restored.
  EXPECT_EQ(W(pattern), L"T:\\pkg\\aa*");
  pattern = L"T:/pkg/none*.bin";
  EXPECT_FALSE(CGeneral::SearchFile(pattern));
  EXPECT_EQ(W(pattern), L"T:\\pkg\\none*.bin");
}

TEST_F(GeneralFilesTest, DirExistsWithOrWithoutTrailingBackslashesButNotForAFile) {
  MakeDir("Res/LLF");
  MakeFile("Res/file.bin");
  struct Case {
    const wchar_t* path;
    BOOL exists;
  };
  // One or two trailing separators, of either slash, still name the folder. A file at that path
  // does not count.
  for (const Case& c :
       {Case{L"T:\\Res\\LLF", TRUE}, Case{L"T:\\Res\\LLF\\", TRUE}, Case{L"T:/Res/LLF\\\\", TRUE},
        Case{L"T:\\Res\\file.bin", FALSE}, Case{L"T:\\Res\\missing", FALSE}}) {
    EXPECT_EQ(CGeneral::IsDirExist(c.path), c.exists) << platform::ToUtf8(c.path);
  }
}

TEST_F(GeneralFilesTest, WholeFileReadsAndWrites) {
  MakeFile("image.bin", "0123456789");
  char buffer[8] = {};
  // Exactly the requested count is read: 4 of the 10 bytes succeeds, and 11 fails because the file
  // is shorter.
  EXPECT_TRUE(CGeneral::ReadFileToBuffer(L"T:\\image.bin", buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_FALSE(CGeneral::ReadFileToBuffer(L"T:\\image.bin", buffer, 11));  // shorter than asked
  EXPECT_FALSE(CGeneral::ReadFileToBuffer(L"", buffer, 4));
  EXPECT_FALSE(CGeneral::ReadFileToBuffer(L"T:\\missing.bin", buffer, 4));
  EXPECT_EQ(CGeneral::GetFileLength(L"T:\\image.bin"), 10u);
  EXPECT_EQ(CGeneral::GetFileLength(L"T:\\missing.bin"), 0u);
  // modified starts at 5 so the failing call below can show that it resets the time to 0.
  CTime modified(5);
  EXPECT_TRUE(CGeneral::GetFileModifiedTime(L"T:\\image.bin", &modified));
  EXPECT_GT(modified.GetTime(), 0);
  EXPECT_FALSE(CGeneral::GetFileModifiedTime(L"T:\\missing.bin", &modified));
  EXPECT_EQ(modified.GetTime(), 0);

  const BYTE data[] = {1, 2, 3};
  EXPECT_TRUE(CGeneral::WriteBufferToFile(L"T:\\image.bin", data, 3));  // truncates
  EXPECT_EQ(Read("image.bin"), std::string("\x01\x02\x03", 3));
  // A zero length is refused, and so is a path whose folder does not exist, since the writer makes
  // no folders.
  EXPECT_FALSE(CGeneral::WriteBufferToFile(L"T:\\image.bin", data, 0));
  EXPECT_FALSE(CGeneral::WriteBufferToFile(L"T:\\no-folder\\x.bin", data, 3));
}

TEST_F(GeneralFilesTest, HexDumpHasSixteenBytesALineAndNoFinalLineEnd) {
  BYTE data[17];
  for (int i = 0; i < 17; ++i) data[i] = static_cast<BYTE>(0xF0 + i);
  ASSERT_TRUE(CGeneral::WriteHexDumpToFile(L"T:\\dump.txt", data, 17));
  // Each byte becomes two upper-case hex digits and a blank, sixteen to a line, with "\r\n" only
  // between lines. 17 bytes give 48 + 2 + 3 characters.
  EXPECT_EQ(Read("dump.txt"), "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF \r\n00 ");
  ASSERT_TRUE(CGeneral::WriteHexDumpToFile(L"T:\\dump16.txt", data, 16));
  // 16 bytes fill exactly one line (16 x 3 = 48 characters), with no line end after it.
  EXPECT_EQ(Read("dump16.txt").size(), 48u);
}

TEST(GeneralPaths, AbsolutePathsAndExtensions) {
  CString folder;
  CGeneral::GetExeDir(folder);
  struct Case {
    const wchar_t* in;
    std::wstring out;
  };
  // A relative path is joined to the program folder with / turned into \. A drive path or a UNC
  // path comes back unchanged.
  for (const Case& c :
       {Case{L"Res/fw.bin", W(folder) + L"Res\\fw.bin"}, Case{L"D:\\x.bin", L"D:\\x.bin"},
        Case{L"\\\\server\\share", L"\\\\server\\share"}}) {
    CString path(c.in);
    EXPECT_TRUE(CGeneral::MakeAbsolutePath(path));
    EXPECT_EQ(W(path), c.out);
  }
  // Only the last component's extension counts, compared without regard to case. A folder named
  // a.bin gives false, and so does .ini followed by .bak.
  EXPECT_TRUE(CGeneral::IsBinFile(L"C:\\a.b\\FW.bin"));
  EXPECT_FALSE(CGeneral::IsBinFile(L"C:\\a.bin\\fw"));
  EXPECT_TRUE(CGeneral::IsIniFile(L"config.Ini"));
  EXPECT_FALSE(CGeneral::IsIniFile(L"config.ini.bak"));
}

TEST(GeneralVersion, FileVersionAndItsShortForm) {
  CString version(L"unchanged");
  CGeneral::GetFileVersion(version);
  EXPECT_EQ(W(version), L"1.0.0.0");
  char shortForm[6];
  std::memset(shortForm, 'z', sizeof shortForm);
  CGeneral::GetFileVersionShort(shortForm, 6);
  // The short form writes "1.0." into the 6-byte buffer and zeros the remaining two bytes.
  EXPECT_EQ(std::string(shortForm, 6), std::string("1.0.\0\0", 6));
  char tooSmall[3] = {'k', 'k', 'k'};
  CGeneral::GetFileVersionShort(tooSmall, 3);
  // A 3-byte buffer is too small and is left untouched.
  EXPECT_EQ(tooSmall[0], 'k');
  BOOL wow64 = FALSE;
  CGeneral::IsWow64(&wow64);
  EXPECT_TRUE(wow64);  // the default machine runs the program as a 32-bit process
  // A machine where the program runs natively.
  sim::OsFacts native = sim::CurrentOsFacts();
  native.wow64Process = false;
  sim::OverrideOsFacts(&native);
  CGeneral::IsWow64(&wow64);
  // The override is removed before the check, so later tests see the default facts.
  sim::OverrideOsFacts(nullptr);
  EXPECT_FALSE(wow64);
}

TEST(GeneralVersion, BuildDateFromTheBuildsTexts) {
  struct Case {
    const char* date;
    const char* time;
    WORD year, month, day, hour, minute, second;
  };
  // The texts take the __DATE__ and __TIME__ forms: a three-letter month, a space-padded day and
  // the year, then hh:mm:ss. Each month name maps to its number, and an unknown name gives month 0
  // while the other fields still parse.
  const Case cases[] = {
      {"Mar 21 2023", "15:45:02", 2023, 3, 21, 15, 45, 2},
      {"Jun  5 2024", "00:00:59", 2024, 6, 5, 0, 0, 59},
      {"Jan 31 2025", "23:59:00", 2025, 1, 31, 23, 59, 0},
      {"Jul  1 2025", "01:02:03", 2025, 7, 1, 1, 2, 3},
      {"Apr 10 2020", "12:00:00", 2020, 4, 10, 12, 0, 0},
      {"Aug 11 2020", "12:00:00", 2020, 8, 11, 12, 0, 0},
      {"May 12 2020", "12:00:00", 2020, 5, 12, 12, 0, 0},
      {"Feb 29 2020", "12:00:00", 2020, 2, 29, 12, 0, 0},
      {"Sep 30 2020", "12:00:00", 2020, 9, 30, 12, 0, 0},
      {"Oct 31 2020", "12:00:00", 2020, 10, 31, 12, 0, 0},
      {"Nov 30 2020", "12:00:00", 2020, 11, 30, 12, 0, 0},
      {"Dec 25 2020", "12:00:00", 2020, 12, 25, 12, 0, 0},
      {"Xyz  9 2020", "12:00:00", 2020, 0, 9, 12, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const SYSTEMTIME t = BuildDateFromTexts(c.date, c.time);
    EXPECT_EQ(t.wYear, c.year);
    EXPECT_EQ(t.wMonth, c.month);
    EXPECT_EQ(t.wDay, c.day);
    EXPECT_EQ(t.wHour, c.hour);
    EXPECT_EQ(t.wMinute, c.minute);
    EXPECT_EQ(t.wSecond, c.second);
    // Day of week and milliseconds are not derived and stay 0.
    EXPECT_EQ(t.wDayOfWeek, 0);
    EXPECT_EQ(t.wMilliseconds, 0);
  }
  SYSTEMTIME built{};
  CGeneral::GetBuildDate(&built);
  // The program's own build texts change with each build, so only loose bounds are checked.
  EXPECT_GE(built.wYear, 2024);
  EXPECT_GE(built.wMonth, 1);
}

TEST(GeneralText, IdentifyStringOrderAndNarrowWide) {
  CString out(L">");
  // The output is appended to what out already holds. Each pair of characters is swapped, and an
  // odd last character ends up after a blank: "abc" becomes "ba" then " c".
  CGeneral::SwapCharPairs(L"abc", 3, &out);
  EXPECT_EQ(W(out), L">ba c");
  CString even;
  CGeneral::SwapCharPairs(L"QUENRIX ", 8, &even);
  EXPECT_EQ(W(even), L"UQNEIR X");
  CString none(L"kept");
  // An empty source changes nothing, even with a nonzero length.
  CGeneral::SwapCharPairs(L"", 4, &none);
  EXPECT_EQ(W(none), L"kept");

  const WORD words[] = {0x4142, 0x4344};
  BYTE bytes[4] = {9, 9, 9, 9};
  // Each word gives its high byte first: 0x4142 becomes 'A', 'B'.
  CGeneral::WordsToBytes(words, 2, bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), "ABCD");
  CGeneral::WordsToBytes(nullptr, 2, bytes);  // nothing happens

  WORD units[] = {0, 'a', 0, 0};
  CGeneral::FillNulWithBlanks(units, 8, 6);  // min 6 bytes: the first 2 units
  EXPECT_EQ(units[0], 0x20);
  EXPECT_EQ(units[1], 'a');
  EXPECT_EQ(units[2], 0);

  // Narrow texts use code page 1252, where é is the single byte 0xE9.
  EXPECT_EQ(CGeneral::CStringToString(L"caf\u00e9"), "caf\xe9");  // code page 1252
  EXPECT_EQ(W(CGeneral::StringToCString("caf\xe9")), L"caf\u00e9");
  wchar_t wide[4];
  // The sized form returns the count written, terminator included: "abc" needs 4, while "abcd"
  // needs 5 and is refused with 0.
  EXPECT_EQ(CGeneral::AnsiToWide("abc", wide, 4), 4);
  EXPECT_EQ(std::wstring(wide), L"abc");
  EXPECT_EQ(CGeneral::AnsiToWide("abcd", wide, 4), 0);  // does not fit: refused
  // The form without a size: the caller's buffer holds the text and its terminator.
  wchar_t exact[5] = {L'x', L'x', L'x', L'x', L'x'};
  // The unsized form also counts the terminator: 5 for "café" and 1 for an empty text, with 0 for
  // a null pointer.
  EXPECT_EQ(CGeneral::AnsiToWide("caf\xe9", exact), 5);
  EXPECT_EQ(std::wstring(exact), L"caf\u00e9");
  EXPECT_EQ(CGeneral::AnsiToWide("", exact), 1);
  EXPECT_EQ(exact[0], L'\0');
  EXPECT_EQ(CGeneral::AnsiToWide(nullptr, exact), 0);
  char one = 0;
  const wchar_t euro = L'\u20ac';
  CGeneral::WideCharToAnsiChar(&euro, &one);
  // In code page 1252 the euro sign is byte 0x80.
  EXPECT_EQ(static_cast<unsigned char>(one), 0x80);
}

TEST(GeneralDigits, ConversionTables) {
  EXPECT_TRUE(CGeneral::IsHexChar(L'f'));
  EXPECT_TRUE(CGeneral::IsHexChar(L'A'));
  EXPECT_FALSE(CGeneral::IsHexChar(L'g'));
  // Hex letters are read in either case, and a non-hex character gives 0.
  EXPECT_EQ(CGeneral::HexCharToValue(L'b'), 11);
  EXPECT_EQ(CGeneral::HexCharToValue(L'F'), 15);
  EXPECT_EQ(CGeneral::HexCharToValue(L'x'), 0);
  EXPECT_EQ(CGeneral::ValueToHexChar(10), 'A');
  EXPECT_EQ(CGeneral::ValueToHexChar(9), '9');
  // 16 has no single hex digit and gives '0'.
  EXPECT_EQ(CGeneral::ValueToHexChar(16), '0');
  EXPECT_EQ(CGeneral::ValueToHexWideChar(15), L'F');
  // Only the first four hex digits are read: "1fAb9" gives 0x1FAB.
  EXPECT_EQ(CGeneral::HexTextToWord(L"1fAb9"), 0x1FAB);
  EXPECT_EQ(CGeneral::HexTextToWord(L"C"), 0xC);
  EXPECT_EQ(CGeneral::HexPairToByte(L'a', L'5'), 0xA5);
  EXPECT_EQ(CGeneral::DecimalCharToValue(L'7'), 7);
  EXPECT_EQ(CGeneral::DecimalCharToValue(L'9'), 9);
  EXPECT_TRUE(CGeneral::IsDigitChar(L'0'));
  EXPECT_TRUE(CGeneral::IsDigitChar(L'9'));
  EXPECT_FALSE(CGeneral::IsDigitChar(L'/'));
  // A non-digit gives 0. DigitToChar(10) gives '0', like ValueToHexChar(16).
  EXPECT_EQ(CGeneral::DecimalCharToValue(L'a'), 0);
  EXPECT_EQ(CGeneral::DigitToChar(3), '3');
  EXPECT_EQ(CGeneral::DigitToChar(10), '0');
  EXPECT_EQ(CGeneral::DigitToWideChar(9), L'9');
}

TEST(GeneralBits, LogarithmBitsAndByteOrder) {
  struct LogCase {
    UINT value;
    int log;
  };
  // Log2 is the floor of the base-2 logarithm (6 gives 2), and 0 gives 0.
  for (const LogCase& c : {LogCase{0, 0}, LogCase{1, 0}, LogCase{2, 1}, LogCase{3, 1},
                           LogCase{6, 2}, LogCase{4096, 12}, LogCase{0xFFFFFFFF, 31}}) {
    EXPECT_EQ(CGeneral::Log2(c.value), c.log) << c.value;
  }
  // 0xB5 is 1011 0101, which has five bits set.
  EXPECT_EQ(CGeneral::CountSetBits(0xB5), 5);
  EXPECT_EQ(CGeneral::LowestSetBit(0x28), 3);
  // 0x28 is 0010 1000, so its lowest set bit is 3. With no bit set the result is 8, one past the
  // byte's highest bit.
  EXPECT_EQ(CGeneral::LowestSetBit(0), 8);
  EXPECT_EQ(CGeneral::ReverseBits(0x01), 0x80);
  // The bits of one byte are reversed: 0x35 (0011 0101) becomes 0xAC (1010 1100).
  EXPECT_EQ(CGeneral::ReverseBits(0x35), 0xAC);
  EXPECT_EQ(CGeneral::ByteSwap32(0x12345678), 0x78563412u);
  EXPECT_EQ(CGeneral::ByteSwap16(0x1234), 0x3412);
  BYTE data[7] = {1, 2, 3, 4, 5, 6, 7};
  // Only whole 4-byte groups are reversed. Of 7 bytes, the first four become 4 3 2 1 and the last
  // three are unchanged.
  CGeneral::SwapBytes32(data, 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 7), std::string("\4\3\2\1\5\6\7", 7));
  // Over 5 bytes, the two whole pairs are swapped and the fifth byte stays.
  CGeneral::SwapBytes16(data, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 7), std::string("\3\4\1\2\5\6\7", 7));
}

TEST(GeneralRandom, NumbersStayBetweenOneAndMax) {
  // A fixed seed makes the run repeatable.
  std::srand(7);
  // Results must lie in 1 to max inclusive, also for max 1, where only 1 is possible, and for the
  // largest UINT.
  for (UINT max : {1u, 2u, 100u, 0xFFFFFFFFu}) {
    for (int i = 0; i < 200; ++i) {
      const UINT value = CGeneral::GetRandomNumber(max);
      ASSERT_GE(value, 1u);
      ASSERT_LE(value, max);
    }
  }
}

}  // namespace
