// The process's paths (full path names, current directory, program file,
// temporary folder), the drives, and the shell's path helpers.
#include <gtest/gtest.h>
#include <shlwapi.h>
#include <windows.h>

#include <cstring>

#include "file_test_drive.h"

namespace {

using flashwright_test::TestDrive;

using ProcessPathTest = TestDrive;

struct FullPathCase {
  const wchar_t* name;
  const wchar_t* full;
  const wchar_t* filePart;  // nullptr: none
};

// With the current directory at T:\data, each name is resolved by its text alone. Relative names
// join the current directory, and .. stops at the root. Forward slashes become backslashes, and a
// trailing separator is kept but leaves no file part.
TEST_F(ProcessPathTest, GetFullPathNameResolvesByTheText) {
  MakeDir("data");
  ASSERT_TRUE(SetCurrentDirectoryW(L"T:\\data"));
  const FullPathCase cases[] = {
      {L"x.txt", L"T:\\data\\x.txt", L"x.txt"},
      {L"..\\y", L"T:\\y", L"y"},
      {L"T:\\a\\..\\..\\b", L"T:\\b", L"b"},
      {L"T:\\a/b\\", L"T:\\a\\b\\", nullptr},
      {L"\\top.ini", L"T:\\top.ini", L"top.ini"},
      {L"*.txt", L"T:\\data\\*.txt", L"*.txt"},                // patterns are only reshaped
      {L"Never\\There", L"T:\\data\\Never\\There", L"There"},  // nothing is looked up
  };
  for (const FullPathCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
    wchar_t buffer[MAX_PATH] = {};
    // filePart starts as a non-null dummy, so a later nullptr check proves the call wrote it.
    LPWSTR filePart = reinterpret_cast<LPWSTR>(1);
    SetLastError(0xDEADBEEF);
    const DWORD length = GetFullPathNameW(c.name, MAX_PATH, buffer, &filePart);
    EXPECT_EQ(std::wstring(buffer), c.full);
    EXPECT_EQ(length, std::wcslen(c.full));
    // A call that succeeds must leave the last error as it found it.
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
    if (c.filePart == nullptr) {
      EXPECT_EQ(filePart, nullptr);
    } else {
      ASSERT_NE(filePart, nullptr);
      EXPECT_STREQ(filePart, c.filePart);
    }
  }
}

TEST_F(ProcessPathTest, PathQueriesReportTheNeededSizeWhenTheBufferIsSmall) {
  // T:\ is 3 characters: 4 with the terminator.
  wchar_t small[3] = {L'?', L'?', L'?'};
  SetLastError(0xDEADBEEF);
  // The buffer is too small, so the call returns the size with the terminator and writes nothing,
  // as the untouched '?' shows.
  EXPECT_EQ(GetCurrentDirectoryW(3, small), 4u);
  EXPECT_EQ(small[0], L'?');
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), 4u);
  wchar_t exact[4] = {};
  // With room for the terminator, the call returns the length without it.
  EXPECT_EQ(GetCurrentDirectoryW(4, exact), 3u);
  EXPECT_STREQ(exact, L"T:\\");
  char narrow[4] = {};
  // The narrow form counts in the same way.
  EXPECT_EQ(GetCurrentDirectoryA(4, narrow), 3u);
  EXPECT_STREQ(narrow, "T:\\");
  // T:\abc is 6 characters, so a 6-slot buffer gets back 7, the size with the terminator. This
  // shortfall is not an error, and the sentinel stays.
  EXPECT_EQ(GetFullPathNameW(L"T:\\abc", 6, small, nullptr), 7u);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  // An empty name fails outright with 0 and sets ERROR_INVALID_NAME.
  EXPECT_EQ(GetFullPathNameW(L"", MAX_PATH, small, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

// Each refusal has its own error: a missing last name gives file-not-found, a missing parent
// folder gives path-not-found, and a file where a folder should be gives ERROR_DIRECTORY.
TEST_F(ProcessPathTest, SetCurrentDirectoryChecksTheFolder) {
  MakeDir("Folder/Inner");
  MakeFile("file.txt");
  const struct {
    const wchar_t* name;
    DWORD error;
  } cases[] = {
      {L"T:\\missing", ERROR_FILE_NOT_FOUND},
      {L"T:\\missing\\deeper", ERROR_PATH_NOT_FOUND},
      {L"T:\\file.txt", ERROR_DIRECTORY},
  };
  for (const auto& c : cases) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(SetCurrentDirectoryW(c.name));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // This resolves against T:\, the current directory the fixture leaves, since each call above
  // failed. The name is typed in a different case from the Folder/Inner on disk and still
  // succeeds.
  ASSERT_TRUE(SetCurrentDirectoryW(L"folder\\INNER\\"));
  wchar_t buffer[MAX_PATH] = {};
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
  EXPECT_STREQ(buffer, L"T:\\folder\\INNER");  // the caller's spelling, no final backslash
  // The .. goes up one level from the stored text, keeping the caller's spelling of folder.
  ASSERT_TRUE(SetCurrentDirectoryW(L".."));
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
  EXPECT_STREQ(buffer, L"T:\\folder");
}

TEST_F(ProcessPathTest, ModuleFileNameTruncatesAsWindowsDoes) {
  platform::SetModuleFileName(L"T:\\Program Files\\Flashwright\\Flashwright.exe");
  const std::wstring full = L"T:\\Program Files\\Flashwright\\Flashwright.exe";
  wchar_t buffer[MAX_PATH] = {};
  SetLastError(0xDEADBEEF);
  // On success the count leaves out the terminator: 45 for this path.
  EXPECT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), full.size());
  EXPECT_EQ(buffer, full);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);

  wchar_t shortBuffer[8];
  std::fill(std::begin(shortBuffer), std::end(shortBuffer), L'#');
  SetLastError(0xDEADBEEF);
  // A buffer of 8 gets 7 characters and a terminator. The call returns the buffer size, 8, and
  // sets ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileNameW(nullptr, shortBuffer, 8), 8u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_STREQ(shortBuffer, L"T:\\Prog");

  // Exactly the length without room for the terminator is also a cut.
  std::vector<wchar_t> exact(full.size());
  SetLastError(0xDEADBEEF);
  // A buffer exactly the path's length returns that length, which is also the buffer size, with
  // the same error.
  EXPECT_EQ(GetModuleFileNameW(nullptr, exact.data(), static_cast<DWORD>(exact.size())),
            full.size());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char narrow[MAX_PATH] = {};
  // The narrow form gives the same text and count.
  EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, MAX_PATH), full.size());
  EXPECT_STREQ(narrow, "T:\\Program Files\\Flashwright\\Flashwright.exe");
  SetLastError(0xDEADBEEF);
  // A module handle the platform does not know, here 0x1234, fails with 0 and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST_F(ProcessPathTest, TempPathEndsInABackslash) {
  platform::SetTempPath(L"T:\\Temp");
  wchar_t buffer[MAX_PATH] = {};
  // T:\Temp is 7 characters, and the added backslash makes 8.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 8u);
  EXPECT_STREQ(buffer, L"T:\\Temp\\");
  // With only 4 slots, the call returns 9, the size the 8 characters need with their terminator.
  EXPECT_EQ(GetTempPathW(4, buffer), 9u);
}

