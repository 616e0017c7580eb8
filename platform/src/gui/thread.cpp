// CWinThread and AfxBeginThread (mfc/thread.h), on the platform's threads.
#include "afxwin.h"
#include "message_queue.h"
#include "thread_state.h"
#include "win/base.h"

namespace platform::mfc {

// The calling thread's CWinThread, set by Entry or SetCurrentThreadObject and returned by
// AfxGetThread.
thread_local CWinThread* t_thread = nullptr;
// Set by AfxEndThread. Being thread_local, it ends only the thread that called it, once Run or
// Entry checks it.
thread_local bool t_ending = false;
thread_local UINT t_exitCode = 0;
// Used only when AfxEndThread ended the thread. Otherwise the object always goes through Delete,
// which frees it only with m_bAutoDelete.
thread_local bool t_deleteOnEnd = false;

class ThreadRunner {
 public:
  // Runs Run if InitInstance succeeds, else ExitInstance. An exit code given to AfxEndThread
  // replaces either result. Afterwards the thread's queue is removed and the object deleted as
  // settled above.
  static DWORD Entry(LPVOID parameter) {
    auto* thread = static_cast<CWinThread*>(parameter);
    t_thread = thread;
    int result = 0;
    if (!thread->InitInstance()) {
      result = t_ending ? static_cast<int>(t_exitCode) : thread->ExitInstance();
    } else {
      result = t_ending ? static_cast<int>(t_exitCode) : thread->Run();
    }
    // Catches AfxEndThread called inside Run or ExitInstance, after the checks above.
    if (t_ending) result = static_cast<int>(t_exitCode);
    const bool deleteObject = t_ending ? t_deleteOnEnd : true;
    // The id is read before Delete, which may free the object.
    const DWORD id = thread->m_nThreadID;
    t_thread = nullptr;
    platform::gui::RemoveQueue(id);
    if (deleteObject) thread->Delete();
    return static_cast<DWORD>(result);
  }
};

}  // namespace platform::mfc

using platform::mfc::t_ending;
using platform::mfc::t_thread;

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::~CWinThread() {
  if (m_hThread != nullptr) CloseHandle(m_hThread);
  // Clears the thread's pointer only when the object is destroyed on its own thread.
  if (t_thread == this) t_thread = nullptr;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  DWORD id = 0;
  m_hThread = ::CreateThread(security, stackSize, &platform::mfc::ThreadRunner::Entry, this,
                             flags | CREATE_SUSPENDED, &id);
  if (m_hThread == nullptr) return FALSE;
  m_nThreadID = id;
  // The queue exists before the thread runs: nothing posted to it is lost.
  platform::gui::MakeQueue(id);
  if ((flags & CREATE_SUSPENDED) == 0) ::ResumeThread(m_hThread);
  return TRUE;
}

DWORD CWinThread::ResumeThread() { return ::ResumeThread(m_hThread); }
DWORD CWinThread::SuspendThread() { return ::SuspendThread(m_hThread); }

BOOL CWinThread::SetThreadPriority(int priority) {
  // The priority is only stored on the object and not applied to the thread. The result is TRUE
  // once a handle exists.
  priority_ = priority;
  return m_hThread != nullptr ? TRUE : FALSE;
}

int CWinThread::GetThreadPriority() const { return priority_; }

BOOL CWinThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
}

BOOL CWinThread::InitInstance() { return FALSE; }

int CWinThread::Run() {
  // Pumps until GetMessage ends the loop (then ExitInstance gives the code) or a handler calls
  // AfxEndThread.
  while (!t_ending) {
    if (!PumpMessage()) return ExitInstance();
  }
  return static_cast<int>(platform::mfc::t_exitCode);
}

// The default exit code is the wParam of the last message taken, which is the one that ended Run.
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PreTranslateMessage(MSG* message) {
  // Only thread messages (no window) go through the thread's message map. Window messages return
  // FALSE, so PumpMessage translates and dispatches them.
  if (message == nullptr || message->hwnd != nullptr) return FALSE;
  return DispatchMapped(message->message, message->wParam, message->lParam, nullptr);
}

BOOL CWinThread::PumpMessage() {
  if (!::GetMessageW(&m_msgCur, nullptr, 0, 0)) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ::TranslateMessage(&m_msgCur);
    ::DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

CWnd* CWinThread::GetMainWnd() {
  if (m_pMainWnd != nullptr) return m_pMainWnd;
  CWinApp* app = AfxGetApp();
  // Falls back to the application's main window, unless this object is the application itself.
  return app != nullptr && app != this ? app->m_pMainWnd : nullptr;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) delete this;
}

namespace {

// Starts a new thread object (suspended first, so that its priority is set
// before it runs); deletes it and returns nullptr when no thread starts.
CWinThread* Start(CWinThread* thread, int priority, UINT stackSize, DWORD flags,
                  LPSECURITY_ATTRIBUTES security) {
  // Suspended whatever the flags say, so the priority is set before the thread runs. On failure
  // the object is deleted directly, regardless of m_bAutoDelete.
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  thread->SetThreadPriority(priority);
  if ((flags & CREATE_SUSPENDED) == 0) thread->ResumeThread();
  return thread;
}

}  // namespace

CWinThread* AfxBeginThread(const CRuntimeClass* threadClass, int priority, UINT stackSize,
                           DWORD flags, LPSECURITY_ATTRIBUTES security) {
  // Rejects classes not derived from CWinThread, so the static_cast below only ever sees a
  // CWinThread.
  if (threadClass == nullptr || !threadClass->IsDerivedFrom(RUNTIME_CLASS(CWinThread))) {
    return nullptr;
  }
  auto* thread = static_cast<CWinThread*>(threadClass->CreateObject());
  if (thread == nullptr) return nullptr;
  return Start(thread, priority, stackSize, flags, security);
}

void AfxEndThread(UINT exitCode, BOOL deleteObject) {
  // Only records the request. The calling code keeps running until Run's loop or Entry next checks
  // t_ending.
  platform::mfc::t_ending = true;
  platform::mfc::t_exitCode = exitCode;
  platform::mfc::t_deleteOnEnd = deleteObject != FALSE;
}

CWinThread* AfxGetThread() { return t_thread; }

namespace platform::mfc {
// The application's thread object on the thread that runs it.
void SetCurrentThreadObject(CWinThread* thread) { t_thread = thread; }
}  // namespace platform::mfc
