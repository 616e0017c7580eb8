// Where a run of the program stood, read from its debugger output, for the
// failure of a test that stopped it short of what it waited for: the
// message boxes it asked and their answers, the text each of its labels
// shows last (the status line among them), and its last lines.
#pragma once

#include <string>

namespace road_test {

[[nodiscard]] std::string WhatTheProgramShows(const std::string& debugOutput);

}  // namespace road_test
