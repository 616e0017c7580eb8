/*
 * Implements the stages by which cmd reads a command line, which a caller applies in turn:
 * StripOuterQuotes for the /c text, ExpandVariables for %NAME%, ParseLine to split the line into
 * pipelines, and SplitFirstWord to take a command's program word. ParseLine walks the line once,
 * keeping a quote flag, the Command being built and a vector of Pipelines whose last entry
 * receives each finished command. For a redirection's file name, ReadTarget advances ParseLine's
 * own index.
 */
#include "cmd_parser.h"

#include <algorithm>

namespace sim::cmd {
namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Trims only blanks and tabs; an all-blank text gives empty.
std::wstring Trimmed(const std::wstring& text) {
  const std::size_t start = text.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return {};
  // From the first to the last non-blank: "  ab " gives start 2 and last 3, so the length is 2.
  return text.substr(start, text.find_last_not_of(L" \t") - start + 1);
}

// Reads a redirection target from `at`: blanks skipped, then a word that
// ends at a blank or an operator outside quotes.
std::wstring ReadTarget(const std::wstring& line, std::size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  std::wstring target;
  bool quoted = false;
  for (; at < line.size(); ++at) {
    const wchar_t c = line[at];
    if (c == L'"') {
      quoted = !quoted;
      continue;
    }
    // Operators and blanks end the word only outside quotes, so > "a b.txt" gives a b.txt; `at` is
    // left on the stopping character.
    if (!quoted && (IsBlank(c) || c == L'&' || c == L'|' || c == L'<' || c == L'>')) break;
    // A caret at the very end of the line is kept as an ordinary character.
    if (!quoted && c == L'^' && at + 1 < line.size()) {
      target += line[++at];
      continue;
    }
    target += c;
  }
  return target;
}

}  // namespace

std::wstring StripOuterQuotes(const std::wstring& text,
                              const std::function<bool(const std::wstring&)>& isProgram) {
  const std::wstring trimmed = Trimmed(text);
  // Text that does not start with a quote comes back untouched, with its blanks.
  if (trimmed.empty() || trimmed.front() != L'"') return text;
  const std::size_t quotes =
      static_cast<std::size_t>(std::count(trimmed.begin(), trimmed.end(), L'"'));
  const std::size_t second = trimmed.find(L'"', 1);
  if (quotes == 2) {
    const std::wstring inside = trimmed.substr(1, second - 1);
    const bool special = inside.find_first_of(L"&<>()@^|") != std::wstring::npos;
    const bool blank = inside.find_first_of(L" \t") != std::wstring::npos;
    // Kept quotes come back with the surrounding blanks trimmed.
    if (!special && blank && isProgram(inside)) return trimmed;
  }
  // Otherwise the first quote and the last remaining quote go: "a" "b" becomes a" "b.
  std::wstring stripped = trimmed.substr(1);
  const std::size_t last = stripped.rfind(L'"');
  if (last != std::wstring::npos) stripped.erase(last, 1);
  return stripped;
}

std::wstring ExpandVariables(
    const std::wstring& text,
    const std::function<std::optional<std::wstring>(const std::wstring&)>& lookup) {
  std::wstring out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(L'%', at);
    if (open == std::wstring::npos) break;
    const std::size_t close = text.find(L'%', open + 1);
    if (close == std::wstring::npos) break;
    out.append(text, at, open - at);
    const std::wstring name = text.substr(open + 1, close - open - 1);
    // "%%" gives an empty name, which is never looked up and stays as written.
    const auto value = name.empty() ? std::nullopt : lookup(name);
    if (value) {
      out += *value;
      at = close + 1;
    } else {
      // Left as written; the closing '%' may open the next name.
      out.append(text, open, close - open);
      // For "%x%y%" with x unknown and y known: "%x" is copied, the scan restarts at index 2, and
      // "%y%" becomes y's value.
      at = close;
    }
  }
  out.append(text, at, std::wstring::npos);
  return out;
}

