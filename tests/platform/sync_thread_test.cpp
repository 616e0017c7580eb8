// CreateThread, suspended starts, exit codes and thread identity.
#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

// Job is shared by address between a test and RunJob, so it must outlive the thread; the test
// reads seenThreadId and result-related state only after waiting on the thread handle.
struct Job {
  HANDLE go = nullptr;  // the thread waits for it when set
  // Atomic because a test may read ran while the thread could still be setting it, as the
  // suspended-start test does.
  std::atomic<bool> ran{false};
  DWORD seenThreadId = 0;
  DWORD result = 0;
};

// RunJob is the thread routine. It marks the job as run, records the id it runs under, and blocks
// on go if set. It then returns result, which becomes the thread's exit code.
DWORD RunJob(LPVOID parameter) {
  auto* job = static_cast<Job*>(parameter);
  job->ran = true;
  job->seenThreadId = GetCurrentThreadId();
  if (job->go != nullptr) WaitForSingleObject(job->go, INFINITE);
  return job->result;
}

// A manual-reset event holds the thread inside RunJob, so STILL_ACTIVE and a zero-timeout
// WAIT_TIMEOUT are checked while it certainly has not returned.
TEST(Threads, ExitCodeIsStillActiveUntilTheRoutineReturns) {
  Job job;
  job.go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  job.result = 42;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, 0, &id);
  ASSERT_NE(thread, nullptr);

  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(thread, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  SetEvent(job.go);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signaled
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // The id CreateThread reported through its last argument must equal the one the thread itself
  // saw, and must differ from the test thread's id.
  EXPECT_EQ(job.seenThreadId, id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(thread);
  CloseHandle(job.go);
}

// CREATE_SUSPENDED starts the count at 1. SuspendThread returns 1 and raises it to 2. The first
// ResumeThread returns 2 and leaves 1, so the thread is still held; the second returns 1, reaches
// 0, and the thread runs.
TEST(Threads, SuspendedThreadStartsWhenItsCountReachesZero) {
  Job job;
  job.result = 7;
  HANDLE thread = CreateThread(nullptr, 0, RunJob, &job, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // A 10 ms wait only shows that nothing ran in that window; ran staying false is the real check.
  EXPECT_EQ(WaitForSingleObject(thread, 10), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(job.ran);

  EXPECT_EQ(SuspendThread(thread), 1u);  // previous counts
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(WaitForSingleObject(thread, 10), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(job.ran);
  EXPECT_EQ(ResumeThread(thread), 1u);  // starts now

  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(job.ran);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  // Resuming a thread that has already ended reports a previous count of 0.
  EXPECT_EQ(ResumeThread(thread), 0u);

  // The sentinel is set first so the check below proves SuspendThread set the error itself rather
  // than leaving an older one.
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));  // only before the start
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  CloseHandle(thread);
}

// With bWaitAll TRUE, WAIT_OBJECT_0 comes back only when all three threads have ended, so every
// job's fields can be read afterwards without further synchronisation.
TEST(Threads, ThreadHandlesJoinAWaitAll) {
  Job jobs[3];
  HANDLE threads[3];
  for (int i = 0; i < 3; ++i) {
    jobs[i].result = static_cast<DWORD>(100 + i);
    threads[i] = CreateThread(nullptr, 0, RunJob, &jobs[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
  std::set<DWORD> ids;
  for (int i = 0; i < 3; ++i) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(threads[i], &code));
    EXPECT_EQ(code, static_cast<DWORD>(100 + i));
    ids.insert(jobs[i].seenThreadId);
    // Each thread id is also expected to be a multiple of four.
    EXPECT_EQ(jobs[i].seenThreadId % 4, 0u);
    CloseHandle(threads[i]);
  }
  // Three entries in the set mean each thread ran under an id of its own.
  EXPECT_EQ(ids.size(), 3u);
}

// An event is a valid handle of the wrong kind, so it must be refused with ERROR_INVALID_HANDLE
// exactly like null and INVALID_HANDLE_VALUE.
TEST(Threads, BadHandlesAndParameters) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // a handle, but no thread
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, event}) {
    DWORD code = 0xDEADBEEF;
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(GetExitCodeThread(bad, &code));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(ResumeThread(bad), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(SuspendThread(bad), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  CloseHandle(event);

  SetLastError(0xDEADBEEF);
  // A null start routine makes CreateThread fail with ERROR_INVALID_PARAMETER instead of creating
  // a thread.
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Threads, IdentityOfTheCaller) {
  // Both calls return fixed pseudo-handles, -1 for the process and -2 for the thread, not handles
  // that need closing.
  EXPECT_EQ(GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)));
  EXPECT_EQ(GetCurrentThread(), reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)));
  // The process id is the host process's getpid value.
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  const DWORD mine = GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(GetCurrentThreadId(), mine);  // stable
  DWORD other = 0;
  // join makes the write to other visible before the checks; a std::thread must get a nonzero id
  // distinct from the caller's.
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, mine);
}

}  // namespace
