// Messages between threads: posted messages keep their order, a message sent
// from another thread is handled before those posted earlier and its sender
// waits for the answer, and a worker CWinThread serves its thread messages
// through its message map.
#include <gtest/gtest.h>

#include <atomic>

#include "gui_test_support.h"

namespace gui_test {
namespace {

// Each message number sits above WM_USER; WM_UNMAPPED has no entry in the worker's message map, so
// posting it checks that a thread message without a handler reaches no handler, and WM_FROM_WORKER
// is what the worker posts back to the dialog.
constexpr UINT WM_WORK = WM_USER + 1;
constexpr UINT WM_UNMAPPED = WM_USER + 3;
constexpr UINT WM_FINISH = WM_USER + 5;
constexpr UINT WM_FROM_WORKER = WM_USER + 33;

// Counts WorkerThread destructor runs, so the test can tell whether ending the thread also deleted
// its object.
std::atomic<int> g_destroyed{0};
// Thread id that ran InitInstance; it stays 0 until the thread starts, which shows that a
// suspended thread has run nothing.
std::atomic<DWORD> g_initThread{0};
// Window that OnWork answers. The script sets it to the dialog and clears it again, so a worker in
// a later test posts nothing.
HWND g_replyWindow = nullptr;

// CWinThread subclass whose handlers record each thread message with the handling thread's id; its
// message map routes only WM_WORK and WM_FINISH.
class WorkerThread : public CWinThread {
  DECLARE_DYNCREATE(WorkerThread)

 public:
  ~WorkerThread() override { ++g_destroyed; }
  BOOL InitInstance() override {
    g_initThread = GetCurrentThreadId();
    return TRUE;
  }
  Recorder recorder;

