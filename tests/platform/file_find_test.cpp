/*
 * Checks FindFirstFileW, FindNextFileW and FindClose on the T: drive against Windows rules. It
 * covers listing order, the '.' and '..' entries, wildcard matching, relative patterns, entry
 * attributes and sizes, error codes and the narrow-character variants. The fixture builds dir with
 * seven five-byte files and the folder Sub. List gathers every name of one search, so each test
 * compares a single vector.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "file_test_drive.h"

namespace {

using flashwright_test::TestDrive;

class FindFileTest : public TestDrive {
 protected:
  // Names mix case and extra dots so ordering and wildcard rules can be told apart.
  void SetUp() override {
    TestDrive::SetUp();
    for (const char* name : {"b.txt", "A.txt", "config.ini", "Config_old.INI", "config.ini.bak",
                             "readme", "c.d.txt"}) {
      MakeFile(std::string("dir/") + name, "12345");
    }
    MakeDir("dir/Sub");
  }

  // Every name the search returns, or the error of the first call.
  [[nodiscard]] static std::vector<std::wstring> List(const wchar_t* pattern, DWORD* error) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data{};
    // Sentinel so a failure that leaves last error unset is noticed.
    SetLastError(0xDEADBEEF);
    HANDLE search = FindFirstFileW(pattern, &data);
    // On failure the vector stays empty and error carries FindFirstFileW's code.
    if (search == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return names;
    }
    // The entry filled by FindFirstFileW is recorded before the first FindNextFileW call
    // overwrites data.
    do {
      names.emplace_back(data.cFileName);
    } while (FindNextFileW(search, &data));
    *error = GetLastError();  // ERROR_NO_MORE_FILES at the end
    // An EXPECT inside this static helper still records a failure in the running test.
    EXPECT_TRUE(FindClose(search));
    return names;
  }
};

// '.' and '..' come first, then names compared ignoring case: "A.txt" sorts before "b.txt", and
// "config.ini.bak" before "Config_old.INI" because '.' sorts below '_'.
TEST_F(FindFileTest, ListsDotsFirstThenNamesInCaseInsensitiveOrder) {
  DWORD error = 0;
  const std::vector<std::wstring> expected = {
      L".",       L"..",         L"A.txt",          L"b.txt",
      L"c.d.txt", L"config.ini", L"config.ini.bak", L"Config_old.INI",
      L"readme",  L"Sub"};
  EXPECT_EQ(List(L"T:\\dir\\*", &error), expected);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_NO_MORE_FILES));
  // A lowercase drive letter, forward slashes and "*.*" give the same list as "*".
  EXPECT_EQ(List(L"t:/DIR/*.*", &error), expected);
}

// The root of T: lists only dir, without dot entries.
TEST_F(FindFileTest, DriveRootHasNoDotEntries) {
  DWORD error = 0;
  EXPECT_EQ(List(L"T:\\*", &error), std::vector<std::wstring>{L"dir"});
}

struct PatternCase {
  const wchar_t* pattern;
  std::vector<std::wstring> expected;
};

// "*." matches names with no extension plus the dot entries. "?.txt" matches one-letter names.
// "*d*" finds a 'd' anywhere, including in the extension-free "readme". A name without wildcards
// matches only its own name, ignoring case, as "sub" finds "Sub".
TEST_F(FindFileTest, WildcardsFollowTheWindowsRules) {
  const PatternCase cases[] = {
      {L"*.txt", {L"A.txt", L"b.txt", L"c.d.txt"}},
      {L"config*.ini", {L"config.ini", L"Config_old.INI"}},
      {L"*.", {L".", L"..", L"readme", L"Sub"}},
      {L"?.txt", {L"A.txt", L"b.txt"}},
      {L"b?.txt", {L"b.txt"}},  // '?' may match nothing before a dot
      {L"c.?.txt", {L"c.d.txt"}},
      {L"CONFIG.INI", {L"config.ini"}},
      {L"*.bak", {L"config.ini.bak"}},
      {L"R*", {L"readme"}},
      {L"*d*", {L"c.d.txt", L"Config_old.INI", L"readme"}},
      {L"sub", {L"Sub"}},
  };
  for (const PatternCase& c : cases) {
    DWORD error = 0;
    const std::wstring pattern = std::wstring(L"T:\\dir\\") + c.pattern;
    EXPECT_EQ(List(pattern.c_str(), &error), c.expected) << testing::PrintToString(pattern);
  }
}

// A pattern without a drive is resolved against the directory set by SetCurrentDirectoryW, and
// ".." climbs from T:\dir to the root.
TEST_F(FindFileTest, RelativePatternsUseTheCurrentDirectory) {
  ASSERT_TRUE(SetCurrentDirectoryW(L"T:\\dir"));
  DWORD error = 0;
  EXPECT_EQ(List(L"*.bak", &error), std::vector<std::wstring>{L"config.ini.bak"});
  EXPECT_EQ(List(L"..\\d*", &error), std::vector<std::wstring>{L"dir"});
}

// A pattern without wildcards returns that one entry with its stored case, so "a.TXT" finds
// "A.txt". A plain file reports only FILE_ATTRIBUTE_ARCHIVE and its 5-byte size split into low and
// high parts.
TEST_F(FindFileTest, EntriesCarryAttributesAndSizes) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(L"T:\\dir\\SUB", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(FindClose(search));
  search = FindFirstFileW(L"T:\\dir\\a.TXT", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(data.cFileName), L"A.txt");
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_TRUE(FindClose(search));
}

struct FindErrorCase {
  const wchar_t* pattern;
  DWORD error;
};

// A missing last part gives ERROR_FILE_NOT_FOUND, as does a trailing backslash with nothing after
// it. A missing folder, a file used as a folder, or an empty pattern gives ERROR_PATH_NOT_FOUND.
TEST_F(FindFileTest, FailuresNameWhatIsMissing) {
  const FindErrorCase cases[] = {
      {L"T:\\dir\\nothing*", ERROR_FILE_NOT_FOUND},
      {L"T:\\dir\\", ERROR_FILE_NOT_FOUND},
      {L"T:\\missing\\*", ERROR_PATH_NOT_FOUND},
      {L"T:\\dir\\readme\\*", ERROR_PATH_NOT_FOUND},
      {L"", ERROR_PATH_NOT_FOUND},
  };
  for (const FindErrorCase& c : cases) {
    WIN32_FIND_DATAW data{};
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(FindFirstFileW(c.pattern, &data), INVALID_HANDLE_VALUE)
        << testing::PrintToString(std::wstring(c.pattern));
    EXPECT_EQ(GetLastError(), c.error) << testing::PrintToString(std::wstring(c.pattern));
  }
}

// After FindClose the search handle is dead: a second FindClose and a later FindNextFileW both
// fail with ERROR_INVALID_HANDLE.
TEST_F(FindFileTest, HandlesEndAndClose) {
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(L"T:\\dir\\readme", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FindClose(search));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The A variants take and return narrow names and share FindClose with the wide ones.
TEST_F(FindFileTest, NarrowSearchGivesAnsiNames) {
  WIN32_FIND_DATAA data{};
  HANDLE search = FindFirstFileA("T:\\dir\\*.bak", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "config.ini.bak");
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(search));
}

}  // namespace