TEST_F(ProcessPathTest, DrivesAreTheMappedLetters) {
  // Bit n of GetLogicalDrives stands for the letter 'A' + n, so T is bit 19.
  EXPECT_NE(GetLogicalDrives() & (1u << ('T' - 'A')), 0u);
  platform::RemoveDriveMapping(L'Q');
  EXPECT_EQ(GetLogicalDrives() & (1u << ('Q' - 'A')), 0u);
  // An unmapped letter gives DRIVE_NO_ROOT_DIR, and so does a path with a folder beyond the root.
  // A null root asks about the current drive.
  const struct {
    const wchar_t* root;
    UINT type;
  } cases[] = {
      {L"T:\\", DRIVE_FIXED},       {L"t:", DRIVE_FIXED},
      {L"Q:\\", DRIVE_NO_ROOT_DIR}, {L"T:\\folder\\", DRIVE_NO_ROOT_DIR},
      {nullptr, DRIVE_FIXED},  // the current directory's drive
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetDriveTypeW(c.root), c.type)
        << (c.root ? testing::PrintToString(std::wstring(c.root)) : "null");
  }
}

// These shell helpers work on the text alone, so they run without the test drive.
TEST(ShellPaths, RemoveFileSpecCutsTheLastName) {
  const struct {
    const wchar_t* before;
    const wchar_t* after;
    BOOL result;
  } cases[] = {
      {L"C:\\dir\\file.txt", L"C:\\dir", TRUE},
      {L"C:\\file.txt", L"C:\\", TRUE},
      {L"C:\\", L"C:\\", FALSE},
      {L"C:\\dir\\", L"C:\\dir", TRUE},
      {L"file.txt", L"", TRUE},
      {L"\\\\server\\share\\file", L"\\\\server\\share", TRUE},
  };
  for (const auto& c : cases) {
    wchar_t buffer[MAX_PATH];
    std::wcscpy(buffer, c.before);
    // The result is FALSE only when nothing is cut, as for C:\. A trailing backslash alone counts
    // as a cut.
    EXPECT_EQ(PathRemoveFileSpecW(buffer), c.result)
        << testing::PrintToString(std::wstring(c.before));
    EXPECT_STREQ(buffer, c.after);
  }
}

