#include "windows_path.h"

#include "platform/path_map.h"
#include "win/file.h"

namespace platform::files {
namespace {

[[nodiscard]] bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Only ASCII a to z change, so every letter that IsDriveLetter accepts ends up upper case in
// ParsedPath::drive.
[[nodiscard]] wchar_t UpperDrive(wchar_t c) {
  return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

[[nodiscard]] bool StartsWithDrive(std::wstring_view text) {
  return text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == L':';
}

// "\\?\" or "\\.\" (either separator).
[[nodiscard]] bool HasNamespacePrefix(std::wstring_view text, wchar_t marker) {
  // `marker` is the third character ('?' or '.'), and each separator may be '\' or '/', so "//?/"
  // passes too.
  return text.size() >= 4 && IsSeparator(text[0]) && IsSeparator(text[1]) && text[2] == marker &&
         IsSeparator(text[3]);
}

[[nodiscard]] bool IsValidName(std::wstring_view name) { return !ForbiddenNameCharacter(name); }

// Win32 drops trailing dots and spaces from each name ("file." is "file").
[[nodiscard]] std::wstring_view StripTrailingDotsAndSpaces(std::wstring_view name) {
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.remove_suffix(1);
  return name;
}

// Appends the names of `text` to `components`, resolving "." and "..".
[[nodiscard]] bool AppendComponents(std::wstring_view text, std::vector<std::wstring>& components,
                                    NameCheck check, DWORD* error) {
  std::size_t pos = 0;
  // The loop runs while pos equals text.size() so the name after the last separator is read. For
  // example, "a\\b" yields "a", then an empty name that is skipped, then "b".
  while (pos <= text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::wstring_view name = text.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      // ".." at the root leaves the list empty instead of failing, so "C:\..\x" becomes C:\x.
      if (!components.empty()) components.pop_back();  // never above the root
      continue;
    }
    // Stripping comes after the "." and ".." tests, so "..." strips to empty and is dropped rather
    // than treated as a parent step.
    name = StripTrailingDotsAndSpaces(name);
    if (name.empty()) continue;
    // Only strict mode fails here; lenient mode keeps wildcard characters such as '*' in the
    // names.
    if (check == NameCheck::kStrict && !IsValidName(name)) {
      *error = ERROR_INVALID_NAME;
      return false;
    }
    components.emplace_back(name);
  }
  return true;
}

}  // namespace

bool IsDeviceNamespacePath(std::wstring_view path) {
  if (!HasNamespacePrefix(path, L'?') && !HasNamespacePrefix(path, L'.')) return false;
  std::wstring_view rest = path.substr(4);
  // A drive after the prefix is a file path only with a separator after the colon: "\\?\C:\x" is a
  // file path, while "\\.\C:" is a device.
  const bool drivePath = StartsWithDrive(rest) && rest.size() >= 3 && IsSeparator(rest[2]);
  if (drivePath) return false;
  // \\?\UNC\server\share is a network file path, not a device.
  if (HasNamespacePrefix(path, L'?') && rest.size() >= 4 &&
      (rest.substr(0, 3) == L"UNC" || rest.substr(0, 3) == L"unc") && IsSeparator(rest[3])) {
    return false;
  }
  return true;
}

std::optional<ParsedPath> ParseWindowsPath(std::wstring_view path,
                                           std::wstring_view currentDirectory, DWORD* error,
                                           NameCheck check) {
  if (path.empty()) {
    *error = ERROR_INVALID_NAME;
    return std::nullopt;
  }
  if (HasNamespacePrefix(path, L'?') || HasNamespacePrefix(path, L'.')) {
    std::wstring_view rest = path.substr(4);
    // The prefix is dropped and the rest parsed as an ordinary drive path. The size()==2 case
    // accepts "\\?\C:" with nothing after it.
    if (StartsWithDrive(rest) && (rest.size() == 2 || IsSeparator(rest[2]))) {
      path = rest;
    } else if (!IsDeviceNamespacePath(path)) {
      *error = ERROR_BAD_NETPATH;
      // Reached for \\?\UNC\server\share, which IsDeviceNamespacePath rejects.
      return std::nullopt;
    } else {
      *error = ERROR_PATH_NOT_FOUND;
      return std::nullopt;
    }
  } else if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    *error = ERROR_BAD_NETPATH;
    // Plain "\\server" text fails the same way, while a single leading separator falls through to
    // be rooted on the current drive.
    return std::nullopt;
  }

  ParsedPath parsed;
  std::wstring_view relative;
  if (StartsWithDrive(path)) {
    parsed.drive = UpperDrive(path[0]);
    std::wstring_view rest = path.substr(2);
    if (!rest.empty() && IsSeparator(rest[0])) {
      // `rest` keeps its leading separator, and AppendComponents skips the empty name this
      // produces.
      relative = rest;  // absolute on that drive
    } else {
      // "X:name": relative to the current directory when it is on X:, else
      // to X:'s root.
      auto current = ParseWindowsPath(currentDirectory, L"", error);
      if (current && current->drive == parsed.drive) parsed.components = current->components;
      relative = rest;
    }
  } else {
    auto current = ParseWindowsPath(currentDirectory, L"", error);
    // A relative or rooted path needs a current directory that parses; otherwise
    // ERROR_PATH_NOT_FOUND replaces whatever error the inner parse set.
    if (!current || currentDirectory.empty()) {
      *error = ERROR_PATH_NOT_FOUND;
      return std::nullopt;
    }
    parsed.drive = current->drive;
    // Text starting with a separator, such as "\x", keeps only the current drive and drops the
    // current directory's names.
    if (!IsSeparator(path[0])) parsed.components = current->components;
    relative = path;
  }
  if (!AppendComponents(relative, parsed.components, check, error)) return std::nullopt;
  // Tested on the original text: "C:\a\" sets the flag, but "C:\" does not, because the root has
  // no components.
  parsed.trailingSeparator = !parsed.components.empty() && IsSeparator(path.back());
  return parsed;
}

std::wstring FormatWindowsPath(const ParsedPath& path) {
  // For drive C with names {a, b}, the result is "C:\a\b"; with no names it is "C:\".
  std::wstring text{path.drive, L':'};
  for (const std::wstring& name : path.components) {
    text += L'\\';
    text += name;
  }
  if (path.components.empty() || path.trailingSeparator) text += L'\\';
  return text;
}

SplitName SplitLastName(std::wstring_view path) {
  std::size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  // With no separator, a leading "X:" stays in the folder: "C:file" splits into "C:" and "file".
  // With neither, the folder is empty.
  if (cut == 0 && StartsWithDrive(path)) cut = 2;
  return {path.substr(0, cut), path.substr(cut)};
}

}  // namespace platform::files

std::optional<wchar_t> platform::ForbiddenNameCharacter(std::wstring_view name) {
  for (const wchar_t c : name) {
    // Characters below 32 and the seven characters <>:"|?* are refused. The first one found is
    // returned rather than a plain yes or no.
    if (c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) return c;
  }
  return std::nullopt;
}
