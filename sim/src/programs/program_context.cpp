/*
 * Gives a machine tool its view of the start it was given: the arguments are split once at
 * construction from the text after the program token. Out and Err write narrow text to the start's
 * handles. ReadLine pulls standard input one byte at a time, and FullPath resolves paths against
 * the start's folder. The context holds references to the start and the machine, so both must
 * outlive it.
 */
#include "program_context.h"

#include "platform/path_map.h"
#include "platform/process_command_line.h"
#include "platform/text.h"

namespace sim {
namespace {

void WriteAll(const std::shared_ptr<platform::IoObject>& to, std::string_view text) {
  // A missing handle or empty text writes nothing. The write's result is ignored.
  if (!to || text.empty()) return;
  DWORD done = 0;
  (void)to->Write(text.data(), static_cast<DWORD>(text.size()), &done);
}

}  // namespace

// "\"C:\a b\x.exe\" /c" ends just after the closing quote. An unclosed quote takes the whole line,
// and a blank line gives its length.
std::size_t ProgramTokenEnd(std::wstring_view commandLine) {
  std::size_t at = commandLine.find_first_not_of(L" \t");
  if (at == std::wstring_view::npos) return commandLine.size();
  if (commandLine[at] == L'"') {
    const std::size_t close = commandLine.find(L'"', at + 1);
    return close == std::wstring_view::npos ? commandLine.size() : close + 1;
  }
  const std::size_t blank = commandLine.find_first_of(L" \t", at);
  return blank == std::wstring_view::npos ? commandLine.size() : blank;
}

std::string ConsoleText(std::wstring_view text) { return platform::WideToAnsi(text); }

ProgramContext::ProgramContext(const platform::machine::ProgramStart& start, Machine& machine)
    : start_(start), machine_(machine) {
  arguments_ = platform::SplitCommandLine(ArgumentText());
}

// A view into the start's command line, valid while that start lives.
std::wstring_view ProgramContext::ArgumentText() const {
  const std::wstring_view line = start_.commandLine;
  return line.substr(ProgramTokenEnd(line));
}

void ProgramContext::Out(std::string_view text) const { WriteAll(start_.output, text); }

void ProgramContext::Err(std::string_view text) const { WriteAll(start_.error, text); }

bool ProgramContext::ReadLine(std::string* line) const {
  line->clear();
  if (!start_.input) return false;
  char c = 0;
  DWORD got = 0;
  bool any = false;
  // One byte at a time, so nothing past the line end is taken from the input; CRs are dropped.
  while (start_.input->Read(&c, 1, &got) && got == 1) {
    any = true;
    if (c == '\n') return true;
    if (c != '\r') *line += c;
  }
  // A last line without '\n' still returns true. False comes only when nothing was read.
  return any;
}

std::wstring ProgramContext::FullPath(std::wstring_view path) const {
  // A drive colon or a leading slash or backslash counts as absolute. Anything else is joined to
  // the current folder.
  const bool absolute = (path.size() >= 2 && path[1] == L':') ||
                        (!path.empty() && (path[0] == L'\\' || path[0] == L'/'));
  std::wstring joined =
      absolute ? std::wstring(path) : start_.currentDirectory + L"\\" + std::wstring(path);
  DWORD ignored = 0;
  std::wstring full = platform::ToFullWindowsPath(joined, &ignored);
  // Falls back to the joined text when the conversion gives nothing.
  return full.empty() ? joined : full;
}

}  // namespace sim
