/*
 * Builds, caches and parses the process command line. The first GetCommandLineW or GetCommandLineA
 * call fills the cache once, either from the FLASHWRIGHT_COMMAND_LINE environment variable or from
 * the quoted module name followed by the host arguments, each requoted. SetProcessCommandLine
 * replaces the line at any time and marks it set, so the default is then never built. The wide and
 * narrow copies change together under one mutex. QuoteArgument and SplitCommandLine follow
 * matching backslash and quote rules.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/path_map.h"
#include "platform/process_command_line.h"
#include "platform/text.h"
#include "win/process.h"

namespace platform {
namespace {

// The host's arguments after the program's own name.
std::vector<std::string> HostArguments() {
  // The arguments are NUL-separated. A trailing NUL makes start reach the end, so no empty
  // argument is added. Text without a final NUL is kept through the npos branch.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const std::size_t end = all.find('\0', start);
    arguments.push_back(all.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The first argument is the host program's own name, which the module-name part of the line
  // replaces.
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

std::wstring DefaultCommandLine() {
  // A program the machine started knows the command line it was given.
  if (const char* given = std::getenv("FLASHWRIGHT_COMMAND_LINE")) return FromUtf8(given);
  std::wstring line = L"\"" + ModuleFileName() + L"\"";
  for (const std::string& argument : HostArguments())
    line += L" " + QuoteArgument(FromUtf8(argument));
  return line;
}

struct CommandLine {
  std::mutex mutex;
  bool set = false;
  std::wstring wide;
  std::string narrow;
};

CommandLine& TheCommandLine() {
  static CommandLine* line = new CommandLine;  // Pointers to it outlive static destructors.
  return *line;
}

CommandLine& Filled() {
  CommandLine& line = TheCommandLine();
  std::lock_guard lock(line.mutex);
  // The default is built only if nothing was set before; a later SetProcessCommandLine overwrites
  // it.
  if (!line.set) {
    line.wide = DefaultCommandLine();
    line.narrow = WideToAnsi(line.wide);
    line.set = true;
  }
  return line;
}

}  // namespace

void SetProcessCommandLine(std::wstring commandLine) {
  CommandLine& line = TheCommandLine();
  std::lock_guard lock(line.mutex);
  // The narrow copy is made before the move because the moved-from argument can no longer be read.
  line.narrow = WideToAnsi(commandLine);
  line.wide = std::move(commandLine);
  line.set = true;
}

std::wstring QuoteArgument(std::wstring_view argument) {
  // Plain arguments come back unchanged. An empty argument is always quoted to "" so it still
  // counts as an argument.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) {
    return std::wstring(argument);
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote (the argument's or the closing one) double.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // Trailing backslashes double because the closing quote follows them. For example, a b followed
  // by one backslash becomes a quote, a b, two backslashes, then a quote.
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  std::size_t at = 0;
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  while (true) {
    while (at < line.size() && blank(line[at])) ++at;
    if (at >= line.size()) break;
    std::wstring argument;
    bool quoted = false;
    // Blanks end an argument only outside quotes, so a "b c" d splits into a, b c and d.
    while (at < line.size() && (quoted || !blank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == L'\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == L'"') {
        // Before a quote, each pair of backslashes gives one backslash. An odd one left over makes
        // the quote literal. Otherwise the quote toggles quoting, except that inside quotes a
        // doubled quote gives one literal quote.
        argument.append(backslashes / 2, L'\\');
        if (backslashes % 2 == 1) {
          argument += L'"';
        } else if (quoted && at + 1 < line.size() && line[at + 1] == L'"') {
          argument += L'"';
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
        continue;
      }
      // Backslashes not followed by a quote are kept as they are.
      argument.append(backslashes, L'\\');
      if (at < line.size() && (quoted || !blank(line[at]))) argument += line[at++];
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace platform

// Returns a pointer into the cached string itself, not into a copy.
LPWSTR GetCommandLineW() { return platform::Filled().wide.data(); }

LPSTR GetCommandLineA() { return platform::Filled().narrow.data(); }
