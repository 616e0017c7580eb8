// The framework's own calls into a CWnd's protected operations.
#pragma once

#include "afxwin.h"

namespace platform::gui {

class WindowAccess {
 public:
  static LRESULT WindowProc(CWnd& window, UINT message, WPARAM wParam, LPARAM lParam) {
    return window.WindowProc(message, wParam, lParam);
  }
  static void PostNcDestroy(CWnd& window) { window.PostNcDestroy(); }
  static LRESULT Default(CWnd& window) { return window.Default(); }
};

}  // namespace platform::gui