// PathAppend puts one backslash at the join and resolves .. in the result, and .. at the root
// stays at the root. A second part that is absolute replaces the base.
TEST(ShellPaths, AppendJoinsWithOneBackslash) {
  const struct {
    const wchar_t* base;
    const wchar_t* more;
    const wchar_t* after;
  } cases[] = {
      {L"C:\\dir", L"file.txt", L"C:\\dir\\file.txt"},
      {L"C:\\dir\\", L"file.txt", L"C:\\dir\\file.txt"},
      {L"C:\\dir", L"\\file.txt", L"C:\\dir\\file.txt"},
      {L"C:\\dir\\sub", L"..\\x", L"C:\\dir\\x"},
      {L"C:\\dir", L"D:\\other", L"D:\\other"},
      {L"C:\\", L"..\\x", L"C:\\x"},
  };
  for (const auto& c : cases) {
    wchar_t buffer[MAX_PATH];
    std::wcscpy(buffer, c.base);
    EXPECT_TRUE(PathAppendW(buffer, c.more));
    EXPECT_STREQ(buffer, c.after);
  }
  wchar_t full[MAX_PATH];
  std::wstring longName(MAX_PATH - 3, L'x');  // 260 characters with "C:\\"
  std::wcscpy(full, L"C:\\");
  // The joined text would not fit in MAX_PATH with its terminator, so the call fails and leaves
  // the buffer as it was.
  EXPECT_FALSE(PathAppendW(full, longName.c_str()));
  EXPECT_STREQ(full, L"C:\\");
}

TEST(ShellPaths, FindFileNameAndExists) {
  wchar_t path[] = L"C:\\dir\\file.txt";
  // The file name starts after the last backslash, 7 characters into C:\dir\.
  EXPECT_EQ(PathFindFileNameW(path), path + 7);
  // A trailing backslash is not taken as the separator, so the name returned is dir\.
  EXPECT_STREQ(PathFindFileNameW(L"C:\\dir\\"), L"dir\\");
  EXPECT_STREQ(PathFindFileNameW(L"name"), L"name");
  // After a drive colon with no backslash, the rest is the name.
  EXPECT_STREQ(PathFindFileNameW(L"C:name"), L"name");
}

TEST_F(ProcessPathTest, PathFileExistsSeesFilesAndFolders) {
  MakeFile("Here.txt");
  // The existence check folds case on the test drive and sees the root folder as well as files.
  EXPECT_TRUE(PathFileExistsW(L"T:\\here.TXT"));
  EXPECT_TRUE(PathFileExistsW(L"T:\\"));
  EXPECT_FALSE(PathFileExistsW(L"T:\\there.txt"));
  EXPECT_FALSE(PathFileExistsW(nullptr));
}

}  // namespace
