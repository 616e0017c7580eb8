// Menus: the window's system menu, to which the program appends items.
#pragma once

#include "platform/api.h"

#include "afxstr.h"
#include "mfc/object.h"
#include "win/types.h"

class PLATFORM_API CMenu : public CObject {
 public:
  // Adds an item (MF_STRING) or a separator (MF_SEPARATOR) at the end.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  [[nodiscard]] UINT GetMenuItemCount() const;
  // The item's text; 0 when there is no such item.
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  [[nodiscard]] UINT GetMenuItemID(int position) const;

  HMENU m_hMenu = nullptr;
};