std::optional<std::vector<Pipeline>> ParseLine(const std::wstring& line, std::string* error) {
  // Starts with one pipeline whose joint is First.
  std::vector<Pipeline> pipelines(1);
  Command current;
  bool quoted = false;
  const auto endCommand = [&]() -> bool {
    // Blanks before "&" stay: "echo a & echo b" prints "a ".
    const std::size_t start = current.text.find_first_not_of(L" \t");
    current.text.erase(0, start == std::wstring::npos ? current.text.size() : start);
    // A command holding only a redirection still counts. An empty one is how an operator missing
    // its left operand shows.
    const bool empty = current.text.empty() && current.redirections.empty();
    if (!empty) pipelines.back().commands.push_back(std::move(current));
    current = Command{};
    return !empty;
  };
  // *error must be valid whenever parsing can fail.
  const auto unexpected = [&](const std::string& what) {
    *error = what + " was unexpected at this time.\r\n";
    return std::nullopt;
  };
  for (std::size_t at = 0; at < line.size(); ++at) {
    const wchar_t c = line[at];
    // Inside quotes every character, operators included, goes into the text up to the closing
    // quote.
    if (quoted) {
      current.text += c;
      if (c == L'"') quoted = false;
      continue;
    }
    switch (c) {
      case L'"':
        quoted = true;
        current.text += c;
        break;
      case L'^':
        // A lone caret at the end of the line is dropped.
        if (at + 1 < line.size()) current.text += line[++at];
        break;
      case L'&':
      case L'|': {
        const bool doubled = at + 1 < line.size() && line[at + 1] == c;
        // "& echo a" fails with "& was unexpected", and "a && && b" fails with "&& was
        // unexpected".
        if (!endCommand())
          return unexpected(doubled ? std::string(2, static_cast<char>(c))
                                    : std::string(1, static_cast<char>(c)));
        if (c == L'|' && !doubled) break;  // a pipe: the next command joins this pipeline
        if (doubled) ++at;
        Pipeline next;
        // "||" gives IfFailure, "&&" gives IfSuccess and a single "&" gives Always.
        next.joint = c == L'|' ? Joint::IfFailure : doubled ? Joint::IfSuccess : Joint::Always;
        pipelines.push_back(std::move(next));
        break;
      }
      case L'<':
      case L'>': {
        Redirection redirection;
        redirection.handle = c == L'<' ? 0 : 1;
        // "2>" and "1>": a digit standing alone before the operator names the handle.
        if (!current.text.empty() && (current.text.back() == L'1' || current.text.back() == L'2') &&
            (current.text.size() == 1 || IsBlank(current.text[current.text.size() - 2]))) {
          redirection.handle = current.text.back() - L'0';
          current.text.pop_back();
        }
        if (c == L'>' && at + 1 < line.size() && line[at + 1] == L'>') {
          redirection.append = true;
          ++at;
        }
        // "2>&1" sets duplicateOf to 1. ">&x" falls to ReadTarget, which stops at the '&' at once,
        // so it gives the syntax error.
        if (at + 2 < line.size() && line[at + 1] == L'&' &&
            (line[at + 2] == L'1' || line[at + 2] == L'2')) {
          redirection.duplicateOf = line[at + 2] - L'0';
          at += 2;
        } else {
          ++at;
          redirection.target = ReadTarget(line, at);
          // Steps back onto the character that stopped the target, so the loop's increment
          // processes it: in ">x&echo" the '&' still splits.
          --at;
          if (redirection.target.empty()) {
            *error = "The syntax of the command is incorrect.\r\n";
            return std::nullopt;
          }
        }
        current.redirections.push_back(std::move(redirection));
        break;
      }
      default: current.text += c;
    }
  }
  (void)endCommand();
  // An empty line leaves one empty pipeline, which is dropped here, so the result is an empty
  // vector.
  if (pipelines.back().commands.empty()) pipelines.pop_back();  // a trailing & runs nothing more
  return pipelines;
}

// Quoted blanks stay in the word. The rest starts at the blank that ended it: "a b" c gives a b
// and " c". All-blank text gives two empty strings.
std::pair<std::wstring, std::wstring> SplitFirstWord(const std::wstring& text) {
  std::wstring word;
  bool quoted = false;
  std::size_t at = text.find_first_not_of(L" \t");
  if (at == std::wstring::npos) return {};
  for (; at < text.size(); ++at) {
    const wchar_t c = text[at];
    if (c == L'"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && IsBlank(c)) break;
    word += c;
  }
  return {word, text.substr(at)};
}

}  // namespace sim::cmd
