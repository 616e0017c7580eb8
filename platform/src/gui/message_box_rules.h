// The machine's answers for message boxes (machine.json "message_boxes"),
// checked once when the machine loads. In libplatform; libplatform_gui's
// message boxes ask it.
#pragma once

#include "platform/api.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/machine/services.h"
#include "win/types.h"

namespace platform::gui {

inline constexpr int kDefaultButtonAnswer = -1;

struct AnswerRule {
  std::wstring caption;
  std::wstring text;
  int answer = 0;  // an ID, or kDefaultButtonAnswer
};

struct AnswerRules {
  std::vector<AnswerRule> rules;
  std::optional<int> fallback;
};

// The rules of the setting; an error names the field that is wrong.
[[nodiscard]] std::optional<AnswerRules> ParseAnswers(const machine::MessageBoxAnswers& setting,
                                                      std::string* error);
// The answer the rules give a box (a button of the box), if any.
[[nodiscard]] PLATFORM_API std::optional<int> MatchAnswer(const AnswerRules& rules,
                                                          std::wstring_view caption,
                                                          std::wstring_view text, UINT type);
// The box's buttons, in their order on the box.
[[nodiscard]] PLATFORM_API std::vector<int> ButtonsOf(UINT type);

// The process's rules (from the machine when it loads).
void SetMachineAnswers(AnswerRules rules);
[[nodiscard]] PLATFORM_API AnswerRules MachineAnswers();

// Reads and checks the machine's setting; false (with the error) when it
// is malformed.
bool ApplyMachineAnswers(machine::Services& services, std::string* error);

}  // namespace platform::gui
