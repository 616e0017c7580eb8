/*
 * Resolves which program file a process start names. FindProgram first turns the application name,
 * or the command line's leading text, into candidate names. It then tries each one with FileAt, or
 * with Locate when searching is allowed. Locate adds ".exe" where there is no extension and walks
 * SearchFolders in order. FileAt accepts a name only when it maps to a full Windows path and to a
 * host path that is a regular file. When every candidate fails, the error is chosen from the first
 * candidate alone.
 */
#include "program_search.h"

#include <system_error>
#include <vector>

#include "environment.h"
#include "platform/machine/services.h"
#include "platform/path_map.h"
#include "winerror.h"

namespace platform::process {
namespace {

namespace fs = std::filesystem;

// Any backslash, slash or colon counts as a folder or drive part, so "C:app" and "bin/app" both
// skip the folder search.
bool HasFolder(std::wstring_view name) {
  return name.find_first_of(L"\\/:") != std::wstring_view::npos;
}

// The dot must follow the last separator. For example, "tools.d\\app" has no extension, while
// "app.v2" has one.
bool HasExtension(std::wstring_view name) {
  const std::size_t dot = name.rfind(L'.');
  return dot != std::wstring_view::npos &&
         name.find_first_of(L"\\/", dot) == std::wstring_view::npos;
}

// Everything before the last separator: "C:\\a\\b.exe" gives "C:\\a", and a bare name gives an
// empty string.
std::wstring FolderOf(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return std::wstring(slash == std::wstring_view::npos ? std::wstring_view{}
                                                       : path.substr(0, slash));
}

// The file at a Windows path when it is a file.
std::optional<FoundProgram> FileAt(std::wstring_view windowsPath) {
  DWORD ignored = 0;
  const std::wstring full = ToFullWindowsPath(windowsPath, &ignored);
  if (full.empty()) return std::nullopt;
  // Conversion errors are ignored; an unmappable path simply makes this candidate fail. The
  // error_code overloads keep the filesystem checks from throwing.
  auto host = ToHostPath(full, &ignored);
  std::error_code ec;
  if (!host || !fs::is_regular_file(*host, ec)) return std::nullopt;
  return FoundProgram{full, *host};
}

bool FolderExists(std::wstring_view windowsPath) {
  DWORD ignored = 0;
  auto host = ToHostPath(FolderOf(windowsPath), &ignored);
  std::error_code ec;
  return host && fs::is_directory(*host, ec);
}

// The fixed folders come first, then each PATH entry in order, so an earlier folder wins when a
// name exists in several.
std::vector<std::wstring> SearchFolders() {
  const machine::OsFacts& os = machine::Current().Os();
  std::vector<std::wstring> folders = {FolderOf(ModuleFileName()), CurrentDirectory(),
                                       os.systemDirectory, os.windowsDirectory + L"\\System",
                                       os.windowsDirectory};
  const std::wstring path = EnvironmentValue(L"PATH").value_or(L"");
  // Splits on ';' and skips empty pieces. Running while start <= size keeps the last entry. For
  // "a;;b", the pieces are "a", an empty one (skipped) and "b", after which start is 5 and the
  // loop ends.
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start) folders.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

std::optional<FoundProgram> Locate(std::wstring name) {
  if (!HasExtension(name)) name += L".exe";
  if (HasFolder(name)) return FileAt(name);
  for (std::wstring folder : SearchFolders()) {
    // An empty folder, for example FolderOf a module name without separator, is skipped rather
    // than turned into a bare "\\".
    if (folder.empty()) continue;
    if (folder.back() != L'\\') folder += L'\\';
    if (auto found = FileAt(folder + name)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<FoundProgram> FindProgram(const wchar_t* applicationName,
                                        std::wstring_view commandLine, DWORD* error) {
  std::vector<std::wstring> candidates;
  bool search = true;
  if (applicationName != nullptr) {
    candidates.emplace_back(applicationName);
    search = false;
  } else {
    const std::size_t start = commandLine.find_first_not_of(L" \t");
    const std::wstring_view line =
        start == std::wstring_view::npos ? std::wstring_view{} : commandLine.substr(start);
    if (!line.empty() && line.front() == L'"') {
      // A quoted token runs to the closing quote. Without one, find gives npos, and the substring
      // takes the rest of the line.
      candidates.emplace_back(line.substr(1, line.find(L'"', 1) - 1));
    } else {
      // Each prefix that ends at a blank is a candidate, shortest first, and the whole line comes
      // last. For "C:\\Program Files\\app.exe -x", "C:\\Program" is tried before "C:\\Program
      // Files\\app.exe".
      for (std::size_t blank = line.find_first_of(L" \t"); blank != std::wstring_view::npos;
           blank = line.find_first_of(L" \t", blank + 1)) {
        candidates.emplace_back(line.substr(0, blank));
      }
      candidates.emplace_back(line);
    }
  }
  for (const std::wstring& candidate : candidates) {
    if (candidate.empty()) continue;
    // With an application name, search is false: the name is tried as given, with no ".exe" added
    // and no folders searched.
    if (auto found = search ? Locate(candidate) : FileAt(candidate)) return found;
  }
  // The error speaks of the first token, the name as far as the first blank.
  const std::wstring& first = candidates.front();
  *error = HasFolder(first) && !FolderExists(first) ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  return std::nullopt;
}

}  // namespace platform::process
