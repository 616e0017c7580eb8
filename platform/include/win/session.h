// Ending the user's session: log off, shut down or power off the PC.
#pragma once

#include "platform/api.h"

#include "win/types.h"

#define EWX_LOGOFF 0x00000000
#define EWX_SHUTDOWN 0x00000001
#define EWX_REBOOT 0x00000002
#define EWX_FORCE 0x00000004
#define EWX_POWEROFF 0x00000008
#define EWX_FORCEIFHUNG 0x00000010

// Shutting down or powering off needs SeShutdownPrivilege enabled in the
// process's token (ERROR_PRIVILEGE_NOT_HELD otherwise). On success the
// machine powers off and the session ends; platform/session.h says how
// this process ends with it.
PLATFORM_API BOOL ExitWindowsEx(UINT flags, DWORD reason);
