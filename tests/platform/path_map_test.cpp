/*
 * Tests the two-way mapping between Windows paths and host paths against a TestDrive folder mapped
 * as T:. ToHostPath turns drive letters, either kind of separator, dots, the current directory and
 * names in any case into host names with their on-disk spelling. When it refuses a path, it
 * reports a Windows error code through its out-parameter. ToWindowsPath goes back through
 * whichever mapped folder holds the host path most closely. SetUp lays out the files the cases
 * look for, including two folders whose names differ only in case.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "file_test_drive.h"
#include "platform/path_map.h"

namespace {

using flashwright_test::TestDrive;
namespace fs = std::filesystem;

class PathMapTest : public TestDrive {
 protected:
  // Both Mixed and mixed are made so the table can check which of two case variants a lookup
  // picks: the exact spelling, else the first listed.
  void SetUp() override {
    TestDrive::SetUp();
    MakeFile("Program Files/Flashwright/Config.ini");
    MakeFile("data/Readme.TXT");
    MakeDir("Mixed");
    MakeDir("mixed");
  }
};

struct HostCase {
  const wchar_t* windowsPath;
  const char* expected;  // relative to the drive's folder
};

TEST_F(PathMapTest, FindsHostNamesFromWindowsPaths) {
  const HostCase cases[] = {
      {L"T:\\program files\\FLASHWRIGHT\\config.INI", "Program Files/Flashwright/Config.ini"},
      {L"t:/Program Files/Flashwright/Config.ini", "Program Files/Flashwright/Config.ini"},
      {L"T:\\data\\", "data"},
      {L"T:\\data\\..\\DATA\\.\\readme.txt", "data/Readme.TXT"},
      {L"T:\\..\\..\\data", "data"},                  // ".." stops at the drive root
      {L"T:\\data\\readme.txt.", "data/Readme.TXT"},  // trailing dots go
      {L"data\\readme.txt", "data/Readme.TXT"},       // relative to T:\ (current)
      {L"\\data", "data"},                            // root of the current drive
      {L"T:data", "data"},                            // drive-relative
      {L"\\\\?\\T:\\Data\\README.txt", "data/Readme.TXT"},
      {L"T:\\DATA\\NewFolder\\New.txt", "data/NewFolder/New.txt"},  // missing keep case
      {L"T:\\mixed", "mixed"},  // exact case wins among names that differ in case
      {L"T:\\Mixed", "Mixed"},
      {L"T:\\MIXED", "Mixed"},  // else the first in listing order
  };
  for (const HostCase& c : cases) {
    // Every path in this table must resolve, so the error out-parameter is not checked here.
    DWORD error = 0xDEADBEEF;
    auto host = platform::ToHostPath(c.windowsPath, &error);
    ASSERT_TRUE(host.has_value()) << "path " << testing::PrintToString(std::wstring(c.windowsPath));
    EXPECT_EQ(host->lexically_normal(), (root_ / c.expected).lexically_normal())
        << "path " << testing::PrintToString(std::wstring(c.windowsPath));
  }
}

TEST_F(PathMapTest, DriveRootIsTheMappedFolder) {
  for (const wchar_t* root : {L"T:\\", L"t:/", L"T:\\..", L"T:"}) {
    DWORD error = 0;
    auto host = platform::ToHostPath(root, &error);
    ASSERT_TRUE(host.has_value());
    // fs::equivalent compares the folder the paths name rather than their text, so each spelling
    // of the root passes whether or not a trailing separator comes back.
    EXPECT_TRUE(fs::equivalent(*host, root_)) << testing::PrintToString(std::wstring(root));
  }
}

TEST_F(PathMapTest, RelativePathsFollowTheCurrentDirectory) {
  // The current directory is set in a different case from the folder on disk, yet the results
  // below carry the real names, such as data/Readme.TXT.
  ASSERT_TRUE(SetCurrentDirectoryW(L"t:\\DATA"));
  DWORD error = 0;
  auto inside = platform::ToHostPath(L"README.TXT", &error);
  ASSERT_TRUE(inside.has_value());
  EXPECT_EQ(*inside, root_ / "data" / "Readme.TXT");
  // The .. climbs from the current data folder to the drive root before program files is found as
  // Program Files.
  auto sibling = platform::ToHostPath(L"..\\program files", &error);
  ASSERT_TRUE(sibling.has_value());
  EXPECT_EQ(*sibling, root_ / "Program Files");
  // A drive letter without a backslash uses that drive's current directory, here T:\DATA, as its
  // base.
  auto driveRelative = platform::ToHostPath(L"T:readme.txt", &error);
  ASSERT_TRUE(driveRelative.has_value());
  EXPECT_EQ(*driveRelative, root_ / "data" / "Readme.TXT");
}

struct ErrorCase {
  const wchar_t* windowsPath;
  DWORD error;
};

TEST_F(PathMapTest, RefusesPathsThatNameNoMappedDrive) {
  // Q is unmapped first, so its two cases fail whatever an earlier test mapped.
  platform::RemoveDriveMapping(L'Q');
  const ErrorCase cases[] = {
      {L"Q:\\x", ERROR_PATH_NOT_FOUND},
      {L"q:x", ERROR_PATH_NOT_FOUND},
      {L"\\\\server\\share\\x", ERROR_BAD_NETPATH},
      {L"\\\\?\\UNC\\server\\share\\x", ERROR_BAD_NETPATH},
      {L"", ERROR_INVALID_NAME},
      {L"T:\\a*b", ERROR_INVALID_NAME},
      {L"T:\\a|b\\c", ERROR_INVALID_NAME},
  };
  for (const ErrorCase& c : cases) {
    // The sentinel must be overwritten with the expected code, so each refusal has to set the
    // error as well as return no value.
    DWORD error = 0xDEADBEEF;
    EXPECT_FALSE(platform::ToHostPath(c.windowsPath, &error).has_value())
        << testing::PrintToString(std::wstring(c.windowsPath));
    EXPECT_EQ(error, c.error) << testing::PrintToString(std::wstring(c.windowsPath));
  }
}

TEST_F(PathMapTest, HostPathsComeBackThroughTheLongestMappedFolder) {
  EXPECT_EQ(platform::ToWindowsPath(root_), L"T:\\");
  EXPECT_EQ(platform::ToWindowsPath(root_ / "data" / "Readme.TXT"), L"T:\\data\\Readme.TXT");
  // With U mapped to T's data folder, a path under data fits both drives; the longer folder wins,
  // so Readme.TXT comes back as U:\Readme.TXT.
  platform::SetDriveMapping(L'U', root_ / "data");
  EXPECT_EQ(platform::ToWindowsPath(root_ / "data" / "Readme.TXT"), L"U:\\Readme.TXT");
  // The folder data2 only shares a text prefix with data, so the match is made on whole path
  // components and U does not apply.
  EXPECT_EQ(platform::ToWindowsPath(root_ / "data2"), L"T:\\data2");  // not inside U:'s folder
  // U is removed so later tests see T as the only mapping over this folder.
  platform::RemoveDriveMapping(L'U');
}

TEST_F(PathMapTest, NonAsciiNamesRoundTrip) {
  MakeFile("固件/Übersicht.txt");
  DWORD error = 0;
  // The case folding reaches beyond ASCII: ü finds Ü. The way back gives the on-disk spelling, not
  // the one asked for.
  auto host = platform::ToHostPath(L"T:\\固件\\übersicht.TXT", &error);
  ASSERT_TRUE(host.has_value());
  EXPECT_EQ(*host, root_ / "固件" / "Übersicht.txt");
  EXPECT_EQ(platform::ToWindowsPath(*host), L"T:\\固件\\Übersicht.txt");
}

}  // namespace
