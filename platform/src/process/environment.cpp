/*
 * Holds the process environment as an ordered map with case-insensitive names, seeded once with
 * machine defaults on first use. Every read and write takes the environment's mutex.
 * EnvironmentEntries renders the map as "NAME=value" strings for a child, and ValueIn searches
 * such lists. GetEnvironmentVariableW and SetEnvironmentVariableW are the Windows entry points
 * over the same map.
 */
#include "environment.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/machine/services.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/process.h"

namespace platform::process {
namespace {

// Compares folded characters, so "Path" and "PATH" are one key. Assigning through an existing key
// keeps the spelling stored first.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](wchar_t x, wchar_t y) { return FoldNameCase(x) < FoldNameCase(y); });
  }
};

using Variables = std::map<std::wstring, std::wstring, NoCase>;

std::wstring WithoutTrailingBackslash(std::wstring path) {
  // A root such as "C:\" (three characters) keeps its backslash, while "C:\Temp\" becomes
  // "C:\Temp".
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

// What Windows gives every process, from the machine's folders.
Variables MachineDefaults() {
  const machine::OsFacts& os = machine::Current().Os();
  const std::wstring windows = os.windowsDirectory;
  const std::wstring system = os.systemDirectory;
  const std::wstring temp = WithoutTrailingBackslash(TempPath());
  return {
      {L"SystemRoot", windows},
      {L"windir", windows},
      {L"ComSpec", system + L"\\cmd.exe"},
      {L"PATH", system + L";" + windows + L";" + system + L"\\Wbem"},
      {L"PATHEXT", L".COM;.EXE;.BAT;.CMD"},
      {L"TEMP", temp},
      {L"TMP", temp},
  };
}

struct Environment {
  std::mutex mutex;
  std::once_flag filled;
  Variables variables;
};

Environment& TheEnvironment() {
  static Environment* environment = new Environment;
  // call_once fills the defaults exactly once, even when several threads make the first call
  // together; the mutex is not involved in that.
  std::call_once(environment->filled, [] { environment->variables = MachineDefaults(); });
  return *environment;
}

}  // namespace

std::vector<std::wstring> EnvironmentEntries() {
  Environment& environment = TheEnvironment();
  std::lock_guard lock(environment.mutex);
  std::vector<std::wstring> entries;
  for (const auto& [name, value] : environment.variables) entries.push_back(name + L"=" + value);
  return entries;
}

std::optional<std::wstring> EnvironmentValue(std::wstring_view name) {
  Environment& environment = TheEnvironment();
  std::lock_guard lock(environment.mutex);
  auto it = environment.variables.find(std::wstring(name));
  if (it == environment.variables.end()) return std::nullopt;
  return it->second;
}

std::optional<std::wstring> ValueIn(const std::vector<std::wstring>& entries,
                                    std::wstring_view name) {
  for (const std::wstring& entry : entries) {
    const std::size_t equals = entry.find(L'=', 1);  // "=C:" style names start with '='
    // An entry with no '=' after its first character never matches.
    if (equals != std::wstring::npos && NamesEqualNoCase(entry.substr(0, equals), name)) {
      return entry.substr(equals + 1);
    }
  }
  return std::nullopt;
}

void SetVariable(std::wstring_view name, const wchar_t* value) {
  Environment& environment = TheEnvironment();
  std::lock_guard lock(environment.mutex);
  // A null value removes the variable; removing an absent name changes nothing.
  if (value == nullptr) {
    environment.variables.erase(std::wstring(name));
  } else {
    environment.variables[std::wstring(name)] = value;
  }
}

}  // namespace platform::process

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto value = platform::process::EnvironmentValue(name);
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  const auto length = static_cast<DWORD>(value->size());
  // When the buffer is null or too small, the size including the terminator is returned. On
  // success the length without it is returned. For the value "abc", size 3 returns 4, and size 4
  // copies it and returns 3.
  if (buffer == nullptr || size <= length) return length + 1;
  std::copy(value->begin(), value->end(), buffer);
  buffer[length] = L'\0';
  return length;
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  // The name must be non-empty and hold no '=' after its first character. A leading '=' is allowed
  // for names in the "=C:" style.
  if (name == nullptr || *name == L'\0' ||
      std::wstring_view(name).find(L'=', 1) != std::wstring_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::process::SetVariable(name, value);
  return TRUE;
}
