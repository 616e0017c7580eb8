// What a machine tool sees while it runs: its start (command line, folder,
// environment, standard handles), its arguments, and output in the console's
// narrow text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/machine/programs.h"

namespace sim {

class Machine;

class ProgramContext {
 public:
  ProgramContext(const platform::machine::ProgramStart& start, Machine& machine);

  [[nodiscard]] const platform::machine::ProgramStart& Start() const { return start_; }
  [[nodiscard]] Machine& GetMachine() const { return machine_; }
  // The arguments after the program's name, as the C runtime splits them.
  [[nodiscard]] const std::vector<std::wstring>& Arguments() const { return arguments_; }
  // The command line after the program's own name (its first token).
  [[nodiscard]] std::wstring_view ArgumentText() const;

  void Out(std::string_view text) const;
  void Err(std::string_view text) const;
  // One line of standard input without its line end; false at its end.
  [[nodiscard]] bool ReadLine(std::string* line) const;

  // A path of the program's as a full Windows path (relative to its folder).
  [[nodiscard]] std::wstring FullPath(std::wstring_view path) const;

 private:
  const platform::machine::ProgramStart& start_;
  Machine& machine_;
  std::vector<std::wstring> arguments_;
};

// The end of the first token of a command line (CreateProcessW's rule: a
// quoted token to its closing quote, else to the first blank).
[[nodiscard]] std::size_t ProgramTokenEnd(std::wstring_view commandLine);

// Narrow console text of a wide one (the machine's ANSI code page).
[[nodiscard]] std::string ConsoleText(std::wstring_view text);

}  // namespace sim
