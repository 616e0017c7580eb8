// Critical sections, mutexes, semaphores, interlocked operations and the
// framework's lock classes.
#include <gtest/gtest.h>
#include <windows.h>

#include <afxmt.h>

#include <thread>
#include <vector>

namespace {

// Runs `probe` on another thread and returns its result: "what does a
// different thread see right now".
template <class F>
auto FromOtherThread(F probe) {
  // The thread is joined before the function returns, so the lambda's references to result and
  // probe stay valid. result starts value-initialised.
  decltype(probe()) result{};
  std::thread([&] { result = probe(); }).join();
  return result;
}

// A section at namespace scope is ready before any static constructor runs.
constinit CRITICAL_SECTION g_globalSection;

TEST(CriticalSection, GlobalSectionCanBeInitializedAnyTime) {
  InitializeCriticalSection(&g_globalSection);
  EXPECT_TRUE(TryEnterCriticalSection(&g_globalSection));
  LeaveCriticalSection(&g_globalSection);
  DeleteCriticalSection(&g_globalSection);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  // Entering again from the owning thread needs two leaves before other threads can enter.
  EXPECT_TRUE(TryEnterCriticalSection(&section));  // the owner enters again

  auto otherEnters = [&] {
    // A probe that gets in leaves at once, so probing does not change the section's state.
    const BOOL entered = TryEnterCriticalSection(&section);
    if (entered) LeaveCriticalSection(&section);
    return entered;
  };
  EXPECT_FALSE(FromOtherThread(otherEnters));
  LeaveCriticalSection(&section);
  EXPECT_FALSE(FromOtherThread(otherEnters));  // still held once
  LeaveCriticalSection(&section);
  EXPECT_TRUE(FromOtherThread(otherEnters));
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerialisesNestedUpdatesFromManyThreads) {
  CRITICAL_SECTION section;
  // The spin-count form must report success before the section is used.
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  int counter = 0;  // deliberately not atomic
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);
        // Reading and writing in two steps would lose updates if the section let threads overlap.
        // 4 threads × 5000 reach 20000 only when none are lost.
        const int seen = counter;
        counter = seen + 1;
        LeaveCriticalSection(&section);
        LeaveCriticalSection(&section);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
  DeleteCriticalSection(&section);
}

TEST(Mutex, OwnerMayWaitAgainAndMustReleaseAsOften) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);  // owned by this thread
  ASSERT_NE(mutex, nullptr);
  // The mutex was created owned, so this wait succeeds at once and raises the recursion to 2.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion 2

  auto otherTakes = [&] {
    const DWORD result = WaitForSingleObject(mutex, 0);
    // A probe that takes the mutex releases it at once, so looking does not change the owner.
    if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    return result;
  };
  EXPECT_EQ(FromOtherThread(otherTakes), static_cast<DWORD>(WAIT_TIMEOUT));

  // Another thread cannot release what it does not own.
  const auto otherRelease = FromOtherThread([&] {
    SetLastError(0xDEADBEEF);
    const BOOL released = ReleaseMutex(mutex);
    return std::pair<BOOL, DWORD>(released, GetLastError());
  });
  EXPECT_FALSE(otherRelease.first);
  EXPECT_EQ(otherRelease.second, static_cast<DWORD>(ERROR_NOT_OWNER));

  EXPECT_TRUE(ReleaseMutex(mutex));
  // One release leaves the recursion at 1, so another thread still cannot take the mutex.
  EXPECT_EQ(FromOtherThread(otherTakes), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // After the second release the mutex is free, and the probe takes it and gives it back.
  EXPECT_EQ(FromOtherThread(otherTakes), WAIT_OBJECT_0);

  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(ReleaseMutex(mutex));  // no longer owned
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(mutex);
}

