// MFC's window classes: application, threads, windows, dialogs, controls,
// GDI objects and menus, with the message maps that join them.
#pragma once

#include "afx.h"
#include "commctrl.h"
#include "mfc/app.h"
#include "mfc/controls.h"
#include "mfc/dialog.h"
#include "mfc/gdi.h"
#include "mfc/geometry.h"
#include "mfc/menu.h"
#include "mfc/message_map.h"
#include "mfc/object.h"
#include "mfc/thread.h"
#include "mfc/wnd.h"
#include "win/gdi.h"
#include "win/window_messages.h"
#include "win/window_ui.h"

#include "atltrace.h"

#ifndef TRACE
#define TRACE ATLTRACE
#endif
// The framework's trace category of application messages.
inline constexpr ATL::CTraceCategory traceAppMsg{L"traceAppMsg"};
