// Makes a dialog's window and its controls from its template.
#pragma once

#include "afxwin.h"
#include "platform/resources.h"

namespace platform::gui {

// The dialog's window (hidden) with its controls; nullptr when it cannot be
// made on this thread. `dialog` is attached to it.
[[nodiscard]] HWND BuildDialog(const resources::DialogTemplate& dialogTemplate, CWnd& dialog,
                               HWND parent);

}  // namespace platform::gui
