// The command line GetCommandLineW and GetCommandLineA report. By default it
// is built once from the host's arguments: the program's Windows path in
// quotes, then each argument quoted as the C runtime would read it back.
#pragma once

#include "platform/api.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Replaces the process's command line (tests, and a program started by the
// machine). Pointers returned earlier stay valid until the next replacement.
PLATFORM_API void SetProcessCommandLine(std::wstring commandLine);

// One argument as the C runtime reads it back: in quotes when it is empty or
// holds a blank, tab or quote; backslashes before a quote doubled.
[[nodiscard]] PLATFORM_API std::wstring QuoteArgument(std::wstring_view argument);

// Splits a command line into arguments as the C runtime does: blanks and
// tabs separate outside quotes; 2n backslashes and a quote give n backslashes
// and open or close quoting, 2n + 1 give n and a literal quote; other
// backslashes are literal; inside quotes "" is one literal quote.
[[nodiscard]] PLATFORM_API std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

}  // namespace platform
