// Threads: creation (optionally suspended), exit codes and waitable thread
// handles. GetCurrentThreadId and friends are declared in win/base.h.
#pragma once

#include "platform/api.h"

#include "win/sync.h"
#include "win/types.h"

typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259L

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2

// The thread handle is signaled when the routine returns; its result becomes
// the exit code. The stack size is accepted and ignored.
PLATFORM_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                 LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                                 DWORD creationFlags, LPDWORD threadId);

// Suspension counts only hold a thread that has not started yet: a thread
// created suspended starts when ResumeThread brings its count to 0.
// SuspendThread of a running thread is not supported ((DWORD)-1,
// ERROR_NOT_SUPPORTED).
PLATFORM_API DWORD ResumeThread(HANDLE thread);
PLATFORM_API DWORD SuspendThread(HANDLE thread);
PLATFORM_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
