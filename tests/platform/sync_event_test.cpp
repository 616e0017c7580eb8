// Events and the wait functions.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "clock_test_support.h"

namespace {

// Closes the handles of a test even when an assertion ends it early.
class Handles {
 public:
  // Each handle passed to Add is closed here, null ones from failed creates included.
  ~Handles() {
    for (HANDLE h : handles_) CloseHandle(h);
  }
  // A null handle is marked as a failure but still recorded and returned, so the test goes on.
  HANDLE Add(HANDLE h) {
    EXPECT_NE(h, nullptr);
    handles_.push_back(h);
    return h;
  }
  HANDLE Event(bool manualReset, bool signaled) {
    return Add(CreateEventW(nullptr, manualReset, signaled, nullptr));
  }

 private:
  std::vector<HANDLE> handles_;
};

// Returns the value of an event handle after closing it, so calls on it take the stale-handle
// path.
HANDLE ClosedHandle() {
  HANDLE h = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(h);
  return h;
}

TEST(Events, CreateSetsLastErrorToSuccess) {
  Handles handles;
  // The sentinel is set first, so the check shows that a successful create resets the last error
  // to 0.
  SetLastError(0xDEADBEEF);
  handles.Add(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  EXPECT_EQ(GetLastError(), 0u);
}

TEST(Events, ManualResetStaysSignaledUntilReset) {
  Handles handles;
  HANDLE event = handles.Event(true, true);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  SetLastError(0xDEADBEEF);
  EXPECT_TRUE(ResetEvent(event));
  // Unlike creation, a successful ResetEvent leaves the last error untouched.
  EXPECT_EQ(GetLastError(), 0xDEADBEEFu);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

TEST(Events, AutoResetIsConsumedByOneWait) {
  Handles handles;
  HANDLE event = handles.Event(false, false);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(SetEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
  Handles handles;
  HANDLE event = handles.Event(false, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    // Both waiters block on the same auto-reset event, and each SetEvent must release exactly one
    // of them.
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0) ++woken;
    });
  }
  auto waitFor = [&](int count) {
    // Polls in 1 ms steps, for up to about two seconds, until count waiters have woken.
    for (int i = 0; i < 2000 && woken < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  SetEvent(event);
  waitFor(1);
  // The extra 20 ms gives the second waiter time to wake wrongly before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(woken, 1);
  SetEvent(event);
  waitFor(2);
  EXPECT_EQ(woken, 2);
  for (std::thread& t : waiters) t.join();
  // Each release consumed its signal, so the event ends unsignaled.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Events, SetFromAnotherThreadWakesAnInfiniteWait) {
  Handles handles;
  HANDLE event = handles.Event(false, false);
  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetEvent(event);
  });
  // The setter's 10 ms delay makes this wait block before the signal arrives.
  EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST(Events, BadHandlesFailWithInvalidHandle) {
  Handles handles;
  HANDLE mutex = handles.Add(CreateMutexW(nullptr, FALSE, nullptr));
  const HANDLE closed = ClosedHandle();
  // Null, INVALID_HANDLE_VALUE and a closed handle must each fail with ERROR_INVALID_HANDLE in all
  // three calls.
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, closed}) {
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(SetEvent(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0xDEADBEEF);
    EXPECT_FALSE(ResetEvent(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0xDEADBEEF);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  // A mutex is waitable but no event.
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Events, NamedEventsAreSharedAndNamesHaveOneKind) {
  Handles handles;
  SetLastError(0xDEADBEEF);
  HANDLE first = handles.Add(CreateEventW(nullptr, TRUE, FALSE, L"Flashwright.Test.Shared"));
  EXPECT_EQ(GetLastError(), 0u);
  SetLastError(0xDEADBEEF);
  // The narrow create opens the same object. It reports ERROR_ALREADY_EXISTS and returns a
  // distinct handle, and a signal set through first is seen through second.
  HANDLE second = handles.Add(CreateEventA(nullptr, TRUE, FALSE, "Flashwright.Test.Shared"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_TRUE(SetEvent(first));
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);

  SetLastError(0xDEADBEEF);
  // A name already taken by an event cannot be created as a mutex, and the failure reads
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, L"Flashwright.Test.Shared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Events, NameIsFreedWithTheLastHandle) {
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, L"Flashwright.Test.Transient");
  CloseHandle(event);
  SetLastError(0xDEADBEEF);
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, L"Flashwright.Test.Transient");
  EXPECT_EQ(GetLastError(), 0u);
  // The new event starts unsignaled although the old one was created signaled, so the name no
  // longer refers to the closed object.
  EXPECT_EQ(WaitForSingleObject(fresh, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(fresh);
}

TEST(WaitForMultiple, WaitAnyReturnsTheLowestSignaledIndexAndConsumesOnlyIt) {
  Handles handles;
  HANDLE events[] = {handles.Event(false, false), handles.Event(false, true),
                     handles.Event(false, true)};
  // Events 1 and 2 are signaled. Each wait-any returns the lowest signaled index and resets only
  // that event, so the calls give 1, then 2, then a timeout.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(WaitForMultiple, WaitAllTakesNothingUntilAllAreSignaled) {
  Handles handles;
  HANDLE events[] = {handles.Event(false, true), handles.Event(false, false)};
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The first event's signal was not consumed by the failed wait-all.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);

  // The check above consumed the signal of events[0], so it is set again before the blocking
  // wait-all.
  SetEvent(events[0]);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    SetEvent(events[1]);
  });
  // Wait-all returns WAIT_OBJECT_0 once both events are signaled. It consumes both auto-reset
  // signals, as the two checks after it show.
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, INFINITE), WAIT_OBJECT_0);
  setter.join();
  EXPECT_EQ(WaitForSingleObject(events[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(events[1], 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(WaitForMultiple, ParameterAndHandleErrors) {
  Handles handles;
  HANDLE event = handles.Event(true, true);
  const HANDLE closed = ClosedHandle();
  // One handle more than the limit, every entry the same event.
  std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, event);
  struct Case {
    const char* what;
    DWORD count;
    std::vector<HANDLE> handles;
    BOOL waitAll;
    DWORD error;
  };
  // The no-handles case still passes a one-element vector, so only the zero count is at fault.
  const Case cases[] = {
      {"no handles", 0, {event}, FALSE, ERROR_INVALID_PARAMETER},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, tooMany, FALSE, ERROR_INVALID_PARAMETER},
      {"closed among good", 2, {event, closed}, FALSE, ERROR_INVALID_HANDLE},
      {"null among good", 2, {event, nullptr}, TRUE, ERROR_INVALID_HANDLE},
      {"same object twice in wait-all", 2, {event, event}, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0xDEADBEEF);
    // Each case fails without waiting, and the last error tells a bad count or duplicate apart
    // from a bad handle.
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles.data(), c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The same object twice is fine when any one will do.
  HANDLE twice[] = {event, event};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

class ScaledWaits : public clock_test::ClockTest {};

TEST_F(ScaledWaits, TimeOutIsInMachineMilliseconds) {
  // After SetScale(1000), the three 30,000 ms timeouts must add up to at least 90 seconds on the
  // platform clock. Real time must stay under 30 seconds.
  platform::clock::SetScale(1000);
  Handles handles;
  HANDLE events[] = {handles.Event(false, false), handles.Event(true, false)};
  const ULONGLONG before = platform::clock::NowUtc();
  const auto realBefore = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(events[0], 30'000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 30'000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 30'000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(platform::clock::NowUtc() - before, 90 * platform::clock::kTicksPerSecond);
  EXPECT_LT(std::chrono::steady_clock::now() - realBefore, std::chrono::seconds(30));
}

}  // namespace
