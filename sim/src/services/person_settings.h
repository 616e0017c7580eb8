// machine.json's settings for the person of an unattended run:
// "message_boxes" (how boxes are answered) and "user_actions" (what the
// person does), as the platform takes them (platform/gui_testing.h). The
// machine's loader refuses a malformed one, naming the field, as it does
// every other field.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "platform/machine/services.h"

namespace sim {

// Each with `error` set, naming the field, when the setting is malformed.
[[nodiscard]] platform::machine::MessageBoxAnswers ReadMessageBoxes(const nlohmann::json& machine);
[[nodiscard]] platform::machine::UserActions ReadUserActions(const nlohmann::json& machine);

// The first malformed field of the two ("message_boxes: not an object"), or
// empty.
[[nodiscard]] std::string PersonSettingsProblem(const nlohmann::json& machine);

}  // namespace sim
