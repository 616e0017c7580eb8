#include "scripted_person.h"

#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>

#include "platform/debug_sink.h"
#include "platform/gui_testing.h"
#include "platform/machine/services.h"
#include "ui_thread.h"
#include "window_registry.h"

namespace platform::gui {
namespace {

void OnDebugText(std::wstring_view text);

struct Script {
  std::mutex mutex;
  std::deque<machine::UserAction> pending;  // the next one waits for its trigger

  // Only a run with a script listens to the debugger output.
  void Replace(std::vector<machine::UserAction> actions) {
    const bool any = !actions.empty();
    {
      std::lock_guard lock(mutex);
      pending.assign(std::make_move_iterator(actions.begin()),
                     std::make_move_iterator(actions.end()));
    }
    debug::SetListener(any ? std::function<void(std::wstring_view)>(OnDebugText) : nullptr);
  }
};

// The machine's script, taken on first use.
Script& TheScript() {
  static auto* script = [] {
    auto* made = new Script();  // serves late records too
    made->Replace(machine::Current().ScriptedUserActions().actions);
    return made;
  }();
  return *script;
}

// The action's own log lines are no trigger: set while it runs.
thread_local bool t_acting = false;

void Log(const std::wstring& text) {
  t_acting = true;
  debug::Emit(text);
  t_acting = false;
}

std::wstring Describe(const machine::UserAction& action) {
  std::wstring text;
  if (action.comboId != 0) {
    text += L"choose entry " + std::to_wstring(action.comboEntry) + L" of control " +
            std::to_wstring(action.comboId);
  }
  if (action.buttonId != 0) {
    if (!text.empty()) text += L", ";
    text += L"click button " + std::to_wstring(action.buttonId);
  }
  return text;
}

// On the UI thread: the person's hand on the shown dialog.
void Perform(const machine::UserAction& action) {
  bool done = true;
  if (action.comboId != 0) {
    const HWND combo = FindShownControl(action.comboId);
    done = combo != nullptr && ChooseComboEntry(combo, action.comboEntry);
  }
  if (done && action.buttonId != 0) {
    const HWND button = FindShownControl(action.buttonId);
    done = button != nullptr && Click(button);
  }
  Log(L"UserAction: " + Describe(action) + (done ? L"\n" : L" -> not possible\n"));
}

// Takes the next action when `matches` says its trigger came, and queues
// it behind what the UI thread has to do already.
template <class Match>
void TakeIfTriggered(const Match& matches) {
  machine::UserAction action;
  {
    Script& script = TheScript();
    std::lock_guard lock(script.mutex);
    if (script.pending.empty() || !matches(script.pending.front())) return;
    action = std::move(script.pending.front());
    script.pending.pop_front();
  }
  RunLaterOnUiThread([action = std::move(action)] { Perform(action); });
}

void OnDebugText(std::wstring_view text) {
  if (t_acting) return;
  TakeIfTriggered([text](const machine::UserAction& action) {
    return !action.afterDebugText.empty() && text.find(action.afterDebugText) != text.npos;
  });
}

}  // namespace

void StartScriptedPerson() { (void)TheScript(); }

void ScriptedPersonAfterDispatch(UINT message) {
  TakeIfTriggered([message](const machine::UserAction& action) {
    return action.afterDebugText.empty() && action.afterMessage == message;
  });
}

void SetScriptedActions(std::vector<machine::UserAction> actions) {
  TheScript().Replace(std::move(actions));
}

}  // namespace platform::gui
