/*
 * Events as Waitable objects, with the Win32 event calls over them. Set and Reset change the
 * signaled flag through ChangeState, which takes the shared wait lock and wakes waiters.
 * CreateEventW makes an unnamed or process-scoped named object, and CreateEventA converts an ANSI
 * name first. SetEvent and ResetEvent return FALSE for a handle that is not an event.
 */
#include "platform/text.h"
#include "sync_objects.h"
#include "win/sync.h"

namespace platform {

void Event::Set() {
  ChangeState([this] { signaled_ = true; });
}

void Event::Reset() {
  ChangeState([this] { signaled_ = false; });
}

}  // namespace platform

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  // The flag is ignored: in process scope, an event of the same name that is still alive is opened
  // instead, with its first creator's settings.
  return platform::CreateSyncObject<platform::Event>(name, [&](bool) {
    return std::make_shared<platform::Event>(manualReset != FALSE, initialState != FALSE);
  });
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name) {
  // A null name stays null, so the event is unnamed.
  if (name == nullptr) return CreateEventW(attributes, manualReset, initialState, nullptr);
  const std::wstring wide = platform::AnsiToWide(name);
  return CreateEventW(attributes, manualReset, initialState, wide.c_str());
}

BOOL SetEvent(HANDLE event) {
  auto object = platform::SyncObjectOf<platform::Event>(event);
  if (!object) return FALSE;
  object->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = platform::SyncObjectOf<platform::Event>(event);
  if (!object) return FALSE;
  object->Reset();
  return TRUE;
}
