// SHFileOperationW's delete: whole folders to the machine's recycle bin or
// away for good, nothing touched when a name is missing, and the question
// asked without FOF_NOCONFIRMATION.
#include <shellapi.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_test_drive.h"
#include "platform/gui_testing.h"
#include "platform/machine/services.h"

namespace {

constexpr DWORD kSentinel = 0xDEADBEEF;
// No question asked, and the names go to the recycle bin rather than being removed.
constexpr FILEOP_FLAGS kQuietToBin = FOF_NOCONFIRMATION | FOF_ALLOWUNDO;

// Fixture for the delete tests. Delete builds the list and runs SHFileOperationW, while Bin and
// BinIndex read the machine's recycle bin. TearDown removes any answerer a test installed, so
// later tests are not answered by it.
class ShellDelete : public flashwright_test::TestDrive {
 protected:
  void TearDown() override {
    platform::gui::SetMessageBoxAnswerer({});
    TestDrive::TearDown();
  }
  // Runs the delete of `names` (each ended by a zero; the list by one more).
  int Delete(const std::wstring& names, FILEOP_FLAGS flags, UINT function = FO_DELETE) {
    // Zeros inside names split it into several entries; the two zeros pushed here end the last
    // name and then the list.
    std::vector<wchar_t> list(names.begin(), names.end());
    list.push_back(L'\0');
    list.push_back(L'\0');
    operation_ = {};
    operation_.wFunc = function;
    operation_.pFrom = list.data();
    operation_.fFlags = flags;
    // A value the call is not expected to leave behind, so EXPECT_FALSE shows the call wrote the
    // flag itself.
    operation_.fAnyOperationsAborted = 7;
    SetLastError(kSentinel);
    return SHFileOperationW(&operation_);
  }
  static std::filesystem::path Bin() { return platform::machine::Current().RecycleBinFolder(); }
  // The whole index as text. Tests compare what was appended, since earlier tests may already have
  // added entries.
  static std::string BinIndex() {
    std::ifstream in(Bin() / "index.txt");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  SHFILEOPSTRUCTW operation_{};
};

TEST_F(ShellDelete, AFolderGoesWholeToTheRecycleBinWithItsOrigin) {
  MakeFile("Release/Flashwright/Res/config.ini", "[A]\n");
  const std::string indexBefore = BinIndex();
  // The mixed-case path with a trailing backslash is recorded as given, except that the drive
  // letter is upper-cased.
  ASSERT_EQ(Delete(L"t:\\release\\FLASHWRIGHT\\", kQuietToBin), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_FALSE(operation_.fAnyOperationsAborted);
  EXPECT_FALSE(std::filesystem::exists(Host("Release/Flashwright")));
  EXPECT_TRUE(std::filesystem::exists(Host("Release")));
  // The new index line is the entry name, a tab, the original path and a newline. The entry folder
  // holds the deleted folder's contents, so Res/config.ini sits directly inside it.
  const std::string added = BinIndex().substr(indexBefore.size());
  const auto tab = added.find('\t');
  ASSERT_NE(tab, std::string::npos) << added;
  EXPECT_EQ(added.substr(tab + 1), "T:\\release\\FLASHWRIGHT\\\n");
  const std::string entry = added.substr(0, tab);
  std::ifstream kept(Bin() / entry / "Res" / "config.ini");
  std::string line;
  ASSERT_TRUE(std::getline(kept, line));
  EXPECT_EQ(line, "[A]");
}

TEST_F(ShellDelete, WithoutUndoTheNamesAreGoneForGood) {
  MakeFile("Old/a.txt", "a");
  MakeFile("b.txt", "b");
  const std::string indexBefore = BinIndex();
  // Two names in one list, with no FOF_ALLOWUNDO. Both go, and the index stays exactly as before.
  ASSERT_EQ(Delete(std::wstring(L"T:\\Old") + L'\0' + L"T:\\b.txt", FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("Old")));
  EXPECT_FALSE(std::filesystem::exists(Host("b.txt")));
  EXPECT_EQ(BinIndex(), indexBefore);
}

TEST_F(ShellDelete, RefusalsTouchNothing) {
  MakeFile("Keep/a.txt", "a");
  struct Case {
    const char* name;
    std::wstring names;
    UINT function;
    int result;
  };
  // The returned value is also the last error. "one of two missing" lists Keep first and Keep
  // still survives, so every name is checked before anything is removed. A drive root is refused,
  // and any function other than delete is an invalid parameter.
  const Case cases[] = {
      {"missing folder", L"T:\\Missing\\", FO_DELETE, ERROR_FILE_NOT_FOUND},
      {"missing folder on the way", L"T:\\No\\Such", FO_DELETE, ERROR_PATH_NOT_FOUND},
      {"one of two missing", std::wstring(L"T:\\Keep") + L'\0' + L"T:\\Missing", FO_DELETE,
       ERROR_FILE_NOT_FOUND},
      {"empty list", L"", FO_DELETE, ERROR_INVALID_PARAMETER},
      {"a drive's root", L"T:\\", FO_DELETE, ERROR_ACCESS_DENIED},
      {"not a delete", L"T:\\Keep", 0x0002, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Delete(c.names, kQuietToBin, c.function), c.result);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.result));
    EXPECT_EQ(ReadHost("Keep/a.txt"), "a");
  }
  EXPECT_EQ(SHFileOperationW(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(ShellDelete, WithoutNoConfirmationThePersonIsAsked) {
  MakeDir("Asked");
  // IDNO comes first, so the folder still exists when IDYES is tried.
  for (const int answer : {IDNO, IDYES}) {
    std::wstring question;
    platform::gui::SetMessageBoxAnswerer([&](const platform::gui::MessageBoxRequest& box) {
      question = box.caption + L": " + box.text;
      return answer;
    });
    const int result = Delete(L"T:\\Asked", FOF_ALLOWUNDO);
    EXPECT_EQ(question,
              L"Delete Folder: Are you sure you want to move this folder to the Recycle Bin?");
    if (answer == IDNO) {
      // Refusing returns ERROR_CANCELLED, sets fAnyOperationsAborted and leaves the folder in
      // place.
      EXPECT_EQ(result, ERROR_CANCELLED);
      EXPECT_TRUE(operation_.fAnyOperationsAborted);
      EXPECT_TRUE(std::filesystem::exists(Host("Asked")));
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_FALSE(std::filesystem::exists(Host("Asked")));
    }
  }
}

}  // namespace
