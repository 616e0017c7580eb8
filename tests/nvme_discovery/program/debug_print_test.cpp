// The program's DebugPrint and its UTF-16LE log file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clock_test_support.h"
#include "define.h"
#include "discovery_machine.h"
#include "ini_test_support.h"

namespace {

std::string Utf16Le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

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
  EXPECT_EQ(name, L"Flashwright_20230321154502.debug") << std::string(name.begin(), name.end());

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
