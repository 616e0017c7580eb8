// The Windows API surface the system uses, implemented by the platform layer
// over the simulated PC.
#pragma once

#include "guiddef.h"
#include "shellapi.h"
#include "win/base.h"
#include "win/debug.h"
#include "win/file.h"
#include "win/gdi.h"
#include "win/ioctl.h"
#include "win/message.h"
#include "win/osinfo.h"
#include "win/service.h"
#include "win/session.h"
#include "win/strings.h"
#include "win/sync.h"
#include "win/thread.h"
#include "win/time.h"
#include "win/types.h"
#include "win/window_messages.h"
#include "win/window_ui.h"
#include "winerror.h"
#include "winreg.h"
