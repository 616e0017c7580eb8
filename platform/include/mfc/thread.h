// Threads of the framework: CWinThread runs InitInstance and then its
// message loop (Run) on a thread of its own; thread messages (a null window)
// go to its message map (ON_THREAD_MESSAGE). The thread's queue exists from
// its creation, so messages posted to a thread created suspended wait for it.
#pragma once

#include "platform/api.h"

#include "mfc/message_map.h"
#include "win/thread.h"
#include "win/types.h"
#include "win/window_messages.h"

class CWnd;

namespace platform::mfc {
// Starts and ends the framework's threads (defined with the thread code).
class ThreadRunner;
}  // namespace platform::mfc

class PLATFORM_API CWinThread : public CCmdTarget {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread();
  ~CWinThread() override;

  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread();
  DWORD SuspendThread();
  BOOL SetThreadPriority(int priority);
  [[nodiscard]] int GetThreadPriority() const;
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
  operator HANDLE() const { return m_hThread; }

  virtual BOOL InitInstance();
  // The message loop: each thread message goes through PreTranslateMessage
  // to the map, a window's message to its window. Ends at WM_QUIT (with
  // ExitInstance's result) or after the handler that called AfxEndThread.
  virtual int Run();
  virtual int ExitInstance();
  virtual BOOL PreTranslateMessage(MSG* message);
  virtual BOOL PumpMessage();
  // Its own main window, else the application's (the program's object, so
  // that a worker may take it as the dialog's class).
  [[nodiscard]] virtual CWnd* GetMainWnd();
  // Deletes the object when m_bAutoDelete is set.
  virtual void Delete();

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = TRUE;
  CWnd* m_pMainWnd = nullptr;
  MSG m_msgCur{};

 private:
  int priority_ = THREAD_PRIORITY_NORMAL;
  friend class platform::mfc::ThreadRunner;
};

// Creates the thread object from its run-time class (DECLARE_DYNCREATE) and
// starts it; nullptr when the class cannot be created or the thread not
// started. With CREATE_SUSPENDED it waits for ResumeThread.
PLATFORM_API CWinThread* AfxBeginThread(const CRuntimeClass* threadClass,
                                        int priority = THREAD_PRIORITY_NORMAL, UINT stackSize = 0,
                                        DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// Ends the calling framework thread with `exitCode`: the thread handles no
// further message; it ends as soon as the handler that called this returns
// (ExitInstance is not called), deleting its object when `deleteObject` and
// m_bAutoDelete are both set.
PLATFORM_API void AfxEndThread(UINT exitCode, BOOL deleteObject = TRUE);
// The framework thread object of the calling thread, or nullptr.
PLATFORM_API CWinThread* AfxGetThread();
