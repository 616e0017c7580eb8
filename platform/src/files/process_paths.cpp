// The process's paths and the drives: GetFullPathNameW, the current
// directory, the program's file name, the temporary folder, GetLogicalDrives
// and GetDriveTypeW.
#include <algorithm>

#include "file_facts.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/file.h"
#include "windows_path.h"

namespace {

using namespace platform::files;

// The size rule of the path queries: when the text and its terminator fit,
// copy them and return the length; else return the size needed, terminator
// included, and leave the buffer alone.
template <class Char>
[[nodiscard]] DWORD CopyWhenItFits(std::basic_string_view<Char> text, DWORD capacity,
                                   Char* buffer) {
  const auto length = static_cast<DWORD>(text.size());
  if (buffer == nullptr || capacity <= length) return length + 1;
  std::copy(text.begin(), text.end(), buffer);
  buffer[length] = Char{};
  return length;
}

// The module name rule: copy what fits, always terminate, and report a cut
// with ERROR_INSUFFICIENT_BUFFER and the buffer size.
template <class Char>
[[nodiscard]] DWORD CopyTruncating(std::basic_string_view<Char> text, DWORD capacity,
                                   Char* buffer) {
  if (buffer == nullptr || capacity == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const auto length = static_cast<DWORD>(text.size());
  if (length < capacity) {
    std::copy(text.begin(), text.end(), buffer);
    buffer[length] = Char{};
    return length;
  }
  std::copy_n(text.begin(), capacity - 1, buffer);
  buffer[capacity - 1] = Char{};
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return capacity;
}

[[nodiscard]] bool StartsWithTwoSeparators(std::wstring_view path) {
  return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring full;
  if (StartsWithTwoSeparators(fileName)) {
    full = fileName;  // network and device names are already full
  } else {
    DWORD error = ERROR_SUCCESS;
    full = platform::ToFullWindowsPath(fileName, &error);
    if (full.empty()) {
      SetLastError(error);
      return 0;
    }
  }
  const DWORD result = CopyWhenItFits<wchar_t>(full, bufferLength, buffer);
  if (filePart != nullptr && result < bufferLength && buffer != nullptr) {
    const std::size_t cut = full.find_last_of(L"\\/");
    *filePart = (cut == std::wstring::npos || cut + 1 == full.size()) ? nullptr : buffer + cut + 1;
  }
  return result;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  const std::wstring current = platform::CurrentDirectory();
  return CopyWhenItFits<wchar_t>(current, bufferLength, buffer);
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
  const std::string current = platform::WideToAnsi(platform::CurrentDirectory());
  return CopyWhenItFits<char>(current, bufferLength, buffer);
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
  if (pathName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(pathName, &error);
  if (!name) {
    SetLastError(error);
    return FALSE;
  }
  if (!name->facts) {
    SetLastError(name->NotFoundError());
    return FALSE;
  }
  if (!name->facts->isDirectory) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  std::wstring full = platform::ToFullWindowsPath(pathName, &error);
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();
  platform::SetCurrentDirectoryPath(std::move(full));
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  // Only the program itself is known here.
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::wstring path = platform::ModuleFileName();
  return CopyTruncating<wchar_t>(path, size, fileName);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string path = platform::WideToAnsi(platform::ModuleFileName());
  return CopyTruncating<char>(path, size, fileName);
}

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  const std::wstring temp = platform::TempPath();
  return CopyWhenItFits<wchar_t>(temp, bufferLength, buffer);
}

DWORD GetLogicalDrives() { return platform::MappedDriveMask(); }

UINT GetDriveTypeW(LPCWSTR rootPathName) {
  std::wstring root = rootPathName != nullptr ? std::wstring(rootPathName)
                                              : platform::CurrentDirectory().substr(0, 3);
  // Only a drive's root names a drive: "C:\" (or "C:").
  const bool isRoot =
      (root.size() == 2 || (root.size() == 3 && IsSeparator(root[2]))) && root[1] == L':';
  if (!isRoot) return DRIVE_NO_ROOT_DIR;
  wchar_t letter = root[0];
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - L'a' + L'A');
  if (letter < L'A' || letter > L'Z') return DRIVE_NO_ROOT_DIR;
  return (platform::MappedDriveMask() & (1u << (letter - L'A'))) != 0 ? DRIVE_FIXED
                                                                      : DRIVE_NO_ROOT_DIR;
}
