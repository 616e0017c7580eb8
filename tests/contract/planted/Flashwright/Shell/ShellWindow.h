// A header of the planted program's shell.
#pragma once

inline constexpr int kShellWindowId = 1;
