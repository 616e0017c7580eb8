// The system menu (mfc/menu.h): the window's list of items, shown by the
// widget and answered with WM_SYSCOMMAND.
#include "window_dispatch.h"
#include "window_registry.h"

using platform::gui::FindWindow;

// Only dialog windows have a system menu, and any other window gets nullptr.
CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  const auto record = FindWindow(m_hWnd);
  if (!record || record->kind != platform::gui::WindowKind::Dialog) return nullptr;
  if (revert) {
    // Reverting puts back the single Close item and returns no menu object.
    record->systemMenu = {platform::gui::MenuItem{MF_STRING, SC_CLOSE, L"&Close"}};
    return nullptr;
  }
  if (!record->systemMenuObject) {
    record->systemMenuObject = std::make_unique<CMenu>();
    // The menu handle is the window handle itself, which lets OwnerOf find the window again. The
    // CMenu object belongs to the window record and is made only once.
    record->systemMenuObject->m_hMenu = reinterpret_cast<HMENU>(m_hWnd);
  }
  return record->systemMenuObject.get();
}

namespace {

// The menu's window: a system menu's handle is its window's.
std::shared_ptr<platform::gui::WindowRecord> OwnerOf(HMENU menu) {
  return FindWindow(reinterpret_cast<HWND>(menu));
}

}  // namespace

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) {
  const auto record = OwnerOf(m_hMenu);
  if (!record) return FALSE;
  platform::gui::MenuItem item{flags, id, text != nullptr ? text : L""};
  // A separator keeps no id or text, whatever the caller passed.
  if ((flags & MF_SEPARATOR) != 0) item = platform::gui::MenuItem{MF_SEPARATOR, 0, L""};
  record->systemMenu.push_back(item);
  return TRUE;
}

UINT CMenu::GetMenuItemCount() const {
  const auto record = OwnerOf(m_hMenu);
  // Once the window is gone, the count is UINT max rather than 0.
  return record ? static_cast<UINT>(record->systemMenu.size()) : static_cast<UINT>(-1);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  const auto record = OwnerOf(m_hMenu);
  if (!record) return 0;
  const auto& items = record->systemMenu;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // MF_BYPOSITION compares the index, and otherwise the item's id is compared. A separator never
    // matches, so it gives 0.
    const bool match = (flags & MF_BYPOSITION) != 0 ? i == item : items[i].id == item;
    if (match && (items[i].flags & MF_SEPARATOR) == 0) {
      text = items[i].text.c_str();
      // Returns the length in characters, without the terminator.
      return static_cast<int>(items[i].text.size());
    }
  }
  return 0;
}

UINT CMenu::GetMenuItemID(int position) const {
  const auto record = OwnerOf(m_hMenu);
  if (!record || position < 0 || position >= static_cast<int>(record->systemMenu.size())) {
    return static_cast<UINT>(-1);
  }
  const auto& item = record->systemMenu[static_cast<std::size_t>(position)];
  // A separator reports id 0, while a position outside the list reports UINT max.
  return (item.flags & MF_SEPARATOR) != 0 ? 0 : static_cast<UINT>(item.id);
}
