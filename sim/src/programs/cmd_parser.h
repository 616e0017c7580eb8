// How cmd.exe reads a command line: the /c text's outer quotes, %VAR%
// expansion, then commands split at & && || | with their redirections;
// quotes keep metacharacters literal and ^ escapes the next character
// outside quotes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sim::cmd {

struct Redirection {
  int handle = 1;        // 0 input, 1 output, 2 error
  bool append = false;   // >>
  int duplicateOf = -1;  // 2>&1: the handle it copies
  std::wstring target;   // file name, quotes removed
};

struct Command {
  std::wstring text;  // program and arguments, quotes kept, carets removed
  std::vector<Redirection> redirections;
};

enum class Joint { First, Always, IfSuccess, IfFailure };  // start, &, &&, ||

struct Pipeline {
  Joint joint = Joint::First;
  std::vector<Command> commands;  // joined by |
};

// The text after /c as cmd keeps it: the outer quotes stay only when the text
// holds exactly two quotes, no special character between them, a blank
// between them, and they enclose the name of a program that exists
// (`isProgram`); otherwise the first and the last quote go.
[[nodiscard]] std::wstring StripOuterQuotes(
    const std::wstring& text, const std::function<bool(const std::wstring&)>& isProgram);

// %NAME% becomes the variable's value; an unknown name stays as written.
[[nodiscard]] std::wstring ExpandVariables(
    const std::wstring& text,
    const std::function<std::optional<std::wstring>(const std::wstring&)>& lookup);

// Nullopt for a syntax cmd refuses (an operator or redirection without its
// operand), with cmd's message in *error.
[[nodiscard]] std::optional<std::vector<Pipeline>> ParseLine(const std::wstring& line,
                                                             std::string* error);

// The first word of a command (quotes removed) and the text after it.
[[nodiscard]] std::pair<std::wstring, std::wstring> SplitFirstWord(const std::wstring& text);

}  // namespace sim::cmd
