/*
 * Implements the MFC-style lock classes over the platform's Win32 calls. CSyncObject holds a
 * handle and waits on it with WaitForSingleObject. CEvent and CMutex get their handle from
 * CreateEventW and CreateMutexW. CCriticalSection wraps a CRITICAL_SECTION and does not use a
 * handle. CSingleLock locks one object and, on destruction, unlocks it if it still holds it.
 */
#include "afxmt.h"
#include "win/base.h"

CSyncObject::CSyncObject(LPCTSTR) {}

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  return WaitForSingleObject(m_hObject, timeout) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

// The base Unlock changes nothing and reports success; CEvent does the same, and only CMutex and
// CCriticalSection release anything.
BOOL CSyncObject::Unlock(LONG, LPLONG) { return TRUE; }

CCriticalSection::CCriticalSection() : CSyncObject(nullptr) { InitializeCriticalSection(&m_sect); }

CCriticalSection::~CCriticalSection() { DeleteCriticalSection(&m_sect); }

BOOL CCriticalSection::Lock() {
  EnterCriticalSection(&m_sect);
  return TRUE;
}

// The timeout is ignored: the call blocks until the section is entered and always returns TRUE.
BOOL CCriticalSection::Lock(DWORD) { return Lock(); }

BOOL CCriticalSection::Unlock() {
  LeaveCriticalSection(&m_sect);
  return TRUE;
}

CEvent::CEvent(BOOL initiallyOwn, BOOL manualReset, LPCTSTR name, LPSECURITY_ATTRIBUTES attributes)
    : CSyncObject(name) {
  // The constructor's initiallyOwn argument becomes the event's initial signaled state.
  m_hObject = CreateEventW(attributes, manualReset, initiallyOwn, name);
}

BOOL CEvent::SetEvent() { return ::SetEvent(m_hObject); }

BOOL CEvent::ResetEvent() { return ::ResetEvent(m_hObject); }

BOOL CEvent::Unlock() { return TRUE; }

CMutex::CMutex(BOOL initiallyOwn, LPCTSTR name, LPSECURITY_ATTRIBUTES attributes)
    : CSyncObject(name) {
  m_hObject = CreateMutexW(attributes, initiallyOwn, name);
}

BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_pObject(object) {
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
  m_bAcquired = m_pObject->Lock(timeout);
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  // The object stays marked as acquired only when its Unlock fails; the result is TRUE once
  // nothing is held, including when nothing was held.
  if (m_bAcquired) m_bAcquired = m_pObject->Unlock() ? FALSE : TRUE;
  return !m_bAcquired;
}
