// MFC's CFileFind over the directory listing.
#include <gtest/gtest.h>

#include <afx.h>

#include <vector>

#include "file_test_drive.h"

namespace {

using flashwright_test::TestDrive;

// Res holds two ini files of 4 and 2 bytes, an empty text file and the folder Sub, with mixed case
// for matching.
class CFileFindTest : public TestDrive {
 protected:
  void SetUp() override {
    TestDrive::SetUp();
    MakeFile("Res/Config_A.ini", "1234");
    MakeFile("Res/config_b.INI", "12");
    MakeFile("Res/notes.txt");
    MakeDir("Res/Sub");
  }
};

// One FindNextFile is needed before any entry is current. It returns whether another entry
// follows, so the loop records the entry it just moved to even when the result is FALSE.
TEST_F(CFileFindTest, WalksEntriesWithFullPaths) {
  CFileFind finder;
  BOOL more = finder.FindFile(L"t:\\res\\config_*.ini");
  ASSERT_TRUE(more);
  EXPECT_TRUE(finder.GetFileName().IsEmpty());  // nothing current before the first step
  std::vector<std::wstring> paths;
  std::vector<ULONGLONG> lengths;
  while (more) {
    more = finder.FindNextFile();
    paths.emplace_back(finder.GetFilePath().GetString());
    lengths.push_back(finder.GetLength());
    EXPECT_FALSE(finder.IsDirectory());
  }
  // The folder part keeps the case typed in the pattern with the drive letter upper-cased, and the
  // names keep their stored case.
  EXPECT_EQ(paths, (std::vector<std::wstring>{L"T:\\res\\Config_A.ini", L"T:\\res\\config_b.INI"}));
  EXPECT_EQ(lengths, (std::vector<ULONGLONG>{4, 2}));
  EXPECT_EQ(std::wstring(finder.GetRoot().GetString()), L"T:\\res\\");
  // After the loop the last entry stays current, so GetFileTitle gives config_b, its name without
  // the extension.
  EXPECT_EQ(std::wstring(finder.GetFileTitle().GetString()), L"config_b");
  finder.Close();
  EXPECT_TRUE(finder.GetFileName().IsEmpty());
}

// With no pattern, FindFile lists the current directory including '.' and '..'; the three folders
// are the two dots and Sub.
TEST_F(CFileFindTest, DefaultPatternListsTheCurrentFolderWithDots) {
  ASSERT_TRUE(SetCurrentDirectoryW(L"T:\\Res"));
  CFileFind finder;
  BOOL more = finder.FindFile();
  ASSERT_TRUE(more);
  std::vector<std::wstring> names;
  int dots = 0;
  int folders = 0;
  while (more) {
    more = finder.FindNextFile();
    names.emplace_back(finder.GetFileName().GetString());
    dots += finder.IsDots() ? 1 : 0;
    folders += finder.IsDirectory() ? 1 : 0;
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L".", L"..", L"Config_A.ini", L"config_b.INI",
                                              L"notes.txt", L"Sub"}));
  EXPECT_EQ(dots, 2);
  EXPECT_EQ(folders, 3);
}

TEST_F(CFileFindTest, NothingFoundAndReadOnly) {
  CFileFind finder;
  // With no match, FindFile returns FALSE and FindNextFile has nothing to step to.
  EXPECT_FALSE(finder.FindFile(L"T:\\Res\\*.bin"));
  EXPECT_FALSE(finder.FindNextFile());
  ASSERT_TRUE(SetFileAttributesW(L"T:\\Res\\notes.txt", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(finder.FindFile(L"T:\\Res\\NOTES.TXT"));
  EXPECT_FALSE(finder.FindNextFile());  // the only entry
  // IsReadOnly reflects the attribute set just before this search.
  EXPECT_TRUE(finder.IsReadOnly());
  EXPECT_EQ(std::wstring(finder.GetFileName().GetString()), L"notes.txt");
}

}  // namespace
