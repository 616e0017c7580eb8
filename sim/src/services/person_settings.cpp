// machine.json's settings for the person of an unattended run, read for the
// platform and checked when the machine loads.
#include "services/person_settings.h"

#include <string>

#include "common/json_util.h"
#include "platform/gui_testing.h"

namespace sim {
namespace {

// "key: null is not text" for a field that is there but no text (null would
// read as no text, and a rule without a caption matches every box); empty
// when it is text or absent.
std::string NotText(const nlohmann::json& object, const char* key) {
  // An absent key or a string gives empty. For example, {"caption": null} gives "caption: null is
  // not text".
  const auto value = object.find(key);
  if (value == object.end() || value->is_string()) return {};
  return std::string(key) + ": " + value->dump() + " is not text";
}

// "unknown answer "x"" for a name that is no button of the platform's
// answerer; empty when it is one.
std::string UnknownAnswer(const std::string& name) {
  // AnswerFromName gives 0 for a name it does not know.
  return platform::gui::AnswerFromName(name) != 0 ? std::string()
                                                  : "unknown answer \"" + name + "\"";
}

}  // namespace

platform::machine::MessageBoxAnswers ReadMessageBoxes(const nlohmann::json& machine) {
  platform::machine::MessageBoxAnswers answers;
  const auto setting = machine.find("message_boxes");
  if (setting == machine.end()) return answers;
  if (!setting->is_object()) {
    answers.error = "message_boxes: not an object";
    return answers;
  }
  // Missing "answers" reads as an empty list, so a setting with only "default" is valid.
  const nlohmann::json rules = setting->value("answers", nlohmann::json::array());
  if (!rules.is_array()) {
    answers.error = "message_boxes.answers: not an array";
    return answers;
  }
  // Checking stops at the first bad rule. For example, a bad answers[2] leaves the two rules
  // before it in `rules`, with the error naming index 2.
  for (std::size_t i = 0; i < rules.size(); ++i) {
    const nlohmann::json& rule = rules[i];
    if (!rule.is_object() || !rule.contains("answer") || !rule["answer"].is_string()) {
      answers.error = "message_boxes.answers[" + std::to_string(i) + "]: no \"answer\" text";
      return answers;
    }
    for (const char* part : {"caption", "text"}) {
      if (const std::string wrong = NotText(rule, part); !wrong.empty()) {
        answers.error = "message_boxes.answers[" + std::to_string(i) + "]." + wrong;
        return answers;
      }
    }
    const std::string answer = rule["answer"].get<std::string>();
    if (const std::string wrong = UnknownAnswer(answer); !wrong.empty()) {
      answers.error = "message_boxes.answers[" + std::to_string(i) + "].answer: " + wrong;
      return answers;
    }
    // A caption or text that is absent reads as empty wide text.
    answers.rules.push_back(
        {json_util::WideText(rule, "caption"), json_util::WideText(rule, "text"), answer});
  }
  if (const std::string wrong = NotText(*setting, "default"); !wrong.empty()) {
    answers.error = "message_boxes." + wrong;
    return answers;
  }
  answers.fallback = json_util::Text(*setting, "default");
  // "default" given as "" counts the same as absent.
  if (answers.fallback.empty()) return answers;  // no answer for the other boxes
  // The fallback is checked against the same button names as the rules' answers.
  if (const std::string wrong = UnknownAnswer(answers.fallback); !wrong.empty()) {
    answers.error = "message_boxes.default: " + wrong;
  }
  return answers;
}

platform::machine::UserActions ReadUserActions(const nlohmann::json& machine) {
  platform::machine::UserActions script;
  const auto setting = machine.find("user_actions");
  if (setting == machine.end()) return script;
  if (!setting->is_array()) {
    script.error = "user_actions: not an array";
    return script;
  }
  for (std::size_t i = 0; i < setting->size(); ++i) {
    const nlohmann::json& entry = (*setting)[i];
    const std::string name = "user_actions[" + std::to_string(i) + "]";
    if (!entry.is_object()) {
      script.error = name + ": not an object";
      return script;
    }
    platform::machine::UserAction action;
    const auto text = entry.find("after_debug_output");
    const auto message = entry.find("after_message");
    // An empty "after_debug_output" counts as not given. "after_message" must be an unsigned
    // number, so -1 or 1.5 does not count. Giving both triggers, or neither, is refused.
    const bool byText =
        text != entry.end() && text->is_string() && !text->get<std::string>().empty();
    const bool byMessage = message != entry.end() && message->is_number_unsigned();
    if (byText == byMessage) {
      script.error =
          name + ": one of \"after_debug_output\" (a text) or \"after_message\" (a number)";
      return script;
    }
    if (byText) action.afterDebugText = json_util::WideText(entry, "after_debug_output");
    if (byMessage) action.afterMessage = message->get<UINT>();
    if (const auto choose = entry.find("choose"); choose != entry.end()) {
      // value with a null default makes a missing "control" or "entry" fail the integer test.
      if (!choose->is_object() || !choose->value("control", nlohmann::json()).is_number_integer() ||
          !choose->value("entry", nlohmann::json()).is_number_integer()) {
        script.error = name + ".choose: no \"control\" and \"entry\" numbers";
        return script;
      }
      action.comboId = (*choose)["control"].get<int>();
      action.comboEntry = (*choose)["entry"].get<int>();
    }
    if (const auto click = entry.find("click"); click != entry.end()) {
      if (!click->is_number_integer()) {
        script.error = name + ".click: not a number";
        return script;
      }
      action.buttonId = click->get<int>();
    }
    // The ids are tested against 0, so a "click" of 0 without "choose" is refused like an entry
    // with neither.
    if (action.comboId == 0 && action.buttonId == 0) {
      script.error = name + ": neither \"choose\" nor \"click\"";
      return script;
    }
    script.actions.push_back(std::move(action));
  }
  return script;
}

std::string PersonSettingsProblem(const nlohmann::json& machine) {
  // Message box problems are reported first; the user actions are read only when the boxes are
  // fine, and empty means both are valid.
  const std::string boxes = ReadMessageBoxes(machine).error;
  return boxes.empty() ? ReadUserActions(machine).error : boxes;
}

}  // namespace sim
