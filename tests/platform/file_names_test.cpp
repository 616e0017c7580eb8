// Deleting, copying, moving, folders and attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include "file_test_drive.h"

namespace {

using flashwright_test::ScopedHandle;
using flashwright_test::TestDrive;

using FileNamesTest = TestDrive;

struct NameErrorCase {
  const wchar_t* name;
  DWORD error;
};

// Each case needs DeleteFileW to fail and leave exactly the listed error, and the read-only file
// must survive the refusals.
TEST_F(FileNamesTest, DeleteFileErrors) {
  MakeFile("ro.txt");
  // The read-only attribute is set through T: rather than on the host, so the refusal below comes
  // from the drive's own attribute handling.
  ASSERT_TRUE(SetFileAttributesW(L"T:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  MakeDir("folder");
  // A missing file gives ERROR_FILE_NOT_FOUND but a missing parent folder gives
  // ERROR_PATH_NOT_FOUND; a folder cannot be removed with DeleteFileW.
  const NameErrorCase cases[] = {
      {L"T:\\missing.txt", ERROR_FILE_NOT_FOUND},
      {L"T:\\nofolder\\x.txt", ERROR_PATH_NOT_FOUND},
      {L"T:\\folder", ERROR_ACCESS_DENIED},
      {L"T:\\ro.txt", ERROR_ACCESS_DENIED},
  };
  for (const NameErrorCase& c : cases) {
    // A marker value is planted so the next check sees the error this call set, not one left over
    // from an earlier call.
    SetLastError(0xDEADBEEF);
    // The streamed name tells which case failed, since the loop itself gives no hint.
    EXPECT_FALSE(DeleteFileW(c.name)) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(GetLastError(), c.error) << testing::PrintToString(std::wstring(c.name));
  }
  EXPECT_TRUE(HostExists("ro.txt"));
  // The upper-case spelling reaches the same host file because names on T: match regardless of
  // case; clearing read-only is what lets the delete below succeed.
  ASSERT_TRUE(SetFileAttributesW(L"T:\\RO.TXT", FILE_ATTRIBUTE_NORMAL));
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(DeleteFileW(L"T:\\RO.TXT"));
  EXPECT_FALSE(HostExists("ro.txt"));
}

TEST_F(FileNamesTest, DeleteRespectsOpenHandlesShareDelete) {
  MakeFile("open.txt");
  {
    // Without FILE_SHARE_DELETE, any delete while this handle is open must fail with
    // ERROR_SHARING_VIOLATION.
    ScopedHandle h(CreateFileW(L"T:\\open.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.Valid());
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(DeleteFileW(L"T:\\open.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  {
    // Granting FILE_SHARE_DELETE lets the delete succeed while the handle is still open; the
    // narrow DeleteFileA entry point is used here as well.
    ScopedHandle h(CreateFileW(L"T:\\open.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.Valid());
    EXPECT_TRUE(DeleteFileA("T:\\open.txt"));
  }
  // Checked after the scope has closed the handle, so the file is gone from the host.
  EXPECT_FALSE(HostExists("open.txt"));
}

TEST_F(FileNamesTest, CopyFileCopiesDataAndRefusesAsWindowsDoes) {
  MakeFile("src.txt", "payload");
  MakeFile("exists.txt", "other");
  MakeFile("ro.txt", "fixed");
  ASSERT_TRUE(SetFileAttributesW(L"T:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  MakeDir("folder");

  // The source is found despite the case change, and failIfExists TRUE passes because copy.txt
  // does not exist yet.
  EXPECT_TRUE(CopyFileW(L"T:\\SRC.txt", L"T:\\copy.txt", TRUE));
  EXPECT_EQ(ReadHost("copy.txt"), "payload");
  // With failIfExists FALSE the copy overwrites exists.txt, which the upper-case target name still
  // finds.
  EXPECT_TRUE(CopyFileW(L"T:\\src.txt", L"T:\\EXISTS.TXT", FALSE));
  EXPECT_EQ(ReadHost("exists.txt"), "payload");

  struct CopyCase {
    const wchar_t* from;
    const wchar_t* to;
    BOOL failIfExists;
    DWORD error;
  };
  // The second case fails only because the copy above already made copy.txt; a folder as either
  // source or target gives ERROR_ACCESS_DENIED.
  const CopyCase cases[] = {
      {L"T:\\missing.txt", L"T:\\x.txt", FALSE, ERROR_FILE_NOT_FOUND},
      {L"T:\\src.txt", L"T:\\copy.txt", TRUE, ERROR_FILE_EXISTS},
      {L"T:\\src.txt", L"T:\\ro.txt", FALSE, ERROR_ACCESS_DENIED},
      {L"T:\\src.txt", L"T:\\folder", FALSE, ERROR_ACCESS_DENIED},
      {L"T:\\folder", L"T:\\x.txt", FALSE, ERROR_ACCESS_DENIED},
      {L"T:\\src.txt", L"T:\\nofolder\\x.txt", FALSE, ERROR_PATH_NOT_FOUND},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.from) + L" -> " + c.to));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(CopyFileW(c.from, c.to, c.failIfExists));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The refused copy onto the read-only file left its content untouched.
  EXPECT_EQ(ReadHost("ro.txt"), "fixed");

  // A source being written without read sharing cannot be copied.
  ScopedHandle writer(CreateFileW(L"T:\\src.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.Valid());
  SetLastError(0xDEADBEEF);
  // The writer handle stays open until the end of the test, so this copy fails with a sharing
  // violation.
  EXPECT_FALSE(CopyFileW(L"T:\\src.txt", L"T:\\copy2.txt", FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(FileNamesTest, MoveFileRenamesAndReplacesOnlyWhenAsked) {
  MakeFile("a.txt", "A");
  MakeFile("b.txt", "B");
  SetLastError(0xDEADBEEF);
  // Without flags, MoveFileW refuses an existing target even when it is spelled in another case,
  // and reports ERROR_ALREADY_EXISTS.
  EXPECT_FALSE(MoveFileW(L"T:\\a.txt", L"T:\\B.TXT"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileExW(L"T:\\a.txt", L"T:\\B.TXT", MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(HostExists("a.txt"));
  // The host now holds the file under the target's spelling B.TXT, so the lower-case b.txt no
  // longer exists there.
  EXPECT_FALSE(HostExists("b.txt"));  // replaced, and named as the caller spelled it
  EXPECT_EQ(ReadHost("B.TXT"), "A");

  // A change of case alone renames the file.
  EXPECT_TRUE(MoveFileW(L"T:\\b.txt", L"T:\\Renamed.TXT"));
  // The lower-case source finds Renamed.TXT, and a target that differs only in case still renames
  // it.
  EXPECT_TRUE(MoveFileW(L"T:\\renamed.txt", L"T:\\RENAMED.txt"));
  EXPECT_TRUE(HostExists("RENAMED.txt"));
  EXPECT_FALSE(HostExists("Renamed.TXT"));

  MakeDir("folder");
  // Folders move with MoveFileW as well as files.
  EXPECT_TRUE(MoveFileW(L"T:\\folder", L"T:\\moved"));
  EXPECT_TRUE(std::filesystem::is_directory(Host("moved")));

  SetLastError(0xDEADBEEF);
  // A missing source gives ERROR_FILE_NOT_FOUND, while a missing target folder below gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(MoveFileW(L"T:\\missing", L"T:\\x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(MoveFileW(L"T:\\RENAMED.txt", L"T:\\nofolder\\x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  MakeFile("ro.txt");
  ASSERT_TRUE(SetFileAttributesW(L"T:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  SetLastError(0xDEADBEEF);
  // Even with MOVEFILE_REPLACE_EXISTING, a read-only target is refused.
  EXPECT_FALSE(MoveFileExW(L"T:\\RENAMED.txt", L"T:\\ro.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FileNamesTest, FolderErrors) {
  MakeFile("file.txt");
  MakeFile("full/inside.txt");
  MakeDir("empty");
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(CreateDirectoryW(L"T:\\New", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(Host("New")));
  // The parent spelled "new" matches the folder made as "New", so the host path keeps New/Inner;
  // the narrow CreateDirectoryA entry point is checked too.
  EXPECT_TRUE(CreateDirectoryA("T:\\new\\Inner", nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(Host("New/Inner")));

  // An existing file counts as existing for folder creation, and only the last part of a path is
  // created, so a\b\c fails with ERROR_PATH_NOT_FOUND.
  const NameErrorCase createCases[] = {
      {L"T:\\new", ERROR_ALREADY_EXISTS},
      {L"T:\\file.txt", ERROR_ALREADY_EXISTS},
      {L"T:\\a\\b\\c", ERROR_PATH_NOT_FOUND},
  };
  for (const NameErrorCase& c : createCases) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(CreateDirectoryW(c.name, nullptr)) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(GetLastError(), c.error) << testing::PrintToString(std::wstring(c.name));
  }

  // MakeFile put inside.txt in full, so full is not empty; a file given to RemoveDirectoryW gives
  // ERROR_DIRECTORY.
  const NameErrorCase removeCases[] = {
      {L"T:\\full", ERROR_DIR_NOT_EMPTY},
      {L"T:\\file.txt", ERROR_DIRECTORY},
      {L"T:\\missing", ERROR_FILE_NOT_FOUND},
      {L"T:\\missing\\deeper", ERROR_PATH_NOT_FOUND},
  };
  for (const NameErrorCase& c : removeCases) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(RemoveDirectoryW(c.name)) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(GetLastError(), c.error) << testing::PrintToString(std::wstring(c.name));
  }
  // A trailing backslash and a different case are both accepted when removing a folder.
  EXPECT_TRUE(RemoveDirectoryW(L"T:\\EMPTY\\"));
  EXPECT_FALSE(HostExists("empty"));

  // The current directory is in use.
  ASSERT_TRUE(SetCurrentDirectoryW(L"T:\\new\\inner"));
  SetLastError(0xDEADBEEF);
  // T:\New\Inner is the current directory set just above, so removing it is a sharing violation;
  // TearDown restores the saved current directory.
  EXPECT_FALSE(RemoveDirectoryW(L"T:\\New\\Inner"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(FileNamesTest, AttributesKeepReadOnlyAndArchive) {
  MakeFile("f.txt", "12");
  MakeDir("d");
  struct AttributeCase {
    const wchar_t* name;
    DWORD set;  // 0: leave as created
    DWORD expected;
  };
  // All the f.txt rows act on one file in turn, so each row starts from the attributes the
  // previous row left behind; a fresh file reads as ARCHIVE and NORMAL only ever appears alone.
  const AttributeCase cases[] = {
      {L"T:\\f.txt", 0, FILE_ATTRIBUTE_ARCHIVE},
      {L"T:\\F.TXT", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {L"T:\\f.txt", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
      {L"T:\\f.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
      {L"T:\\f.txt", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
      {L"T:\\d", 0, FILE_ATTRIBUTE_DIRECTORY},
      {L"T:\\", 0, FILE_ATTRIBUTE_DIRECTORY},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)) + " set " + std::to_string(c.set));
    // A set of 0 means the row only reads the attributes.
    if (c.set != 0) {
      ASSERT_TRUE(SetFileAttributesW(c.name, c.set));
    }
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileAttributesW(c.name), c.expected);
    // A successful GetFileAttributesW must leave the last error untouched.
    EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  }
  // After the loop f.txt is left with ARCHIVE only, and its size is the two bytes of "12".
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(L"T:\\f.txt", GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(data.nFileSizeLow, 2u);
  EXPECT_EQ(GetFileAttributesA("T:\\f.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));

  // Treating a file as a folder (f.txt\x) gives ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
  const NameErrorCase missing[] = {
      {L"T:\\none.txt", ERROR_FILE_NOT_FOUND},
      {L"T:\\none\\x.txt", ERROR_PATH_NOT_FOUND},
      {L"T:\\f.txt\\x", ERROR_PATH_NOT_FOUND},
  };
  // Each missing name must fail the same way through all three attribute calls.
  for (const NameErrorCase& c : missing) {
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(GetFileAttributesW(c.name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(SetFileAttributesW(c.name, FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(GetFileAttributesExW(c.name, GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0xDEADBEEF);
  // GetFileExMaxInfoLevel is not an accepted level, so the call fails with
  // ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(GetFileAttributesExW(L"T:\\f.txt", GetFileExMaxInfoLevel, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