 protected:
  afx_msg void OnWork(WPARAM wParam, LPARAM lParam) {
    recorder.Add(WM_WORK, wParam, lParam);
    // The reply carries the same wParam, so the dialog's record shows the order the worker handled
    // its work in.
    if (g_replyWindow != nullptr) ::PostMessageW(g_replyWindow, WM_FROM_WORKER, wParam, 0);
  }
  afx_msg void OnFinish(WPARAM wParam, LPARAM) {
    recorder.Add(WM_FINISH, wParam, 0);
    // The exit code is the message's wParam. The object is deleted here only when m_bAutoDelete is
    // set; the test clears it.
    AfxEndThread(static_cast<UINT>(wParam), TRUE);
  }

  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(WorkerThread, CWinThread)

BEGIN_MESSAGE_MAP(WorkerThread, CWinThread)
ON_THREAD_MESSAGE(WM_WORK, &WorkerThread::OnWork)
ON_THREAD_MESSAGE(WM_FINISH, &WorkerThread::OnFinish)
END_MESSAGE_MAP()

TEST(ThreadMessages, SentMessageIsHandledBeforeEarlierPostsAndItsSenderGetsTheAnswer) {
  TestDialog dialog;
  LRESULT answer = 0;
  std::thread sender;
  dialog.onInit = [&](TestDialog& self) {
    // While this handler runs, the dialog's thread is busy: three posts wait
    // in its queue when another thread sends.
    for (WPARAM i = 1; i <= 3; ++i) self.PostMessage(WM_TEST_RECORD, i, 0);
    // The sender blocks in SendMessageW until the dialog's thread handles the message; the test
    // expects 11 for wParam 10.
    sender = std::thread([&] { answer = ::SendMessageW(self.m_hWnd, WM_TEST_SENT, 10, 0); });
    // Looking at the queue handles what was sent to this thread (and
    // nothing that was posted).
    const ULONGLONG start = GetTickCount64();
    // PeekMessageW delivers pending sent messages even with PM_NOREMOVE. The loop gives up after
    // 20000 ms, and the assertion below then fails.
    while (self.recorder.WParams(WM_TEST_SENT).empty() && GetTickCount64() - start < 20000) {
      MSG peeked{};
      ::PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
      Sleep(1);
    }
    ASSERT_EQ(self.recorder.WParams(WM_TEST_SENT), (std::vector<WPARAM>{10}));
    EXPECT_TRUE(self.recorder.WParams(WM_TEST_RECORD).empty());
    // The test expects DoModal to return this wParam, 7.
    self.PostMessage(WM_TEST_END, 7, 0);
  };
  EXPECT_EQ(dialog.DoModal(), 7);
  sender.join();
  EXPECT_EQ(answer, 11);
  const auto handled = dialog.recorder.All();
  // Four records: the sent message first, then the three posts in their order.
  ASSERT_EQ(handled.size(), 4u);
  EXPECT_EQ(handled[0].message, WM_TEST_SENT);
  EXPECT_EQ(dialog.recorder.WParams(WM_TEST_RECORD), (std::vector<WPARAM>{1, 2, 3}));
  for (const Handled& h : handled) EXPECT_EQ(h.threadId, platform::gui::UiThreadId());
}

TEST(ThreadMessages, PostsFromManyThreadsKeepEachSendersOrder) {
  TestDialog dialog;
  constexpr int kSenders = 4;
  constexpr int kEach = 50;
  dialog.script = [&](TestDialog& self) {
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
      // Each value is s * 1000 + i with i below 1000; for example, sender 3's eighth post is 3007.
      senders.emplace_back([&self, s] {
        for (int i = 0; i < kEach; ++i) {
          ::PostMessageW(self.m_hWnd, WM_TEST_RECORD, static_cast<WPARAM>(s * 1000 + i), 0);
        }
      });
    }
    for (auto& t : senders) t.join();
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  const auto values = dialog.recorder.WParams(WM_TEST_RECORD);
  ASSERT_EQ(values.size(), static_cast<std::size_t>(kSenders * kEach));
  // Only the order within each sender is checked; posts from different senders may interleave
  // freely.
  int next[kSenders] = {};
  for (WPARAM v : values) {
    const auto s = static_cast<int>(v / 1000);
    EXPECT_EQ(static_cast<int>(v % 1000), next[s]++) << "sender " << s;
  }
}

TEST(ThreadMessages, PostToMissingWindowOrThreadFails) {
  // A known value set before each call shows that the error code read afterwards was set by the
  // failing call.
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(::PostMessageW(reinterpret_cast<HWND>(0x4), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  SetLastError(0xDEADBEEF);
  EXPECT_FALSE(::PostThreadMessageW(0xFFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(::SendMessageW(reinterpret_cast<HWND>(0x4), WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(ThreadMessages, WorkerThreadServesItsMapInOrderAndEndsKeepingItsObject) {
  g_destroyed = 0;
  g_initThread = 0;
  TestDialog dialog;
  DWORD exitCode = 0;
  WorkerThread* worker = nullptr;
  dialog.script = [&](TestDialog& self) {
    g_replyWindow = self.m_hWnd;
    worker = static_cast<WorkerThread*>(
        AfxBeginThread(RUNTIME_CLASS(WorkerThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    ASSERT_NE(worker, nullptr);
    worker->m_bAutoDelete = FALSE;
    // Posted before the thread runs: kept in its queue.
    EXPECT_TRUE(worker->PostThreadMessage(WM_WORK, 1, 0));
    EXPECT_TRUE(worker->PostThreadMessage(WM_UNMAPPED, 99, 0));
    EXPECT_EQ(g_initThread.load(), 0u);
    // ResumeThread returns the previous suspend count, which is 1 from CREATE_SUSPENDED.
    EXPECT_EQ(worker->ResumeThread(), 1u);
    EXPECT_TRUE(worker->PostThreadMessage(WM_WORK, 2, 0));
    EXPECT_TRUE(worker->PostThreadMessage(WM_FINISH, 5, 0));
    EXPECT_EQ(WaitForSingleObject(worker->m_hThread, 20000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(worker->m_hThread, &exitCode));
    // The worker's replies reached the dialog before its end.
    EXPECT_TRUE(WaitFor([&] { return self.recorder.WParams(WM_FROM_WORKER).size() == 2; }));
    g_replyWindow = nullptr;
  };
  EXPECT_EQ(dialog.DoModal(), IDOK);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(exitCode, 5u);
  EXPECT_EQ(g_initThread.load(), worker->m_nThreadID);
  EXPECT_EQ(worker->recorder.WParams(WM_WORK), (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(worker->recorder.WParams(WM_FINISH), (std::vector<WPARAM>{5}));
  // Two WM_WORK and one WM_FINISH make 3.
  EXPECT_EQ(worker->recorder.All().size(), 3u);  // the unmapped message went nowhere
  for (const Handled& h : worker->recorder.All()) EXPECT_EQ(h.threadId, worker->m_nThreadID);
  EXPECT_EQ(dialog.recorder.WParams(WM_FROM_WORKER), (std::vector<WPARAM>{1, 2}));
  for (const Handled& h : dialog.recorder.All()) EXPECT_EQ(h.threadId, platform::gui::UiThreadId());
  // Ended with auto-delete off: the object lives until the owner deletes it.
  EXPECT_EQ(g_destroyed.load(), 0);
  SetLastError(0xDEADBEEF);
  // Once the thread has ended, its id no longer accepts thread messages.
  EXPECT_FALSE(worker->PostThreadMessage(WM_WORK, 3, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  // Delete destroys the object only with auto-delete on, so the flag is set first.
  worker->m_bAutoDelete = TRUE;
  worker->Delete();
  EXPECT_EQ(g_destroyed.load(), 1);
}

std::atomic<int> g_quittersGone{0};

class QuittingThread : public CWinThread {
  DECLARE_DYNCREATE(QuittingThread)

 public:
  ~QuittingThread() override { ++g_quittersGone; }
  BOOL InitInstance() override {
    ::PostQuitMessage(3);
    return TRUE;
  }
  // 40 + 3 = 43 becomes the thread's exit code.
  int ExitInstance() override { return 40 + static_cast<int>(m_msgCur.wParam); }
};

IMPLEMENT_DYNCREATE(QuittingThread, CWinThread)

TEST(ThreadMessages, QuitEndsTheLoopWithExitInstancesResult) {
  CWinThread* thread =
      AfxBeginThread(RUNTIME_CLASS(QuittingThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
  ASSERT_NE(thread, nullptr);
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  ASSERT_EQ(WaitForSingleObject(thread->m_hThread, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread->m_hThread, &code));
  EXPECT_EQ(code, 43u);
  delete thread;
}

TEST(ThreadMessages, ThreadWithAutoDeleteDeletesItselfAtItsEnd) {
  g_quittersGone = 0;
  // Auto-delete is on by default here, so the object deletes itself when its thread ends and the
  // counter reaches 1.
  ASSERT_NE(AfxBeginThread(RUNTIME_CLASS(QuittingThread)), nullptr);
  EXPECT_TRUE(WaitFor([] { return g_quittersGone.load() == 1; }));
}

TEST(ThreadMessages, BeginThreadRefusesAClassThatIsNoThread) {
  // CWnd does not derive from CWinThread, and a null class names no class at all.
  EXPECT_EQ(AfxBeginThread(RUNTIME_CLASS(CWnd)), nullptr);
  EXPECT_EQ(AfxBeginThread(static_cast<const CRuntimeClass*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace gui_test
