// The program's DebugPrint and its UTF-16LE log file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "DebugPrint.h"
#include "Logger.h"
#include "clock_test_support.h"
#include "discovery_machine.h"
#include "ini_test_support.h"
#include "platform/path_map.h"
#include "platform/text.h"

namespace {

// The UTF-16LE bytes of a text of characters below U+10000.
template <class Char>
std::string Utf16Le(std::basic_string_view<Char> text) {
  std::string bytes;
  for (Char c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>((c >> 8) & 0xFF));
  }
  return bytes;
}
std::string Utf16Le(std::u16string_view text) { return Utf16Le<char16_t>(text); }
std::string Utf16Le(std::wstring_view text) { return Utf16Le<wchar_t>(text); }

const std::string kByteOrderMark("\xFF\xFE");
// The name every log started on the pinned clock gets.
constexpr wchar_t kLogName[] = L"Flashwright_20230321154502.debug";

// The one log file StartDebugLog opened in C:\ (its name carries the time).
std::wstring OnlyLogFile() {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(L"C:\\Flashwright_*.debug", &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  std::wstring name = found.cFileName;
  const bool more = FindNextFileW(search, &found) != FALSE;
  FindClose(search);
  return more ? L"<several>" : name;
}

// The log is named by the local time it starts at, on a clock pinned to
// 2023-03-21 14:45:02 UTC in a time zone an hour east of UTC.
class DebugPrintLog : public clock_test::ClockTest {
 protected:
  void SetUp() override {
    clock_test::ClockTest::SetUp();
    platform::clock::SetScale(clock_test::kFrozen);
    platform::clock::SetTimeZoneBias(-60);
    const SYSTEMTIME utc{2023, 3, 2, 21, 14, 45, 2, 0};
    FILETIME fileTime{};
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &fileTime));
    platform::clock::SetNowUtc(static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32 |
                               fileTime.dwLowDateTime);
  }
};

TEST_F(DebugPrintLog, LogFileNameBomAndLineEnds) {
  discovery_test::ClearLog();
  DebugPrint(L"%s -> before %d\n", L"Test::Before", 1);  // before the log: debugger only
  StartDebugLog(L"C:\\settings\\Flashwright.ini");       // folder C:\settings does not exist

  StartDebugLog(L"C:\\Flashwright.ini");
  const std::wstring name = OnlyLogFile();
  EXPECT_EQ(name, kLogName) << std::string(name.begin(), name.end());

  DebugPrint(L"abc\n");
  DebugPrint(L"100%% %s", L"done");
  DebugPrint(L"def\n");
  DebugPrint(L"a\nb\n");
  StopDebugLog();
  DebugPrint(L"after close\n");

  const std::wstring path = L"C:\\" + name;
  EXPECT_EQ(ini_test::ReadBytes(path.c_str()),
            std::string("\xFF\xFE") + Utf16Le(u"abc\r\n100% donedef\r\na\nb\r\n"));

  int debuggerLines = 0;
  for (const std::string& line : discovery_test::LogLines()) {
    debuggerLines +=
        line == "Test::Before -> before 1\n" || line == "100% done" || line == "after close\n";
  }
  EXPECT_EQ(debuggerLines, 3);
  (void)DeleteFileW(path.c_str());
}

// The log's folder is the path given, backslashes at both ends removed, cut
// behind its last backslash; no backslash left is the current directory.
TEST_F(DebugPrintLog, TheLogFolderIsThePathCutBehindItsLastBackslash) {
  (void)CreateDirectoryW(L"C:\\dir", nullptr);
  (void)CreateDirectoryW(L"C:\\dir\\sub", nullptr);
  // The current directory on this run's own machine: the process's folder
  // is shared with any other run of the build.
  wchar_t current[MAX_PATH] = {};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\dir\\"));
  const std::wstring here = L"C:\\dir\\";
  const struct {
    const wchar_t* path;
    std::wstring folder;
  } cases[] = {
      {L"C:\\dir\\sub\\file.ini", L"C:\\dir\\sub\\"},
      {L"C:\\logs\\", L"C:\\"},  // the trailing backslash goes before the cut
      {L"file.ini", here},
  };
  for (const auto& c : cases) {
    StartDebugLog(c.path);
    DebugPrint(L"%s\n", c.path);
    StopDebugLog();
    const std::wstring log = c.folder + kLogName;
    EXPECT_EQ(ini_test::ReadBytes(log.c_str()),
              kByteOrderMark + Utf16Le(std::wstring(c.path) + L"\r\n"))
        << std::string(log.begin(), log.end());
    (void)DeleteFileW(log.c_str());
  }
  EXPECT_TRUE(SetCurrentDirectoryW(current));
}

TEST_F(DebugPrintLog, AReadOnlyFileOfTheLogsNameIsMadeWritableAndEmptied) {
  const wchar_t* path = L"C:\\readonly.debug";
  ASSERT_TRUE(ini_test::WriteBytes(path, "an earlier log"));
  ASSERT_TRUE(SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY));
  Logger::Open(path);
  Logger::Close();
  EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(ini_test::ReadBytes(path), kByteOrderMark);
  (void)DeleteFileW(path);
}

