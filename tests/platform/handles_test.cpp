/*
 * Checks the platform's handle table and last error. A registered kernel object gets a handle that
 * is neither null nor INVALID_HANDLE_VALUE and is a multiple of four. The handle can be looked up
 * as its type and counts as open. CloseHandle runs the object's close hook once and takes the
 * handle out of the table. Handles the table never issued fail with ERROR_INVALID_HANDLE, and each
 * thread keeps its own last error.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <thread>

#include "platform/kernel_object.h"

namespace {

struct Probe : platform::KernelObject {
  explicit Probe(int* closed) : closed_(closed) {}
  void OnHandleClosed() override { ++*closed_; }
  int* closed_;
};

TEST(Handles, RegisterLookupAndClose) {
  int closed = 0;
  const size_t before = platform::OpenHandleCount();
  HANDLE h = platform::RegisterHandle(std::make_shared<Probe>(&closed));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(h) % 4, 0u);
  EXPECT_NE(platform::LookupHandleAs<Probe>(h), nullptr);
  EXPECT_EQ(platform::OpenHandleCount(), before + 1);

  // The sentinel is left in place to show that a successful close does not need to clear it.
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(platform::LookupHandle(h), nullptr);
  EXPECT_EQ(platform::OpenHandleCount(), before);
}

TEST(Handles, CloseOfUnknownHandleFailsWithInvalidHandle) {
  for (HANDLE h :
       {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(0x7ffffff0)}) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  DWORD seen = 0xDEADBEEF;
  std::thread([&] {
    seen = GetLastError();
    SetLastError(87);
  }).join();
  // A new thread starts with last error 0, and its SetLastError(87) leaves this thread's 5
  // untouched.
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}

}  // namespace
