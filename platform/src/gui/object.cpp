// Run-time classes and message maps.
#include "afxwin.h"

CObject* CRuntimeClass::CreateObject() const {
  // A class with no creation function makes no object.
  return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // Walks from this class up through its bases, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
    if (c == base) return TRUE;
  }
  return FALSE;
}

const CRuntimeClass* CObject::ThisRuntimeClass() {
  // The root class has no base, which ends every IsDerivedFrom walk.
  static const CRuntimeClass runtimeClass{"CObject", static_cast<int>(sizeof(CObject)), nullptr,
                                          nullptr};
  return &runtimeClass;
}

const CRuntimeClass* CObject::GetRuntimeClass() const { return ThisRuntimeClass(); }

BOOL CObject::IsKindOf(const CRuntimeClass* runtimeClass) const {
  return GetRuntimeClass()->IsDerivedFrom(runtimeClass);
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const platform::mfc::MessageMap* CCmdTarget::GetThisMessageMap() {
  // Entry lists end at an entry whose message is 0. This map is empty and has no base, which ends
  // a FindHandler walk.
  static const platform::mfc::MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
  static const platform::mfc::MessageMap map{nullptr, entries};
  return &map;
}

const platform::mfc::MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::DispatchMapped(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const platform::mfc::MessageMapEntry* entry =
      platform::mfc::FindHandler(GetMessageMap(), message, wParam);
  // When no entry matches, result is left untouched and FALSE is returned.
  if (entry == nullptr) return FALSE;
  const LRESULT value = entry->call(this, wParam, lParam);
  if (result != nullptr) *result = value;
  return TRUE;
}

namespace platform::mfc {

const MessageMapEntry* FindHandler(const MessageMap* map, UINT message, WPARAM wParam) {
  // Checks the class's own map before its base maps, so a derived entry overrides a base entry.
  for (; map != nullptr; map = map->base != nullptr ? map->base() : nullptr) {
    for (const MessageMapEntry* entry = map->entries; entry->message != 0; ++entry) {
      if (entry->message != message) continue;
      // WM_COMMAND entries must also match the notification code in the high word and the ID in
      // the low word. A wParam of 0x00000064 matches code 0 with ID 100.
      if (message == WM_COMMAND && (entry->code != HIWORD(wParam) || entry->id != LOWORD(wParam))) {
        continue;
      }
      return entry;
    }
  }
  return nullptr;
}

}  // namespace platform::mfc
