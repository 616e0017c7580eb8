// The framework's synchronisation classes over the Windows objects of
// win/sync.h: a base that waits on a handle, and the single-object lock.
#pragma once

#include "platform/api.h"

#include "win/sync.h"
#include "win/types.h"

class PLATFORM_API CSyncObject {
 public:
  explicit CSyncObject(LPCTSTR name);
  virtual ~CSyncObject();
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  // TRUE when the object was acquired within `timeout` machine milliseconds.
  virtual BOOL Lock(DWORD timeout = INFINITE);
  virtual BOOL Unlock() = 0;
  virtual BOOL Unlock(LONG count, LPLONG previousCount = nullptr);

  operator HANDLE() const { return m_hObject; }

  HANDLE m_hObject = nullptr;
};

// A recursive lock without a handle (a CRITICAL_SECTION inside).
class PLATFORM_API CCriticalSection : public CSyncObject {
 public:
  CCriticalSection();
  ~CCriticalSection() override;

  BOOL Lock();
  // The time-out is ignored: a critical section waits until it is free.
  BOOL Lock(DWORD timeout) override;
  using CSyncObject::Unlock;
  BOOL Unlock() override;

  operator CRITICAL_SECTION*() { return &m_sect; }

  CRITICAL_SECTION m_sect;
};

class PLATFORM_API CEvent : public CSyncObject {
 public:
  explicit CEvent(BOOL initiallyOwn = FALSE, BOOL manualReset = FALSE, LPCTSTR name = nullptr,
                  LPSECURITY_ATTRIBUTES attributes = nullptr);

  BOOL SetEvent();
  BOOL ResetEvent();
  using CSyncObject::Unlock;
  BOOL Unlock() override;
};

class PLATFORM_API CMutex : public CSyncObject {
 public:
  explicit CMutex(BOOL initiallyOwn = FALSE, LPCTSTR name = nullptr,
                  LPSECURITY_ATTRIBUTES attributes = nullptr);

  using CSyncObject::Unlock;
  BOOL Unlock() override;
};

// Locks one object for a scope; the destructor unlocks what is still held.
class PLATFORM_API CSingleLock {
 public:
  explicit CSingleLock(CSyncObject* object, BOOL initialLock = FALSE);
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  BOOL Lock(DWORD timeout = INFINITE);
  BOOL Unlock();
  BOOL IsLocked() const { return m_bAcquired; }

 private:
  CSyncObject* m_pObject;
  BOOL m_bAcquired = FALSE;
};
