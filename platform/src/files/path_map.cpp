/*
 * Maps between Windows-style paths and host paths through one process-wide PathState: a table from
 * drive letters to host folders, plus the current directory, program file name and temp path, all
 * behind one mutex. The *Locked helpers expect the caller to hold that mutex. Every public entry
 * calls EnsureMachineLoaded first, so that settings made by callers are applied after the
 * machine's and override them. ToHostPath parses a Windows path against the current directory and
 * picks the drive's host folder under the lock, then resolves each component case-insensitively on
 * disk outside it. ToWindowsPath goes the other way, using the drive whose root is the longest
 * match.
 */
#include "platform/path_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "file_names.h"
#include "platform/machine_hooks.h"
#include "platform/text.h"
#include "win/file.h"
#include "windows_path.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Drives start with only Z mapped to the host root. An unset optional means the value is derived
// from the host when asked for. The current directory is cached once derived; the module name and
// temp path are derived again on each call.
struct PathState {
  std::mutex mutex;
  std::map<wchar_t, fs::path> drives{{L'Z', fs::path("/")}};  // Wine's default
  std::optional<std::wstring> currentDirectory;               // set lazily
  std::optional<std::wstring> moduleFileName;
  std::optional<std::wstring> tempPath;
};

PathState& State() {
  static PathState* state = new PathState;  // Outlives static destructors.
  return *state;
}

// Only ASCII a..z are uppercased ('c' becomes 'C'). Any other character is kept as given, and
// MappedDriveMask ignores such keys.
[[nodiscard]] wchar_t DriveKey(wchar_t letter) {
  return (letter >= L'a' && letter <= L'z') ? static_cast<wchar_t>(letter - L'a' + L'A') : letter;
}

// Makes the path absolute against the process's working directory, keeping it as given if that
// fails. It then resolves "." and ".." by the text alone, without following symlinks.
[[nodiscard]] fs::path NormalHostPath(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  fs::path normal = absolute.lexically_normal();
  // "/a/b/" normalizes to "/a/b/": drop the empty last element.
  if (normal.has_relative_path() && !normal.has_filename()) normal = normal.parent_path();
  return normal;
}

// Requires the state lock.
[[nodiscard]] std::wstring ToWindowsPathLocked(const PathState& state, const fs::path& hostPath) {
  // Picks the drive whose normalized root is the longest prefix, counted in components. With
  // Z->"/" and C->"/home/u", the path "/home/u/docs/a.txt" matches both. "/" has 1 component and
  // "/home/u" has 3, so C wins and gives "C:\docs\a.txt". On a tie the map's ascending order and
  // the strict `>` keep the lower letter.
  const fs::path target = NormalHostPath(hostPath);
  std::size_t bestDepth = 0;
  std::optional<std::pair<wchar_t, fs::path>> best;
  for (const auto& [letter, folder] : state.drives) {
    const fs::path root = NormalHostPath(folder);
    auto [rootEnd, targetIt] =
        std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    // The comparison is per component, so root "/home/u" is no prefix of "/home/us/x".
    if (rootEnd != root.end()) continue;
    const auto depth = static_cast<std::size_t>(std::distance(root.begin(), root.end()));
    if (!best || depth > bestDepth) {
      bestDepth = depth;
      fs::path rest;
      for (auto it = targetIt; it != target.end(); ++it) rest /= *it;
      best.emplace(letter, rest);
    }
  }
  // An empty result means no drive covers the path; the callers treat empty as failure.
  if (!best) return {};
  std::wstring text{best->first, L':'};
  for (const fs::path& name : best->second) {
    if (name.empty()) continue;
    text += L'\\';
    text += files::FromHostName(name.native());
  }
  // A path equal to a drive root gives "C:", which becomes "C:\".
  if (text.size() == 2) text += L'\\';
  return text;
}

// Requires the state lock.
[[nodiscard]] std::wstring CurrentDirectoryLocked(PathState& state) {
  if (!state.currentDirectory) {
    // A program the machine started runs in the folder its start named.
    const char* given = std::getenv("FLASHWRIGHT_CURRENT_DIRECTORY");
    // The variable's value is taken as is, not normalized or checked; an empty value is ignored.
    if (given != nullptr && *given != '\0') {
      state.currentDirectory = FromUtf8(given);
      return *state.currentDirectory;
    }
    std::error_code ec;
    const fs::path linuxCurrent = fs::current_path(ec);
    std::wstring current = ec ? std::wstring{} : ToWindowsPathLocked(state, linuxCurrent);
    if (current.empty()) {
      // Used when the working directory cannot be read or mapped. C is chosen if it is mapped or
      // if no drive is mapped at all, else the lowest mapped letter; with only Z mapped this gives
      // "Z:\".
      const wchar_t drive =
          state.drives.count(L'C') || state.drives.empty() ? L'C' : state.drives.begin()->first;
      current = std::wstring{drive, L':', L'\\'};
    }
    state.currentDirectory = current;
  }
  return *state.currentDirectory;
}

// The entry of `folder` whose name equals `name` ignoring case; an exact
// match wins, else the first in listing order.
[[nodiscard]] std::optional<std::string> FindEntryNoCase(const fs::path& folder,
                                                         std::wstring_view name) {
  // The caller's exact spelling is tried first. lstat does not follow symlinks, so a dangling link
  // still counts as found.
  const std::string exact = files::ToHostName(name);
  struct stat info {};
  if (::lstat((folder / exact).c_str(), &info) == 0) return exact;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An unreadable folder gives nullopt, and the caller falls back to its own spelling.
  if (ec) return std::nullopt;
  std::optional<std::wstring> bestWide;
  std::optional<std::string> best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string hostName = it->path().filename().native();
    const std::wstring wide = files::FromHostName(hostName);
    if (!files::NamesEqualNoCase(wide, name)) continue;
    // Among several entries equal ignoring case (for example "README" and "Readme" when asked for
    // "readme"), the one that NameOrderLess puts first is kept, whatever the listing order.
    if (!bestWide || files::NameOrderLess(wide, *bestWide)) {
      bestWide = wide;
      best = hostName;
    }
  }
  return best;
}

}  // namespace

