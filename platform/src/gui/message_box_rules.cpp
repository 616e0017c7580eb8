/*
 * Turns the machine's message box setting into answer rules, checks it, and keeps the result for
 * the whole process behind a mutex. ParseAnswers maps each answer name to a button ID and reports
 * the first bad field. ApplyMachineAnswers stores the rules only when they parse. MatchAnswer
 * picks an answer for a box from its caption, text and type. An answer the box cannot give is
 * turned into its default button with ButtonsOf and DefaultButton.
 */
#include "message_box_rules.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/gui_testing.h"
#include "platform/machine_hooks.h"

namespace platform::gui {
namespace {

// Names must match exactly and in lower case.
constexpr std::array<std::pair<std::string_view, int>, 11> kNames{{{"ok", IDOK},
                                                                   {"cancel", IDCANCEL},
                                                                   {"abort", IDABORT},
                                                                   {"retry", IDRETRY},
                                                                   {"ignore", IDIGNORE},
                                                                   {"yes", IDYES},
                                                                   {"no", IDNO},
                                                                   {"close", IDCLOSE},
                                                                   {"help", IDHELP},
                                                                   {"tryagain", IDTRYAGAIN},
                                                                   {"continue", IDCONTINUE}}};

std::mutex g_mutex;
AnswerRules& Rules() {
  // Allocated once and never deleted, like the other process-wide tables.
  static auto* rules = new AnswerRules();
  return *rules;
}

}  // namespace

int AnswerFromName(const std::string& name) {
  if (name == "default_button") return kDefaultButtonAnswer;
  for (const auto& [text, id] : kNames) {
    if (name == text) return id;
  }
  // No button ID is 0, so 0 marks a name that is not known.
  return 0;
}

std::vector<int> ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // MB_OK and any type not listed have only OK.
    default: return {IDOK};
  }
}

int DefaultButton(UINT type) {
  const std::vector<int> buttons = ButtonsOf(type);
  // The default-button bits, shifted down, index the box's buttons. MB_YESNO with MB_DEFBUTTON2
  // gives index 1, which is IDNO.
  const std::size_t index = (type & MB_DEFMASK) >> 8;
  // An index past the box's buttons falls back to the first button, as with MB_DEFBUTTON3 on a
  // two-button box.
  return index < buttons.size() ? buttons[index] : buttons.front();
}

std::optional<AnswerRules> ParseAnswers(const machine::MessageBoxAnswers& setting,
                                        std::string* error) {
  // An error already found while reading the setting is passed on as it is.
  if (!setting.error.empty()) {
    *error = setting.error;
    return std::nullopt;
  }
  AnswerRules rules;
  for (std::size_t i = 0; i < setting.rules.size(); ++i) {
    const int answer = AnswerFromName(setting.rules[i].answer);
    // The first unknown name stops parsing, and its index goes into the error.
    if (answer == 0) {
      *error = "message_boxes.answers[" + std::to_string(i) + "].answer: unknown answer \"" +
               setting.rules[i].answer + "\"";
      return std::nullopt;
    }
    rules.rules.push_back({setting.rules[i].caption, setting.rules[i].text, answer});
  }
  // An empty fallback leaves the rules with no fallback, so boxes no rule matches get no answer.
  if (!setting.fallback.empty()) {
    const int answer = AnswerFromName(setting.fallback);
    if (answer == 0) {
      *error = "message_boxes.default: unknown answer \"" + setting.fallback + "\"";
      return std::nullopt;
    }
    rules.fallback = answer;
  }
  return rules;
}

std::optional<int> MatchAnswer(const AnswerRules& rules, std::wstring_view caption,
                               std::wstring_view text, UINT type) {
  // Without a matching rule the fallback is used, if there is one.
  std::optional<int> answer = rules.fallback;
  for (const AnswerRule& rule : rules.rules) {
    // Both the caption and the text must contain the rule's strings. The first rule that matches
    // wins, so earlier rules take priority.
    if (caption.find(rule.caption) != std::wstring_view::npos &&
        text.find(rule.text) != std::wstring_view::npos) {
      answer = rule.answer;
      break;
    }
  }
  if (!answer) return std::nullopt;
  // An answer the box has no button for takes the box's default button.
  const std::vector<int> buttons = ButtonsOf(type);
  // A rule answering IDYES for an MB_OKCANCEL box gives that box's default button instead.
  if (*answer == kDefaultButtonAnswer ||
      std::find(buttons.begin(), buttons.end(), *answer) == buttons.end()) {
    return DefaultButton(type);
  }
  return answer;
}

void SetMachineAnswers(AnswerRules rules) {
  std::lock_guard lock(g_mutex);
  Rules() = std::move(rules);
}

AnswerRules MachineAnswers() {
  // The machine's answers arrive with the machine.
  EnsureMachineLoaded();
  std::lock_guard lock(g_mutex);
  // Returns a copy, so callers match against it without holding the lock.
  return Rules();
}

bool ApplyMachineAnswers(machine::Services& services, std::string* error) {
  auto rules = ParseAnswers(services.MessageBoxes(), error);
  // When parsing fails, the rules already set stay in place.
  if (!rules) return false;
  SetMachineAnswers(std::move(*rules));
  return true;
}

}  // namespace platform::gui
