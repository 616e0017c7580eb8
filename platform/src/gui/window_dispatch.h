// Delivering a message to a window: the window procedure of its CWnd (the
// program's object or a temporary), on the window's own thread.
#pragma once

#include <functional>

#include "win/types.h"
#include "win/window_messages.h"

namespace platform::gui {

// Runs the window procedure on the calling thread; 0 for a window that does
// not exist.
LRESULT CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs `action` on the thread of `window` (at once when the caller is that
// thread, else as a sent message); false when the window does not exist.
bool OnWindowThread(HWND window, const std::function<void()>& action);

// The message the calling thread's window procedure is handling.
[[nodiscard]] const MSG& CurrentMessage();

}  // namespace platform::gui
