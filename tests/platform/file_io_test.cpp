/*
 * Checks handle I/O on the T: drive against Windows rules. It covers how ReadFile and WriteFile
 * move the file pointer or use OVERLAPPED offsets, which access each call needs, and what closed
 * handles report. It also covers how SetFilePointer and GetFileSize split 64-bit values into low
 * and high parts, reads past 4 GiB on a sparse file, truncation with SetEndOfFile and file times.
 * Last error is set to a sentinel before calls whose success must leave it untouched or set a
 * given value. Positions are read back with a zero SetFilePointerEx move from FILE_CURRENT.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file_test_drive.h"

namespace {

using flashwright_test::ScopedHandle;
using flashwright_test::TestDrive;

// Read-write access with share 0; OPEN_ALWAYS by default creates the file if it is missing.
class FileIoTest : public TestDrive {
 protected:
  [[nodiscard]] static HANDLE OpenReadWrite(const wchar_t* name, DWORD disposition = OPEN_ALWAYS) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
};

TEST_F(FileIoTest, ReadsAndWritesMoveTheFilePointer) {
  ScopedHandle h(OpenReadWrite(L"T:\\data.bin"));
  ASSERT_TRUE(h.Valid());
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h.Get(), "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  SetLastError(0xDEADBEEF);
  // A successful SetFilePointer returns the new low part and leaves last error as it was.
  EXPECT_EQ(SetFilePointer(h.Get(), 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h.Get(), buffer, 3, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "234");
  // -2 from FILE_END on the 10-byte file gives 8, so the next read returns "89" and reaches the
  // end.
  EXPECT_EQ(SetFilePointer(h.Get(), -2, nullptr, FILE_END), 8u);
  ASSERT_TRUE(ReadFile(h.Get(), buffer, sizeof(buffer), &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "89");
  // At the end a synchronous read succeeds with nothing.
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(ReadFile(h.Get(), buffer, sizeof(buffer), &done, nullptr));
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
}

// With an OVERLAPPED the transfer uses its Offset, and the file pointer still moves past the bytes
// transferred: after 2 bytes written at offset 2 it is 4.
TEST_F(FileIoTest, OverlappedOffsetsReadAndWriteInPlace) {
  ScopedHandle h(OpenReadWrite(L"T:\\data.bin"));
  ASSERT_TRUE(h.Valid());
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h.Get(), "abcdef", 6, &done, nullptr));
  OVERLAPPED at{};
  at.Offset = 2;
  // A null byte count is allowed with OVERLAPPED; the count is read from InternalHigh.
  ASSERT_TRUE(WriteFile(h.Get(), "XY", 2, nullptr, &at));
  EXPECT_EQ(at.InternalHigh, 2u);
  EXPECT_EQ(SetFilePointer(h.Get(), 0, nullptr, FILE_CURRENT), 4u);
  at.Offset = 1;
  char buffer[8] = {};
  ASSERT_TRUE(ReadFile(h.Get(), buffer, 4, &done, &at));
  // Four bytes from offset 1 of "abXYef" are "bXYe".
  EXPECT_EQ(std::string(buffer, done), "bXYe");
  at.Offset = 6;
  SetLastError(0xDEADBEEF);
  // An overlapped read starting at the end fails with ERROR_HANDLE_EOF, unlike the synchronous
  // read at the end, which succeeds with zero bytes.
  EXPECT_FALSE(ReadFile(h.Get(), buffer, 4, &done, &at));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_EQ(ReadHost("data.bin"), "abXYef");
}

// Writing, flushing and SetEndOfFile need write access, and reading needs read access. Each
// refusal is ERROR_ACCESS_DENIED, and a refused write reports 0 bytes.
TEST_F(FileIoTest, TransfersNeedTheRightAccess) {
  MakeFile("in.txt", "abc");
  ScopedHandle reader(CreateFileW(L"T:\\in.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  ScopedHandle writer(CreateFileW(L"T:\\in.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader.Valid() && writer.Valid());
  // done starts at 99 so the refused write must reset it.
  DWORD done = 99;
  char byte = 0;
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(WriteFile(reader.Get(), "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(done, 0u);
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(ReadFile(writer.Get(), &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(FlushFileBuffers(reader.Get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(FlushFileBuffers(writer.Get()));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(SetEndOfFile(reader.Get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

// Every call on a closed handle fails with ERROR_INVALID_HANDLE through its own failure value:
// FALSE, INVALID_SET_FILE_POINTER, INVALID_FILE_SIZE or FILE_TYPE_UNKNOWN.
TEST_F(FileIoTest, ClosedHandlesAreInvalid) {
  HANDLE h = OpenReadWrite(L"T:\\gone.bin");
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(h));
  DWORD done = 0;
  char byte = 0;
  LONG high = 0;
  LARGE_INTEGER size{};
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(ReadFile(h, &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(WriteFile(h, &byte, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(GetFileSizeEx(h, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetFileType(h), static_cast<DWORD>(FILE_TYPE_UNKNOWN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// withHigh chooses whether a high-part pointer is passed, highAfter is what it must hold after
// success, and positionAfter is the 64-bit position read back; refused moves must leave 5.
struct PointerCase {
  LONG distance;
  bool withHigh;
  LONG high;
  DWORD method;
  DWORD result;
  DWORD lastError;  // 0xDEADBEEF: untouched
  LONG highAfter;
  LONGLONG positionAfter;
};

// Each case reopens ten.bin and starts at 5. Traced: -3 from FILE_END is 10 - 3 = 7; -11 from
// FILE_END would be -1, refused with ERROR_NEGATIVE_SEEK, leaving 5; method 7 is no method, so
// ERROR_INVALID_PARAMETER.
TEST_F(FileIoTest, SetFilePointerFollowsTheWindowsRules) {
  MakeFile("ten.bin", "0123456789");
  constexpr DWORD kUntouched = 0xDEADBEEF;
  const PointerCase cases[] = {
      {4, false, 0, FILE_BEGIN, 4, kUntouched, 0, 4},
      {-3, false, 0, FILE_END, 7, kUntouched, 0, 7},
      {-11, false, 0, FILE_END, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, 0, 5},
      {-1, false, 0, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK, 0, 5},
      {3, false, 0, 7, INVALID_SET_FILE_POINTER, ERROR_INVALID_PARAMETER, 0, 5},
      {20, false, 0, FILE_BEGIN, 20, kUntouched, 0, 20},  // past the end is allowed
      // With a high part: 0x1'00000002 from the start.
      {2, true, 1, FILE_BEGIN, 2, kUntouched, 1, 0x100000002LL},
      // -1 as a 64-bit distance from the end.
      {-1, true, -1, FILE_END, 9, kUntouched, 0, 9},
      // A position whose low part is all ones is told apart by last error 0.
      {-1, true, 0, FILE_BEGIN, INVALID_SET_FILE_POINTER, ERROR_SUCCESS, 0, 0xFFFFFFFFLL},
  };
  for (const PointerCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "distance " << c.distance << " high " << c.high << " method " << c.method);
    ScopedHandle h(CreateFileW(L"T:\\ten.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.Valid());
    ASSERT_EQ(SetFilePointer(h.Get(), 5, nullptr, FILE_BEGIN), 5u);
    LONG high = c.high;
    SetLastError(kUntouched);
    EXPECT_EQ(SetFilePointer(h.Get(), c.distance, c.withHigh ? &high : nullptr, c.method),
              c.result);
    EXPECT_EQ(GetLastError(), c.lastError);
    if (c.withHigh && c.result != INVALID_SET_FILE_POINTER) {
      EXPECT_EQ(high, c.highAfter);
    }
    LARGE_INTEGER position{};
    // A zero move from FILE_CURRENT returns the full 64-bit position without changing it.
    ASSERT_TRUE(SetFilePointerEx(h.Get(), LARGE_INTEGER{}, &position, FILE_CURRENT));
    EXPECT_EQ(position.QuadPart, c.positionAfter);
  }
}

// From 0xF0000000, adding 0x7FFFFFFF gives 0x16FFFFFFF, which needs more than 32 bits. With no
// high pointer the result cannot be returned, so the call fails with ERROR_INVALID_PARAMETER and
// the pointer stays put.
TEST_F(FileIoTest, WithoutAHighPartTheResultMustFitIn32Bits) {
  ScopedHandle h(OpenReadWrite(L"T:\\far.bin"));
  ASSERT_TRUE(h.Valid());
  LARGE_INTEGER start{};
  start.QuadPart = 0xF0000000LL;
  ASSERT_TRUE(SetFilePointerEx(h.Get(), start, nullptr, FILE_BEGIN));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SetFilePointer(h.Get(), 0x7FFFFFFF, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  LARGE_INTEGER position{};
  ASSERT_TRUE(SetFilePointerEx(h.Get(), LARGE_INTEGER{}, &position, FILE_CURRENT));
  EXPECT_EQ(position.QuadPart, 0xF0000000LL);
}

TEST_F(FileIoTest, GetFileSizeSplitsLargeSizes) {
  ScopedHandle h(OpenReadWrite(L"T:\\big.bin"));
  ASSERT_TRUE(h.Valid());
  // A sparse 4 GiB + 7 file: sizes above 32 bits go to the high part.
  LARGE_INTEGER end{};
  end.QuadPart = 0x100000007LL;
  ASSERT_TRUE(SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN));
  // SetEndOfFile at the pointer makes the size 0x100000007.
  ASSERT_TRUE(SetEndOfFile(h.Get()));
  DWORD high = 0;
  SetLastError(0xDEADBEEF);
  // GetFileSize returns the low part 7 and writes the high part 1; success leaves last error
  // untouched.
  EXPECT_EQ(GetFileSize(h.Get(), &high), 7u);
  EXPECT_EQ(high, 1u);
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  LARGE_INTEGER size{};
  ASSERT_TRUE(GetFileSizeEx(h.Get(), &size));
  EXPECT_EQ(size.QuadPart, 0x100000007LL);

  // A size whose low part is all ones: last error 0 marks it as real.
  end.QuadPart = 0xFFFFFFFFLL;
  ASSERT_TRUE(SetFilePointerEx(h.Get(), end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h.Get()));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetFileSize(h.Get(), &high), INVALID_FILE_SIZE);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
}

// A sparse file of 4 GiB + 8 bytes whose last eight bytes are "ABCDEFGH":
// every read past the first 4 GiB lands where its 64-bit position says.
struct FarReadCase {
  const char* name;
  LONG low;
  LONG high;  // of SetFilePointer's distance; with `overlapped` the read's offset
  DWORD method;
  bool overlapped;
  BOOL result;
  std::string bytes;
  DWORD lastError;  // 0xDEADBEEF: untouched
  LONGLONG positionAfter;
};

// Traced: "from the start" moves to high 1, low 2, that is kFourGiB + 2, and reads "CDEFGH". "from
// the end" with high -1 is a 64-bit -3, giving kFourGiB + 5. "below 4 GiB" starts at kFourGiB - 2,
// reading two zero bytes then all eight letters. "past the end" starts at 2 * kFourGiB and fails
// with ERROR_HANDLE_EOF.
TEST_F(FileIoTest, ReadsBeyondFourGiBLandAtTheirSixtyFourBitPosition) {
  constexpr LONGLONG kFourGiB = 0x100000000LL;
  MakeFile("far.bin");
  std::filesystem::resize_file(Host("far.bin"), kFourGiB);
  { std::ofstream(Host("far.bin"), std::ios::binary | std::ios::app) << "ABCDEFGH"; }
  constexpr DWORD kUntouched = 0xDEADBEEF;
  const FarReadCase cases[] = {
      {"from the start", 2, 1, FILE_BEGIN, false, TRUE, "CDEFGH", kUntouched, kFourGiB + 8},
      {"from the end", -3, -1, FILE_END, false, TRUE, "FGH", kUntouched, kFourGiB + 8},
      {"at an offset", 4, 1, 0, true, TRUE, "EFGH", kUntouched, kFourGiB + 8},
      {"below 4 GiB", -2, 0, 0, true, TRUE, std::string(2, '\0') + "ABCDEFGH", kUntouched,
       kFourGiB + 8},
      {"past the end", 0, 2, 0, true, FALSE, "", ERROR_HANDLE_EOF, 0},
  };
  for (const FarReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedHandle h(CreateFileW(L"T:\\far.bin", GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(h.Valid());
    OVERLAPPED at{};
    if (c.overlapped) {
      // The LONG values are taken as unsigned parts, so -2 becomes 0xFFFFFFFE with OffsetHigh 0.
      at.Offset = static_cast<DWORD>(c.low);
      at.OffsetHigh = static_cast<DWORD>(c.high);
    } else {
      LONG high = c.high;
      ASSERT_NE(SetFilePointer(h.Get(), c.low, &high, c.method), INVALID_SET_FILE_POINTER);
      // Both pointer cases land above 4 GiB, so the high part comes back as 1.
      EXPECT_EQ(high, 1);
    }
    char buffer[16] = {};
    // done starts at 99 so each case checks what ReadFile writes to it.
    DWORD done = 99;
    SetLastError(kUntouched);
    EXPECT_EQ(ReadFile(h.Get(), buffer, sizeof(buffer), &done, c.overlapped ? &at : nullptr),
              c.result);
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(std::string(buffer, done), c.bytes);
    LARGE_INTEGER position{};
    ASSERT_TRUE(SetFilePointerEx(h.Get(), LARGE_INTEGER{}, &position, FILE_CURRENT));
    // The position is compared only for reads that succeeded.
    if (c.result) {
      EXPECT_EQ(position.QuadPart, c.positionAfter);
    }
  }
  // The size without its high part is the low part, no failure; a move
  // to the end without a high part cannot be told and moves nothing.
  ScopedHandle h(CreateFileW(L"T:\\far.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             0, nullptr));
  ASSERT_TRUE(h.Valid());
  SetLastError(kUntouched);
  EXPECT_EQ(GetFileSize(h.Get(), nullptr), 8u);
  EXPECT_EQ(GetLastError(), kUntouched);
  EXPECT_EQ(SetFilePointer(h.Get(), 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  LARGE_INTEGER position{};
  ASSERT_TRUE(SetFilePointerEx(h.Get(), LARGE_INTEGER{}, &position, FILE_CURRENT));
  // The refused move left the new handle's pointer at 0.
  EXPECT_EQ(position.QuadPart, 0);
}

// SetEndOfFile cuts at the pointer, here 4, so the 10 bytes become "0123"; GetFileType reports a
// disk file.
TEST_F(FileIoTest, SetEndOfFileCutsAtThePointer) {
  MakeFile("cut.txt", "0123456789");
  ScopedHandle h(OpenReadWrite(L"T:\\cut.txt", OPEN_EXISTING));
  ASSERT_TRUE(h.Valid());
  ASSERT_EQ(SetFilePointer(h.Get(), 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(h.Get()));
  EXPECT_EQ(GetFileSize(h.Get(), nullptr), 4u);
  EXPECT_EQ(ReadHost("cut.txt"), "0123");
  EXPECT_EQ(GetFileType(h.Get()), static_cast<DWORD>(FILE_TYPE_DISK));
}

// GetFileTime through a handle and GetFileAttributesExW by name must report the same last write
// time.
TEST_F(FileIoTest, FileTimesMatchTheAttributeQuery) {
  MakeFile("t.txt", "x");
  ScopedHandle h(
      CreateFileW(L"T:\\t.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(h.Valid());
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(h.Get(), nullptr, nullptr, &written));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(L"T:\\t.txt", GetFileExInfoStandard, &data));
  EXPECT_EQ(written.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, data.ftLastWriteTime.dwHighDateTime);
  // After 2000-01-01 (125911584000000000 in FILETIME units).
  const ULONGLONG ticks =
      (static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  EXPECT_GT(ticks, 125911584000000000ULL);
}

}  // namespace
