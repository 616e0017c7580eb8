// How the shell judges a command by the text it printed: nothing printed is
// a failure; otherwise "success" anywhere (any case) is a success, and
// without it "error" anywhere is a failure and anything else a success.
#pragma once

#include <string>

[[nodiscard]] bool CommandOutputCountsAsSuccess(const std::string& output);