void SetDriveMapping(wchar_t letter, fs::path hostFolder) {
  EnsureMachineLoaded();  // the caller's setting goes over the machine's
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  // Replaces any earlier mapping for the letter; a lowercase letter is stored as uppercase.
  state.drives[DriveKey(letter)] = std::move(hostFolder);
}

void RemoveDriveMapping(wchar_t letter) {
  EnsureMachineLoaded();  // the caller's setting goes over the machine's
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  state.drives.erase(DriveKey(letter));
}

void ClearDriveMappings() {
  EnsureMachineLoaded();  // the caller's setting goes over the machine's
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  // This removes the default Z mapping as well. ToHostPath then fails with ERROR_PATH_NOT_FOUND
  // until a drive is mapped, and a current directory not yet derived falls back to "C:\".
  state.drives.clear();
}

DWORD MappedDriveMask() {
  EnsureMachineLoaded();
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  DWORD mask = 0;
  for (const auto& entry : state.drives) {
    // Bit n stands for letter 'A'+n, so C and Z give bits 2 and 25, that is 0x02000004.
    if (entry.first >= L'A' && entry.first <= L'Z') mask |= 1u << (entry.first - L'A');
  }
  return mask;
}

std::optional<fs::path> ToHostPath(std::wstring_view windowsPath, DWORD* error) {
  EnsureMachineLoaded();
  DWORD ignored = 0;
  if (error == nullptr) error = &ignored;
  fs::path host;
  std::optional<files::ParsedPath> parsed;
  {
    PathState& state = State();
    std::lock_guard lock(state.mutex);
    // The parser fills in the drive and the components, and sets *error itself when it fails.
    parsed = files::ParseWindowsPath(windowsPath, CurrentDirectoryLocked(state), error);
    if (!parsed) return std::nullopt;
    auto drive = state.drives.find(parsed->drive);
    // An unmapped drive letter fails with ERROR_PATH_NOT_FOUND.
    if (drive == state.drives.end()) {
      *error = ERROR_PATH_NOT_FOUND;
      return std::nullopt;
    }
    host = drive->second;
  }
  // Outside the lock: the directory scans may be slow.
  bool found = true;
  for (const std::wstring& name : parsed->components) {
    std::optional<std::string> entry;
    if (found) entry = FindEntryNoCase(host, name);
    // Once a component is missing, the components after it are not searched and are appended in
    // the caller's spelling. For "C:\Docs\new\x.txt" with only "docs" on disk, this gives
    // ".../docs/new/x.txt", a name that may be created.
    found = entry.has_value();
    host /= found ? *entry : files::ToHostName(name);
  }
  return host;
}

std::wstring ToWindowsPath(const fs::path& hostPath) {
  EnsureMachineLoaded();
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  return ToWindowsPathLocked(state, hostPath);
}

std::wstring ToFullWindowsPath(std::wstring_view windowsPath, DWORD* error) {
  EnsureMachineLoaded();
  DWORD ignored = 0;
  if (error == nullptr) error = &ignored;
  std::wstring current = CurrentDirectory();
  // Textual and lenient: the drive table is not consulted. The current directory is read under its
  // own lock, and parsing happens without the lock; the result is empty on failure.
  auto parsed = files::ParseWindowsPath(windowsPath, current, error, files::NameCheck::kLenient);
  return parsed ? files::FormatWindowsPath(*parsed) : std::wstring{};
}

std::wstring CurrentDirectory() {
  EnsureMachineLoaded();
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  return CurrentDirectoryLocked(state);
}

void SetCurrentDirectoryPath(std::wstring fullWindowsPath) {
  EnsureMachineLoaded();  // the caller's setting goes over the machine's
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  // Stored as given, without checking that it exists.
  state.currentDirectory = std::move(fullWindowsPath);
}

void SetModuleFileName(std::wstring windowsPath) {
  EnsureMachineLoaded();  // the caller's setting goes over the machine's
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  state.moduleFileName = std::move(windowsPath);
}

std::wstring ModuleFileName() {
  EnsureMachineLoaded();
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.moduleFileName) return *state.moduleFileName;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // A name that was set wins. Otherwise the running executable's path is mapped through the
  // drives, giving empty if the link cannot be read or no drive covers it.
  return ec ? std::wstring{} : ToWindowsPathLocked(state, exe);
}

void SetTempPath(std::wstring windowsPath) {
  EnsureMachineLoaded();  // the caller's setting goes over the machine's
  // Makes sure a separator ends the path, so "C:\tmp" becomes "C:\tmp\" and an empty value becomes
  // "\". A trailing '/' is left as it is.
  if (windowsPath.empty() || !files::IsSeparator(windowsPath.back())) windowsPath += L'\\';
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  state.tempPath = std::move(windowsPath);
}

std::wstring TempPath() {
  EnsureMachineLoaded();
  PathState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.tempPath) return *state.tempPath;
  std::error_code ec;
  const fs::path hostTemp = fs::temp_directory_path(ec);
  std::wstring temp = ec ? std::wstring{} : ToWindowsPathLocked(state, hostTemp);
  // The fallback is not stored, so each call derives the value again.
  if (temp.empty()) temp = L"C:\\Windows\\Temp";
  if (temp.back() != L'\\') temp += L'\\';
  return temp;
}

}  // namespace platform