TEST(Mutex, NamedMutexReportsAnExistingInstance) {
  SetLastError(0xDEADBEEF);
  HANDLE first = CreateMutexW(nullptr, TRUE, L"Flashwright.Test.SingleInstance");
  EXPECT_EQ(GetLastError(), 0u);
  SetLastError(0xDEADBEEF);
  // The second create opens the existing mutex, and its TRUE owner flag adds no level.
  HANDLE second = CreateMutexA(nullptr, TRUE, "Flashwright.Test.SingleInstance");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The second create did not take ownership a second time.
  EXPECT_TRUE(ReleaseMutex(second));
  EXPECT_FALSE(ReleaseMutex(first));
  CloseHandle(first);
  CloseHandle(second);
}

TEST(Semaphore, CountsDownAndRefusesToPassItsMaximum) {
  SetLastError(0xDEADBEEF);
  // An initial count above the maximum is refused.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 3, 2, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 2, nullptr);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  LONG previous = -1;
  // The count goes from 0 to the maximum of 2, and previous receives the count before the release.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 0);
  SetLastError(0xDEADBEEF);
  // One more would pass the maximum, so the release fails and the count stays at 2.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  SetLastError(0xDEADBEEF);
  // A release of zero is a parameter error.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(semaphore);
}

TEST(Interlocked, ReturnValuesFollowWindows) {
  LONG volatile value = 5;
  EXPECT_EQ(InterlockedIncrement(&value), 6);  // the new value
  EXPECT_EQ(InterlockedDecrement(&value), 5);
  EXPECT_EQ(InterlockedExchange(&value, 9), 5);  // the old value
  // ExchangeAdd returns the old value 9 and leaves 9 + 3 = 12.
  EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12);  // no match: unchanged
  EXPECT_EQ(value, 12);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);  // match: replaced
  EXPECT_EQ(value, 1);

  int a = 0;
  int b = 0;
  PVOID volatile pointer = &a;
  // The comparand &b does not match the stored &a, so nothing changes and &a comes back.
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, &b), &a);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
  EXPECT_EQ(pointer, &b);
}

TEST(Interlocked, IncrementsFromManyThreadsAreNotLost) {
  LONG volatile counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
    });
  for (std::thread& t : threads) t.join();
  // 4 threads × 10000 increments.
  EXPECT_EQ(counter, 40000);
}

TEST(AfxSync, SingleLockOnCriticalSectionHoldsForItsScope) {
  CCriticalSection section;
  auto otherEnters = [&] {
    // section is passed where a CRITICAL_SECTION pointer is expected, so the probe tries the very
    // section the lock holds.
    const BOOL entered = TryEnterCriticalSection(section);
    if (entered) LeaveCriticalSection(section);
    return entered;
  };
  {
    CSingleLock lock(&section, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(FromOtherThread(otherEnters));
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(FromOtherThread(otherEnters));
    // Locking again before the scope ends leaves the destructor a held lock to release.
    EXPECT_TRUE(lock.Lock());
  }
  EXPECT_TRUE(FromOtherThread(otherEnters));  // released by the destructor
}

TEST(AfxSync, EventAndMutexThroughSingleLock) {
  CEvent event;  // auto-reset, not signaled
  CSingleLock eventLock(&event);
  // Lock(0) on an event is a zero-timeout wait, so it fails while the event is unsignaled.
  EXPECT_FALSE(eventLock.Lock(0));
  EXPECT_TRUE(event.SetEvent());
  EXPECT_TRUE(eventLock.Lock(0));
  EXPECT_TRUE(eventLock.IsLocked());
  // Unlock does not restore the consumed signal, as the failing Lock(0) after it shows.
  eventLock.Unlock();
  EXPECT_FALSE(eventLock.Lock(0));  // consumed

  CMutex mutex;
  {
    CSingleLock lock(&mutex, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    // The mutex is passed as a handle, and another thread cannot take it while lock holds it.
    EXPECT_EQ(FromOtherThread([&] { return WaitForSingleObject(mutex, 0); }),
              static_cast<DWORD>(WAIT_TIMEOUT));
  }
  // Leaving the scope ran the lock's destructor, which released the mutex, so another thread takes
  // it and hands it back.
  EXPECT_EQ(FromOtherThread([&] {
              const DWORD result = WaitForSingleObject(mutex, 0);
              if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
              return result;
            }),
            WAIT_OBJECT_0);
}

}  // namespace
