/*
 * Checks that CreateFileW on the T: test drive answers the way Windows does. It covers which
 * dispositions create, open or truncate, which bad names and arguments fail with which last error,
 * and how the share modes of open handles refuse later opens. It also covers read-only and
 * delete-on-close files, and which names go to the machine's device opener. Most tests walk a
 * table of cases and set last error to a sentinel before each call, so a call that leaves it
 * untouched is caught. Each case then compares the handle, GetLastError and the host file's bytes.
 * Raw HANDLEs appear where a test must close at a chosen point.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "file_test_drive.h"
#include "platform/text.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace {

using flashwright_test::ScopedHandle;
using flashwright_test::TestDrive;

// Fixture whose Open fills CreateFileW's security and template arguments with nullptr, so cases
// name only access, share, disposition and flags.
class CreateFileTest : public TestDrive {
 protected:
  // Flags default to FILE_ATTRIBUTE_NORMAL; the folder, read-only-creation and delete-on-close
  // tests pass their own.
  [[nodiscard]] static HANDLE Open(const wchar_t* name, DWORD access, DWORD share,
                                   DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileW(name, access, share, nullptr, disposition, flags, nullptr);
  }
};

// One disposition row: whether f.bin holds "old" before the call, the disposition, whether a
// handle must come back, the expected last error and the host content afterwards.
struct DispositionCase {
  bool exists;
  DWORD disposition;
  bool opens;
  DWORD lastError;
  std::string contentAfter;  // of the host file, "-" when it must not exist
};

// Every row lists a last error even on success, because the table expects successful opens to
// overwrite the sentinel: ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS find the file,
// ERROR_SUCCESS otherwise.
TEST_F(CreateFileTest, DispositionsFollowWindows) {
  // Reading two rows: an existing file with CREATE_NEW fails with ERROR_FILE_EXISTS and keeps
  // "old"; an existing file with CREATE_ALWAYS opens, reports ERROR_ALREADY_EXISTS and is left
  // empty.
  const DispositionCase cases[] = {
      {false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
      {false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, "-"},
      {true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "exists " << c.exists << " disposition " << c.disposition);
    // Each row starts from a known state, since the previous row may have created or truncated
    // f.bin; rows marked exists recreate it with "old".
    std::filesystem::remove(Host("f.bin"));
    if (c.exists) MakeFile("f.bin", "old");
    // Sentinel value: if the call never writes last error, the comparison with lastError fails.
    SetLastError(0xDEADBEEF);
    // Share mode 0 with read-write access; h goes out of scope at the end of the iteration, before
    // the next row removes the file.
    ScopedHandle h(Open(L"T:\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, c.disposition));
    EXPECT_EQ(h.Valid(), c.opens);
    EXPECT_EQ(GetLastError(), c.lastError);
    // "-" marks rows where a refused open must leave no file behind.
    if (c.contentAfter == "-") {
      EXPECT_FALSE(HostExists("f.bin"));
    } else {
      EXPECT_EQ(ReadHost("f.bin"), c.contentAfter);
    }
  }
}

// A request that must fail: name (nullptr allowed), access, disposition, flags and the last error
// it must leave.
struct ErrorCase {
  const wchar_t* name;
  DWORD access;
  DWORD disposition;
  DWORD flags;
  DWORD lastError;
};

// The table encodes these rules. A disposition of 0, or 6 (above TRUNCATE_EXISTING), is
// ERROR_INVALID_PARAMETER, as is TRUNCATE_EXISTING without write access. A missing folder or a
// file used as a folder gives ERROR_PATH_NOT_FOUND, while a missing last part gives
// ERROR_FILE_NOT_FOUND. Characters '?' and 1 to 31 give ERROR_INVALID_NAME. A folder without
// backup semantics gives ERROR_ACCESS_DENIED.
TEST_F(CreateFileTest, RefusesBadRequestsWithTheWindowsError) {
  MakeFile("data/file.txt", "x");
  MakeDir("folder");
  // Q: is left with no mapping so the Q:\file.txt row exercises an unknown drive letter.
  platform::RemoveDriveMapping(L'Q');
  const ErrorCase cases[] = {
      {nullptr, GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {L"", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {L"T:\\data\\file.txt", GENERIC_READ, 0, 0, ERROR_INVALID_PARAMETER},
      {L"T:\\data\\file.txt", GENERIC_READ, 6, 0, ERROR_INVALID_PARAMETER},
      {L"T:\\data\\file.txt", GENERIC_READ, TRUNCATE_EXISTING, 0, ERROR_INVALID_PARAMETER},
      {L"T:\\nofolder\\file.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {L"T:\\nofolder\\file.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
      {L"T:\\data\\file.txt\\x", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {L"T:\\data\\missing.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_FILE_NOT_FOUND},
      {L"Q:\\file.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_PATH_NOT_FOUND},
      {L"\\\\server\\share\\file.txt", GENERIC_READ, OPEN_EXISTING, 0, ERROR_BAD_NETPATH},
      {L"T:\\data\\a?b", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      // Control characters 1 to 31 name no file, the last of them included.
      {L"T:\\data\\\x01name", GENERIC_READ, OPEN_EXISTING, 0, ERROR_INVALID_NAME},
      {L"T:\\data\\a\x1F.txt", GENERIC_WRITE, CREATE_ALWAYS, 0, ERROR_INVALID_NAME},
      {L"T:\\folder", GENERIC_READ, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
      {L"T:\\folder", GENERIC_READ, CREATE_NEW, FILE_FLAG_BACKUP_SEMANTICS, ERROR_FILE_EXISTS},
      {L"T:\\folder", GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_BACKUP_SEMANTICS,
       ERROR_ACCESS_DENIED},
  };
  for (const ErrorCase& c : cases) {
    // The trace prints "(null)" for the nullptr row, because building a std::wstring from a null
    // pointer is undefined.
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.name ? c.name : L"(null)")) +
                 " disposition " + std::to_string(c.disposition));
    SetLastError(0xDEADBEEF);
    // Every row uses FILE_SHARE_READ, and no other handle is open, so none can fail for sharing.
    HANDLE h = Open(c.name, c.access, FILE_SHARE_READ, c.disposition, c.flags);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.lastError);
    // Closes a handle that a row got by mistake, so it cannot hold file.txt open for later rows.
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  // None of the refused opens, the TRUNCATE_EXISTING row included, may change file.txt.
  EXPECT_EQ(ReadHost("data/file.txt"), "x");
}

// The name is upper-cased and ends in a backslash, so folder lookup must ignore case and a
// trailing separator.
TEST_F(CreateFileTest, FoldersOpenWithBackupSemanticsOnly) {
  MakeDir("folder");
  SetLastError(0xDEADBEEF);
  ScopedHandle dir(Open(L"T:\\FOLDER\\", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS));
  ASSERT_TRUE(dir.Valid());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  char byte = 0;
  // read starts at 7 so the test sees a failed ReadFile write 0 to it.
  DWORD read = 7;
  SetLastError(0xDEADBEEF);
  // A folder handle has no data stream, so ReadFile fails with ERROR_INVALID_FUNCTION.
  EXPECT_FALSE(ReadFile(dir.Get(), &byte, 1, &read, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(read, 0u);
}

// Two opens of shared.txt: the first handle's access and share, the second's, and whether the
// second must open.
struct ShareCase {
  DWORD firstAccess;
  DWORD firstShare;
  DWORD secondAccess;
  DWORD secondShare;
  bool secondOpens;
};

// Both directions are checked: the second open's access must be allowed by the first handle's
// share, and the first handle's access must be allowed by the second's share. Example: first
// GENERIC_WRITE sharing R, second GENERIC_READ sharing only R; the second fails because it does
// not share write with the existing writer.
TEST_F(CreateFileTest, SharingIsCheckedBothWays) {
  MakeFile("shared.txt", "keep");
  // Short names keep the table rows on one line each.
  constexpr DWORD R = FILE_SHARE_READ;
  constexpr DWORD W = FILE_SHARE_WRITE;
  constexpr DWORD D = FILE_SHARE_DELETE;
  // The table encodes these rules. Access of only FILE_READ_ATTRIBUTES or SYNCHRONIZE conflicts
  // with nothing, even at share 0. DELETE access needs the second opener to share delete.
  // FILE_APPEND_DATA counts as writing against a share of read only. GENERIC_ALL holds write and
  // delete, which a second share of read only refuses.
  const ShareCase cases[] = {
      {GENERIC_READ, R, GENERIC_READ, R, true},
      {GENERIC_READ, R, GENERIC_WRITE, R | W, false},  // new access vs existing share
      {GENERIC_READ, R, GENERIC_READ, R | W, true},
      {GENERIC_WRITE, R, GENERIC_READ, R, false},  // new share vs existing access
      {GENERIC_WRITE, R, GENERIC_READ, R | W, true},
      {GENERIC_WRITE, R | W, GENERIC_WRITE, R | W, true},
      {GENERIC_READ, 0, GENERIC_READ, R | W | D, false},
      {FILE_READ_ATTRIBUTES, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // attributes only
      {GENERIC_READ | GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 0, true},
      {DELETE, R | W, GENERIC_READ, R | W, false},
      {DELETE, R | W, GENERIC_READ, R | W | D, true},
      {FILE_READ_DATA, R, FILE_APPEND_DATA, R | W, false},
      {GENERIC_ALL, R | W | D, GENERIC_READ, R, false},
  };
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                    << c.secondAccess << "/" << c.secondShare);
    // No other handle is open at this point, so the first open must always succeed.
    ScopedHandle first(Open(L"T:\\shared.txt", c.firstAccess, c.firstShare, OPEN_EXISTING));
    ASSERT_TRUE(first.Valid());
    SetLastError(0xDEADBEEF);
    // A refused CREATE_ALWAYS must not truncate the file.
    ScopedHandle second(Open(L"T:\\SHARED.TXT", c.secondAccess, c.secondShare,
                             (c.secondAccess & GENERIC_WRITE) ? OPEN_ALWAYS : OPEN_EXISTING));
    // The second open spells the name SHARED.TXT, so a difference in case alone must not escape
    // the share check.
    EXPECT_EQ(second.Valid(), c.secondOpens);
    if (!c.secondOpens) {
      // Sharing refusals must report ERROR_SHARING_VIOLATION specifically, not a generic access
      // error.
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    // Write opens use OPEN_ALWAYS, which does not truncate, and nothing is written, so "keep" must
    // survive every row.
    EXPECT_EQ(ReadHost("shared.txt"), "keep");
  }
}

// A CREATE_ALWAYS refused for sharing must fail before truncating. Once the conflicting handle
// closes, the same request succeeds and empties the file.
TEST_F(CreateFileTest, RefusedTruncationLeavesTheDataAndClosingReleasesTheShare) {
  MakeFile("log.txt", "data");
  // first is a raw HANDLE so the test can close it at a chosen moment.
  HANDLE first = Open(L"T:\\log.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  SetLastError(0xDEADBEEF);
  // first shares only read, so this GENERIC_WRITE open is refused.
  EXPECT_EQ(Open(L"T:\\log.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(ReadHost("log.txt"), "data");
  // Closing first drops its share claim; if it stayed, the share-0 open below would still fail.
  ASSERT_TRUE(CloseHandle(first));
  ScopedHandle second(Open(L"T:\\log.txt", GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_TRUE(second.Valid());
  // CREATE_ALWAYS on the existing file truncates it to zero bytes.
  EXPECT_EQ(ReadHost("log.txt"), "");
}

// One open attempt on the read-only file: access, disposition and whether it must succeed.
struct ReadOnlyCase {
  DWORD access;
  DWORD disposition;
  bool opens;
};

// The read-only attribute set through the T: name must hold for later opens. Data writes, appends,
// DELETE, CREATE_ALWAYS and TRUNCATE_EXISTING are refused with ERROR_ACCESS_DENIED. Plain reading
// and FILE_WRITE_ATTRIBUTES are allowed.
TEST_F(CreateFileTest, ReadOnlyFilesRefuseWritesAndDeletes) {
  MakeFile("ro.txt", "fixed");
  ASSERT_TRUE(SetFileAttributesW(L"T:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  const ReadOnlyCase cases[] = {
      {GENERIC_READ, OPEN_EXISTING, true},
      {FILE_WRITE_ATTRIBUTES, OPEN_EXISTING, true},
      {GENERIC_WRITE, OPEN_EXISTING, false},
      {FILE_APPEND_DATA, OPEN_EXISTING, false},
      {DELETE, OPEN_EXISTING, false},
      {GENERIC_READ, CREATE_ALWAYS, false},
      {GENERIC_READ | GENERIC_WRITE, TRUNCATE_EXISTING, false},
  };
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access << " disposition " << c.disposition);
    SetLastError(0xDEADBEEF);
    ScopedHandle h(Open(L"T:\\ro.txt", c.access, FILE_SHARE_READ, c.disposition));
    EXPECT_EQ(h.Valid(), c.opens);
    // Allowed opens must overwrite the sentinel with ERROR_SUCCESS.
    EXPECT_EQ(GetLastError(), c.opens ? ERROR_SUCCESS : static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(ReadHost("ro.txt"), "fixed");
}

// The read-only attribute given with CREATE_NEW is stored on the file, yet the creating handle
// keeps its write access. The attributes read back afterwards are READONLY with ARCHIVE added.
TEST_F(CreateFileTest, NewReadOnlyFileIsWritableThroughItsCreatingHandle) {
  SetLastError(0xDEADBEEF);
  ScopedHandle h(Open(L"T:\\new.txt", GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(h.Valid());
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h.Get(), "abc", 3, &written, nullptr));
  EXPECT_EQ(written, 3u);
  EXPECT_EQ(GetFileAttributesW(L"T:\\new.txt"),
            static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(ReadHost("new.txt"), "abc");
}

// The creator shares read and delete; the file exists on the host while the handle is open.
TEST_F(CreateFileTest, DeleteOnCloseRemovesTheFileWithTheLastHandle) {
  HANDLE temp = Open(L"T:\\scratch.tmp", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                     CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(HostExists("scratch.tmp"));
  // Others must share delete with it.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(
      Open(L"T:\\scratch.tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING),
      INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  ASSERT_TRUE(CloseHandle(temp));
  // temp was the only handle, so closing it removes the file from the host.
  EXPECT_FALSE(HostExists("scratch.tmp"));
}

// Eight threads each open and close busy.txt fifty times with shared read access, 400 opens in
// all. Any failed open or close is counted, which stresses the share bookkeeping under concurrent
// access.
TEST_F(CreateFileTest, ConcurrentSharedOpensAllSucceed) {
  MakeFile("busy.txt", "x");
  std::atomic<int> failures{0};
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Only failures is captured, by reference; it is atomic because every thread increments it.
    threads.emplace_back([&failures] {
      for (int i = 0; i < 50; ++i) {
        HANDLE h = CreateFileW(L"T:\\BUSY.txt", GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        // A failed CloseHandle counts too, since a handle left open would keep its share claim.
        if (h == INVALID_HANDLE_VALUE || !CloseHandle(h)) ++failures;
      }
    });
  }
  // Joining first makes every increment visible before failures is read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Every claim was released: an exclusive open works again.
  ScopedHandle exclusive(Open(L"T:\\busy.txt", GENERIC_WRITE, 0, OPEN_EXISTING));
  EXPECT_TRUE(exclusive.Valid());
}

// Device namespace names go to the machine's device opener; "\\?\X:\" names
// are file paths and never reach it. An open fault on the machine shows which
// names reached it.
TEST_F(CreateFileTest, DeviceNamespaceNamesGoToTheDeviceOpener) {
  MakeFile("plain.txt");
  // faults is machine-wide state, so the test clears it at the end.
  sim::Faults& faults = sim::Machine::Current().GetFaults();
  const wchar_t* devices[] = {L"\\\\.\\PhysicalDrive0", L"\\\\?\\scsi#disk&ven_x#1#{guid}",
                              L"\\\\.\\T:"};
  for (const wchar_t* name : devices) {
    // Arms one failure for exactly this name, so ERROR_ACCESS_DENIED can only come from the device
    // opener having seen it.
    faults.FailOpenOnce(name, ERROR_ACCESS_DENIED);
    SetLastError(0xDEADBEEF);
    HANDLE h = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << platform::ToUtf8(name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << platform::ToUtf8(name);
  }
  const wchar_t* file = L"\\\\?\\T:\\plain.txt";
  faults.FailOpenOnce(file, ERROR_ACCESS_DENIED);
  ScopedHandle opened(
      CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_TRUE(opened.Valid());
  faults.Clear();
}

}  // namespace
