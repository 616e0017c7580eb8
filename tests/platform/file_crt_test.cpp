// The C runtime's file opens on Windows paths, text and binary modes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "file_test_drive.h"

namespace {

using flashwright_test::ScopedHandle;
using flashwright_test::TestDrive;

using CrtFileTest = TestDrive;

// Reads in 256-byte chunks until fread returns 0, at end of file or on error, and returns the
// bytes after any text-mode translation the stream applies.
[[nodiscard]] std::string ReadAll(FILE* file) {
  std::string text;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
  return text;
}

// In "w" (text) mode each '\n' goes out as CR LF, whichever function writes it.
TEST_F(CrtFileTest, TextModeWritesCrLf) {
  FILE* file = _wfopen(L"T:\\Text.txt", L"w");
  ASSERT_NE(file, nullptr);
  std::fputs("a\nb\n", file);
  std::fprintf(file, "%d\n", 5);
  std::fwrite("\r\n", 1, 2, file);  // a CR already there stays, the LF gains one
  ASSERT_EQ(std::fclose(file), 0);
  // Traced: "a\n" gives a CR LF, "b\n" gives b CR LF, "5\n" gives 5 CR LF, and the written CR LF
  // gives CR CR LF.
  EXPECT_EQ(ReadHost("Text.txt"), "a\r\nb\r\n5\r\n\r\r\n");
}

// Reading in text mode drops a CR only when an LF follows it; a lone CR, as in "z\rw\r" at the end
// of the file, is kept.
TEST_F(CrtFileTest, TextModeReadsCrLfAsLf) {
  MakeFile("in.txt", "x\r\ny\r\n\r\nz\rw\r");
  FILE* file = _wfopen(L"T:\\IN.TXT", L"rt");
  ASSERT_NE(file, nullptr);
  char line[64];
  const char* expected[] = {"x\n", "y\n", "\n", "z\rw\r"};
  for (const char* want : expected) {
    ASSERT_NE(std::fgets(line, sizeof(line), file), nullptr);
    EXPECT_STREQ(line, want);
  }
  // After the last line, fgets returns nullptr at end of file.
  EXPECT_EQ(std::fgets(line, sizeof(line), file), nullptr);
  std::fclose(file);
}

// The expected text has no CR, so a translator that looked only within one read would fail: it
// must look past the CR into the next chunk to find the LF.
TEST_F(CrtFileTest, TextModeJoinsACrLfSplitAcrossReads) {
  const std::string head(4095, 'a');  // the CR is the last byte of the first 4 KiB
  MakeFile("edge.txt", head + "\r\nb\r\n");
  FILE* file = _wfopen(L"T:\\edge.txt", L"r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), head + "\nb\n");
  std::fclose(file);
}

// In text mode Ctrl-Z ends the data and the bytes after it are not returned; binary mode returns
// every byte.
TEST_F(CrtFileTest, TextModeStopsAtCtrlZ) {
  MakeFile("z.txt", std::string("ab\r\n\x1A") + "hidden");
  FILE* text = _wfopen(L"T:\\z.txt", L"r");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ReadAll(text), "ab\n");
  std::fclose(text);
  FILE* binary = _wfopen(L"T:\\z.txt", L"rb");
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(ReadAll(binary), std::string("ab\r\n\x1A") + "hidden");
  std::fclose(binary);
}

// "wb" and "rb" pass LF and CR LF through unchanged in both directions.
TEST_F(CrtFileTest, BinaryModeKeepsBytes) {
  FILE* out = _wfopen(L"T:\\bin.dat", L"wb");
  ASSERT_NE(out, nullptr);
  std::fwrite("a\nb\r\n", 1, 5, out);
  std::fclose(out);
  EXPECT_EQ(ReadHost("bin.dat"), "a\nb\r\n");
  FILE* in = _wfopen(L"T:\\bin.dat", L"rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAll(in), "a\nb\r\n");
  std::fclose(in);
}

// "a" appends after the existing data and still translates '\n'. "r+" reads a translated line,
// then overwrites three bytes in place. "w+b" creates a file that is read back after rewind.
TEST_F(CrtFileTest, AppendAndUpdateModes) {
  MakeFile("log.txt", "one\r\n");
  FILE* file = _wfopen(L"T:\\log.txt", L"a");
  ASSERT_NE(file, nullptr);
  std::fputs("two\n", file);
  std::fclose(file);
  EXPECT_EQ(ReadHost("log.txt"), "one\r\ntwo\r\n");

  file = _wfopen(L"T:\\log.txt", L"r+");
  ASSERT_NE(file, nullptr);
  char line[16];
  ASSERT_NE(std::fgets(line, sizeof(line), file), nullptr);
  EXPECT_STREQ(line, "one\n");
  // A positioning call is required between reading and writing on an update stream; this one also
  // returns to 0, so "ONE" replaces "one" and the CR LF after it stays.
  ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
  std::fputs("ONE", file);
  std::fclose(file);
  EXPECT_EQ(ReadHost("log.txt"), "ONE\r\ntwo\r\n");

  file = _wfopen(L"T:\\fresh.txt", L"w+b");
  ASSERT_NE(file, nullptr);
  std::fputs("x\n", file);
  std::rewind(file);
  EXPECT_EQ(ReadAll(file), "x\n");
  std::fclose(file);
}

// Each failing open must return the errno value, set errno to the same value and set the FILE* out
// to nullptr.
TEST_F(CrtFileTest, OpenFailuresSetErrno) {
  MakeFile("ro.txt", "r");
  ASSERT_TRUE(SetFileAttributesW(L"T:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  MakeDir("folder");
  MakeFile("locked.txt");
  // lock holds locked.txt with share mode 0, so the CRT open of it meets a sharing conflict, which
  // must surface as EACCES.
  ScopedHandle lock(
      CreateFileW(L"T:\\locked.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock.Valid());
  // Mode "x" has no read, write or append letter, and "rbt" asks for both binary and text, so both
  // are EINVAL.
  const struct {
    const wchar_t* name;
    const wchar_t* mode;
    int error;
  } cases[] = {
      {L"T:\\missing.txt", L"r", ENOENT}, {L"T:\\nofolder\\new.txt", L"w", ENOENT},
      {L"T:\\ro.txt", L"w", EACCES},      {L"T:\\ro.txt", L"a", EACCES},
      {L"T:\\ro.txt", L"r+", EACCES},     {L"T:\\folder", L"r", EACCES},
      {L"T:\\locked.txt", L"r", EACCES},  // held without sharing
      {L"T:\\ro.txt", L"x", EINVAL},      {L"T:\\ro.txt", L"rbt", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name) + L" " + c.mode));
    errno = 0;
    // file starts non-null so the test sees _wfopen_s write nullptr on failure.
    FILE* file = reinterpret_cast<FILE*>(1);
    EXPECT_EQ(_wfopen_s(&file, c.name, c.mode), c.error);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(errno, c.error);
  }
  FILE* file = nullptr;
  EXPECT_EQ(_wfopen_s(&file, L"T:\\ro.txt", L"r"), 0);
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The narrow fopen_s with an upper-cased name reaches the same file.
  EXPECT_EQ(fopen_s(&file, "T:\\RO.TXT", "rb"), 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), "r");
  std::fclose(file);
  // A null out pointer is rejected with EINVAL.
  EXPECT_EQ(fopen_s(nullptr, "T:\\ro.txt", "r"), EINVAL);
}

// 64-bit stream positions on a sparse file of 4 GiB + 8 bytes, whose last
// eight bytes are "ABCDEFGH"; each case starts from position 5.
TEST_F(CrtFileTest, SixtyFourBitPositionsReachPastFourGiB) {
  constexpr __int64 kFourGiB = 0x100000000LL;
  MakeFile("far.bin");
  // Growing to 4 GiB and then appending in binary mode puts the eight letters at kFourGiB to
  // kFourGiB + 7.
  std::filesystem::resize_file(Host("far.bin"), kFourGiB);
  { std::ofstream(Host("far.bin"), std::ios::binary | std::ios::app) << "ABCDEFGH"; }
  const struct {
    __int64 offset;
    int origin;
    int result;
    int error;  // errno after the call; 0: kept
    __int64 position;
    const char* bytes;  // read from there
  } cases[] = {
      {0, SEEK_END, 0, 0, kFourGiB + 8, ""},
      {-3, SEEK_END, 0, 0, kFourGiB + 5, "FGH"},
      {kFourGiB + 1, SEEK_SET, 0, 0, kFourGiB + 1, "BCDEFGH"},
      {kFourGiB, SEEK_CUR, 0, 0, kFourGiB + 5, "FGH"},
      {-6, SEEK_SET, -1, EINVAL, 5, ""},  // before the start: nothing moves
      {0, 7, -1, EINVAL, 5, ""},          // no such origin
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
    FILE* file = _wfopen(L"T:\\far.bin", L"rb");
    ASSERT_NE(file, nullptr);
    // Every case starts at position 5, so SEEK_CUR by kFourGiB ends at kFourGiB + 5, and a refused
    // seek must leave 5.
    ASSERT_EQ(_fseeki64(file, 5, SEEK_SET), 0);
    errno = 0;
    // Example: -3 from SEEK_END is kFourGiB + 8 - 3 = kFourGiB + 5, which is 'F', so "FGH" is
    // read.
    EXPECT_EQ(_fseeki64(file, c.offset, c.origin), c.result);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(_ftelli64(file), c.position);
    // Reading is checked only past 4 GiB, since reading from position 5 would return 4 GiB of
    // zeros.
    if (c.position > kFourGiB) {
      EXPECT_EQ(ReadAll(file), c.bytes);
    }
    std::fclose(file);
  }
  errno = 0;
  // A null stream fails with -1 and EINVAL for both seek and tell.
  EXPECT_EQ(_fseeki64(nullptr, 0, SEEK_SET), -1);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(_ftelli64(nullptr), -1);
  EXPECT_EQ(errno, EINVAL);
}

// _waccess modes: 0 tests existence, 2 write, 4 read and 6 both, while 1 is EINVAL. The read-only
// file passes 4 but fails 2 with EACCES, and the drive root passes 6.
TEST_F(CrtFileTest, AccessRemoveAndRename) {
  MakeFile("a.txt");
  MakeFile("ro.txt");
  ASSERT_TRUE(SetFileAttributesW(L"T:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  const struct {
    const wchar_t* name;
    int mode;
    int result;
    int error;
  } accessCases[] = {
      {L"T:\\A.TXT", 0, 0, 0},
      {L"T:\\a.txt", 6, 0, 0},
      {L"T:\\ro.txt", 4, 0, 0},
      {L"T:\\ro.txt", 2, -1, EACCES},
      {L"T:\\none.txt", 0, -1, ENOENT},
      {L"T:\\a.txt", 1, -1, EINVAL},
      {L"T:\\", 6, 0, 0},
  };
  for (const auto& c : accessCases) {
    errno = 0;
    EXPECT_EQ(_waccess(c.name, c.mode), c.result)
        << testing::PrintToString(std::wstring(c.name)) << c.mode;
    EXPECT_EQ(errno, c.error) << testing::PrintToString(std::wstring(c.name)) << c.mode;
  }

  EXPECT_EQ(_wrename(L"T:\\a.txt", L"T:\\b.txt"), 0);
  EXPECT_TRUE(HostExists("b.txt"));
  errno = 0;
  // Renaming onto an existing read-only file is refused with EACCES; b.txt stays, which the unlink
  // below relies on.
  EXPECT_EQ(_wrename(L"T:\\b.txt", L"T:\\ro.txt"), -1);
  EXPECT_EQ(errno, EACCES);
  errno = 0;
  // The read-only attribute also blocks removal.
  EXPECT_EQ(_wremove(L"T:\\ro.txt"), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(_wunlink(L"T:\\b.txt"), 0);
  EXPECT_FALSE(HostExists("b.txt"));
  errno = 0;
  // A second remove of the same name finds nothing and reports ENOENT.
  EXPECT_EQ(_wremove(L"T:\\b.txt"), -1);
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
