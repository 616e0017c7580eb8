// MFC's CFile: opening by flags, reading and writing, failures thrown as
// CFileException*, and file status by name.
#include <afxfile.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "file_test_drive.h"

namespace {

using flashwright_test::TestDrive;

// Files made with MakeFile open as T:\name and are read back on the host by bare name through
// ReadHost.
class CFileTest : public TestDrive {};

// Runs `action`; the CFileException it throws (deleted after reading), or
// none.
template <class Action>
std::unique_ptr<CFileException> Thrown(Action&& action) {
  try {
    action();
  } catch (CFileException* error) {
    auto copy = std::make_unique<CFileException>(*error);
    error->Delete();
    return copy;
  }
  return nullptr;
}

TEST_F(CFileTest, OpenFlagsCreateTruncateOrKeep) {
  MakeFile("kept.bin", "old contents");
  struct Case {
    const char* file;
    UINT flags;
    bool opens;
    const char* contentAfter;  // host contents after open and close
  };
  const Case cases[] = {
      {"kept.bin", CFile::modeRead, true, "old contents"},
      {"kept.bin", CFile::modeCreate | CFile::modeWrite, true, ""},
      {"missing.bin", CFile::modeRead, false, nullptr},
      {"made.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Recreated on every pass because the truncating case empties it.
    MakeFile("kept.bin", "old contents");
    CFile file;
    CFileException error;
    const std::wstring path = L"T:\\" + std::wstring(c.file, c.file + std::strlen(c.file));
    EXPECT_EQ(file.Open(path.c_str(), c.flags, &error), c.opens ? TRUE : FALSE);
    // Abort closes without throwing and is harmless when Open failed.
    file.Abort();
    if (c.opens) {
      EXPECT_EQ(ReadHost(c.file), c.contentAfter);
    } else {
      EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
      EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    }
  }
  // modeNoTruncate keeps the existing 12 bytes ("old contents") where modeCreate alone would empty
  // the file.
  MakeFile("kept.bin", "old contents");
  CFile file;
  ASSERT_TRUE(
      file.Open(L"T:\\kept.bin", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
  EXPECT_EQ(file.GetLength(), 12u);
}

TEST_F(CFileTest, WriteSeekAndReadBack) {
  CFile file;
  ASSERT_TRUE(file.Open(L"T:\\data.bin", CFile::modeCreate | CFile::modeReadWrite));
  const char text[] = "0123456789";
  file.Write(text, 10);
  EXPECT_EQ(file.GetLength(), 10u);
  EXPECT_EQ(file.Seek(4, CFile::begin), 4u);
  char back[8] = {};
  // From offset 4 of 10 bytes, 6 remain; Read returns the count it actually read.
  EXPECT_EQ(file.Read(back, 8), 6u);  // only what the file holds
  EXPECT_EQ(std::string(back, 6), "456789");
  // 10 - 3 = 7.
  EXPECT_EQ(file.Seek(-3, CFile::end), 7u);
  file.Close();
  // Close resets the handle to hFileNull.
  EXPECT_EQ(file.m_hFile, CFile::hFileNull);
  EXPECT_EQ(ReadHost("data.bin"), "0123456789");
}

TEST_F(CFileTest, FailuresAreThrownAsFileExceptions) {
  MakeFile("read-only-handle.bin", "abc");
  CFile file;
  ASSERT_TRUE(file.Open(L"T:\\read-only-handle.bin", CFile::modeRead));
  // Writing through a handle opened with modeRead throws accessDenied.
  const auto error = Thrown([&] { file.Write("x", 1); });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->m_cause, CFileException::accessDenied);
  EXPECT_EQ(error->m_lOsError, ERROR_ACCESS_DENIED);
  wchar_t message[256];
  ASSERT_TRUE(error->GetErrorMessage(message, 256));
  EXPECT_NE(std::wstring(message).find(L"read-only-handle.bin"), std::wstring::npos);
  // A message cut to the caller's size keeps its terminator.
  wchar_t small[8];
  ASSERT_TRUE(error->GetErrorMessage(small, 8));
  // Eight characters of space hold 7 characters of text plus the terminator.
  EXPECT_EQ(std::wcslen(small), 7u);

  // The constructor throws instead of returning a status; a missing directory gives badPath, not
  // fileNotFound.
  const auto opened = Thrown([] { CFile missing(L"T:\\nowhere\\file.bin", CFile::modeRead); });
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->m_cause, CFileException::badPath);
}

TEST_F(CFileTest, ExclusiveOpenRefusesASecondOpen) {
  MakeFile("locked.bin", "x");
  CFile first;
  ASSERT_TRUE(first.Open(L"T:\\locked.bin", CFile::modeRead | CFile::shareExclusive));
  CFile second;
  CFileException error;
  // The second opener's shareDenyNone cannot override the first's shareExclusive.
  EXPECT_FALSE(second.Open(L"T:\\locked.bin", CFile::modeRead | CFile::shareDenyNone, &error));
  EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
}

TEST_F(CFileTest, StatusByNameGivesSizeAttributesAndFullPath) {
  MakeFile("status.txt", "twelve bytes");
  CFileStatus status;
  ASSERT_TRUE(CFile::GetStatus(L"T:\\status.txt", status));
  EXPECT_EQ(status.m_size, 12u);
  EXPECT_EQ(status.m_attribute & FILE_ATTRIBUTE_READONLY, 0);
  EXPECT_EQ(std::wstring(status.m_szFullName), L"T:\\status.txt");
  EXPECT_NE(status.m_mtime.GetTime(), 0);

  // SetStatus applies the changed attribute, so a later open for writing is refused.
  status.m_attribute |= FILE_ATTRIBUTE_READONLY;
  CFile::SetStatus(L"T:\\status.txt", status);
  ASSERT_TRUE(CFile::GetStatus(L"T:\\status.txt", status));
  EXPECT_NE(status.m_attribute & FILE_ATTRIBUTE_READONLY, 0);
  CFile file;
  EXPECT_FALSE(file.Open(L"T:\\status.txt", CFile::modeWrite));

  // A missing file returns FALSE rather than throwing.
  EXPECT_FALSE(CFile::GetStatus(L"T:\\absent.txt", status));
}

}  // namespace
