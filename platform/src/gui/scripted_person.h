// The person of an unattended run (machine.json "user_actions"): each
// action waits for its trigger, a debugger output record holding a text or
// a posted message of a number handled by its window, then chooses a combo
// box entry and clicks a button of the shown dialog on the UI thread, as a
// person would, after what is already queued there. The actions are taken
// in their order: an action waits for its trigger only once the one before
// it was triggered.
#pragma once

#include "win/types.h"

namespace platform::gui {

// Takes the machine's actions and starts watching for their triggers; the
// UI thread calls it when it starts.
void StartScriptedPerson();
// A posted message was handled by its window (DispatchMessage).
void ScriptedPersonAfterDispatch(UINT message);

}  // namespace platform::gui