// A text past the print's budget is cut to 4094 characters that end with a
// mark of the cut and the whole text's line end, in the debugger output and
// in the file alike: the next print starts a line of its own.
TEST_F(DebugPrintLog, ATextPastTheBudgetIsCutWithItsLineEnd) {
  const struct {
    const char* row;
    std::wstring end;    // the whole text's line end
    std::wstring mark;   // what the cut text ends with
    std::wstring saved;  // ... as the file stores it
  } cases[] = {
      {"line feed", L"\n", L" [cut from 5001 characters]\n", L" [cut from 5001 characters]\r\n"},
      {"CR LF", L"\r\n", L" [cut from 5002 characters]\r\n", L" [cut from 5002 characters]\r\r\n"},
      {"none", L"", L" [cut from 5000 characters]", L" [cut from 5000 characters]"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    StartDebugLog(L"C:\\Flashwright.ini");
    discovery_test::ClearLog();
    DebugPrint(L"%s%s", std::wstring(5000, L'x').c_str(), each.end.c_str());
    DebugPrint(L"next\n");
    StopDebugLog();
    const std::wstring kept = std::wstring(4094 - each.mark.size(), L'x');
    const std::wstring log = std::wstring(L"C:\\") + kLogName;
    std::wstring stored = kept;
    stored += each.saved;
    stored += L"next\r\n";
    EXPECT_EQ(ini_test::ReadBytes(log.c_str()), kByteOrderMark + Utf16Le(stored));
    const std::vector<std::string> lines = discovery_test::LogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], platform::ToUtf8(kept + each.mark));
    EXPECT_EQ(lines[1], "next\n");
    (void)DeleteFileW(log.c_str());
  }
}

// A text of exactly 4094 characters fits the budget and is not cut; one
// character more is cut.
TEST_F(DebugPrintLog, ATextOfTheWholeBudgetIsNotCutOneMoreIs) {
  discovery_test::ClearLog();
  DebugPrint(L"%s\n", std::wstring(4093, L'y').c_str());
  DebugPrint(L"%s\n", std::wstring(4094, L'z').c_str());
  const std::string mark = " [cut from 4095 characters]\n";
  EXPECT_EQ(discovery_test::LogLines(),
            (std::vector<std::string>{std::string(4093, 'y') + "\n",
                                      std::string(4094 - mark.size(), 'z') + mark}));
}

// The mass-production log replaces the open one, in the program's folder.
TEST_F(DebugPrintLog, TheMassProductionLogGoesToTheProgramsFolder) {
  const std::wstring savedProgram = platform::ModuleFileName();
  (void)CreateDirectoryW(L"C:\\tool", nullptr);
  platform::SetModuleFileName(L"C:\\tool\\Flashwright.exe");
  StartDebugLog(L"C:\\Flashwright.ini");
  DebugPrint(L"first\n");
  StartMpDebugLog();
  DebugPrint(L"second\n");
  StopDebugLog();
  platform::SetModuleFileName(savedProgram);
  const std::wstring massProduction = L"C:\\tool\\Duxmass_20230321154502.debug";
  const std::wstring log = std::wstring(L"C:\\") + kLogName;
  EXPECT_EQ(ini_test::ReadBytes(log.c_str()), kByteOrderMark + Utf16Le(L"first\r\n"));
  EXPECT_EQ(ini_test::ReadBytes(massProduction.c_str()), kByteOrderMark + Utf16Le(L"second\r\n"));
  (void)DeleteFileW(log.c_str());
  (void)DeleteFileW(massProduction.c_str());
}

// Two logs started at once (the same second at most) keep each its own lines.
TEST(DebugPrint, ALogStartedInTheSameSecondDoesNotEmptyTheOneBefore) {
  (void)CreateDirectoryW(L"C:\\logs-a", nullptr);
  StartDebugLog(L"C:\\logs-a\\Flashwright.ini");
  DebugPrint(L"first\n");
  StartDebugLog(L"C:\\logs-a\\Flashwright.ini");
  DebugPrint(L"second\n");
  StopDebugLog();
  std::vector<std::string> contents;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(L"C:\\logs-a\\Flashwright_*.debug", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    const std::wstring path = std::wstring(L"C:\\logs-a\\") + found.cFileName;
    contents.push_back(ini_test::ReadBytes(path.c_str()));
    (void)DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{std::string("\xFF\xFE") + Utf16Le(u"first\r\n"),
                                                std::string("\xFF\xFE") + Utf16Le(u"second\r\n")}));
}

TEST(DebugPrint, AllocateStrBufferLimits) {
  EXPECT_EQ(AllocateStrBuffer(CString()), nullptr);
  const CString fits(L'x', 4094);
  wchar_t* buffer = AllocateStrBuffer(fits);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::wstring(buffer), std::wstring(4094, L'x'));
  free(buffer);
  discovery_test::ClearLog();
  EXPECT_EQ(AllocateStrBuffer(CString(L'x', 4095)), nullptr);
  EXPECT_EQ(
      discovery_test::CountLines("AllocateStrBuffer -> print string to buffer fail, ret: -1\n"), 1);
}

}  // namespace
