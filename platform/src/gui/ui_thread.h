// The UI thread: the thread that first makes a window owns the Qt
// application and runs every window. Its message queue is served by Qt's
// event loop (modal loops, message boxes): each message that arrives wakes
// the loop, which handles sent messages first, then one posted message.
#pragma once

#include <functional>

#include "win/types.h"

namespace platform::gui {

// Makes the Qt application on the calling thread the first time (offscreen
// when there is no display); false when the caller is not the UI thread.
[[nodiscard]] bool EnsureUiThread();
[[nodiscard]] bool IsUiThread();
// Handles the UI queue's next message, if any (sent ones first).
void ServeUiQueueOnce();
// Runs `action` on the UI thread after the messages queued there now; the
// caller does not wait. Nothing runs before the UI thread starts.
void RunLaterOnUiThread(std::function<void()> action);

}  // namespace platform::gui
