// PathFileExistsW, PathRemoveFileSpecW, PathAppendW, PathFindFileNameW.
#include <cwchar>
#include <string>
#include <vector>

#include "shlwapi.h"
#include "win/file.h"

namespace {

[[nodiscard]] bool IsPathSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The root a canonical form keeps: "X:\", "X:", "\\", "\" or nothing.
[[nodiscard]] std::size_t RootLength(std::wstring_view path) {
  // "C:\a" gives 3 and "C:a" gives 2; "\\server" gives 2 and "\a" gives 1.
  if (path.size() >= 2 && path[1] == L':') {
    return path.size() >= 3 && IsPathSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return 2;
  if (!path.empty() && IsPathSeparator(path[0])) return 1;
  return 0;
}

// Resolves "." and ".." by the text (never above the root), keeping a
// final backslash.
[[nodiscard]] std::wstring Canonicalize(std::wstring_view path) {
  // "C:\a\.\b\..\c\" gives "C:\a\c\". A ".." at the root is dropped, so "C:\..\x" gives "C:\x",
  // and every separator comes out as a backslash.
  const std::size_t rootLength = RootLength(path);
  std::wstring result(path.substr(0, rootLength));
  std::vector<std::wstring_view> names;
  std::size_t pos = rootLength;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !IsPathSeparator(path[end])) ++end;
    const std::wstring_view name = path.substr(pos, end - pos);
    if (name == L"..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != L".") {
      names.push_back(name);
    }
    // Steps past the separator; after the last name this passes the end and the loop stops.
    pos = end + 1;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) result += L'\\';
    result += names[i];
  }
  // The final backslash is kept only if some name remains, so "C:\a\..\" gives "C:\".
  if (!names.empty() && !path.empty() && IsPathSeparator(path.back())) result += L'\\';
  return result;
}

}  // namespace

BOOL PathFileExistsW(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  // Any failure of the attributes query counts as absent.
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (path == nullptr || path[0] == L'\0') return FALSE;
  const std::wstring_view text(path);
  const std::size_t rootLength = RootLength(text);
  // Only backslashes are looked for here, not forward slashes.
  const std::size_t cut = text.find_last_of(L'\\');
  // "C:\a" has its last backslash at 2, which is below the root length of 3, so it is cut to
  // "C:\". "C:\" alone returns FALSE, and a bare "name" becomes empty with TRUE.
  if (cut == std::wstring_view::npos || cut < rootLength) {
    // Nothing but a name after the root.
    if (text.size() == rootLength) return FALSE;
    path[rootLength] = L'\0';
    return TRUE;
  }
  path[cut] = L'\0';
  return TRUE;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (path == nullptr || more == nullptr) return FALSE;
  std::wstring_view addition(more);
  std::wstring combined;
  // A drive-letter addition replaces the base. Otherwise leading separators are stripped, so "\x"
  // is appended rather than going back to the root.
  if (addition.size() >= 2 && addition[1] == L':') {
    combined = addition;  // a full path replaces the base
  } else {
    while (!addition.empty() && IsPathSeparator(addition.front())) addition.remove_prefix(1);
    combined = path;
    if (!combined.empty() && !IsPathSeparator(combined.back()) && !addition.empty()) {
      combined += L'\\';
    }
    combined += addition;
  }
  const std::wstring canonical = Canonicalize(combined);
  // A result of MAX_PATH characters or more fails and leaves path unchanged.
  if (canonical.size() >= MAX_PATH) return FALSE;
  std::wmemcpy(path, canonical.c_str(), canonical.size() + 1);
  return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p != L'\0'; ++p) {
    // A colon counts as a separator, so "C:file" gives "file". Trailing separators do not move the
    // result, so "C:\a\b\" gives "b\".
    const bool separator = IsPathSeparator(*p) || *p == L':';
    if (separator && p[1] != L'\0' && !IsPathSeparator(p[1])) name = p + 1;
  }
  // The shell's contract hands back a pointer into the caller's text.
  return const_cast<LPWSTR>(name);
}
