// The program's sink for the shared sources' log: their lines are the
// program's debug print, so they reach the debug log file as well as the
// debugger.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "DebugPrint.h"
#include "discovery/DiskOperation.h"
#include "discovery_machine.h"
#include "ini_test_support.h"

namespace {

constexpr const wchar_t* kLogFolder = L"C:\\device_log";

// The one log file in kLogFolder, "" when there is none, "<several>" when
// there are more.
std::wstring OnlyLogFile() {
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(L"C:\\device_log\\Flashwright_*.debug", &found);
  if (search == INVALID_HANDLE_VALUE) return L"";
  std::wstring name = found.cFileName;
  const bool more = FindNextFileW(search, &found) != FALSE;
  FindClose(search);
  return more ? L"<several>" : name;
}

std::string Utf16Le(const std::string& ascii) {
  std::string bytes;
  for (char c : ascii) {
    bytes.push_back(c);
    bytes.push_back('\0');
  }
  return bytes;
}

TEST(ProgramDeviceLog, SharedSourcesLogThroughDebugPrint) {
  ASSERT_TRUE(CreateDirectoryW(kLogFolder, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  StartDebugLog(L"C:\\device_log\\Flashwright.ini");
  const std::wstring name = OnlyLogFile();
  ASSERT_FALSE(name.empty());
  ASSERT_NE(name, L"<several>");
  discovery_test::ClearLog();

  EXPECT_EQ(DiskOperation::OpenDiskByNum(99), INVALID_HANDLE_VALUE);
  StopDebugLog();

  const std::string pathLine =
      "DiskOperation::OpenDiskByNum -> disk path: \\\\.\\PhysicalDrive99\n";
  const std::string failureLine =
      "DiskOperation::OpenDiskByNum -> Open Card Fail, Getlasterror: 2!\n";
  EXPECT_EQ(discovery_test::CountLines(pathLine), 1);
  EXPECT_EQ(discovery_test::CountLines(failureLine), 1);
  const std::wstring path = std::wstring(kLogFolder) + L"\\" + name;
  EXPECT_EQ(
      ini_test::ReadBytes(path.c_str()),
      "\xFF\xFE" + Utf16Le("DiskOperation::OpenDiskByNum -> disk path: \\\\.\\PhysicalDrive99\r\n"
                           "DiskOperation::OpenDiskByNum -> Open Card Fail, Getlasterror: 2!\r\n"));
  (void)DeleteFileW(path.c_str());
  (void)RemoveDirectoryW(kLogFolder);
}

}  // namespace
