// The framework thread object of the calling thread.
#pragma once

#include "afxwin.h"

namespace platform::mfc {

// Makes `thread` the calling thread's (AfxGetThread); the application's
// thread sets its object this way.
void SetCurrentThreadObject(CWinThread* thread);

}  // namespace platform::mfc
