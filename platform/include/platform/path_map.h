// Windows paths over the machine's drive map. Each drive letter names a host
// folder (as Wine does: without a machine, Z: is the Linux root); every file
// call converts its Windows path here and finds names case-insensitively.
// Every function first lets the machine apply its settings
// (EnsureMachineLoaded), so a setter called later overrides the machine's.
// All are safe to call from any thread.
#pragma once

#include "platform/api.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "win/types.h"

namespace platform {

// 'C' -> /x/drive_c. The letter is case-insensitive.
PLATFORM_API void SetDriveMapping(wchar_t letter, std::filesystem::path hostFolder);
PLATFORM_API void RemoveDriveMapping(wchar_t letter);
PLATFORM_API void ClearDriveMappings();
// Bit 0 = A:, bit 25 = Z:, as GetLogicalDrives reports them.
[[nodiscard]] PLATFORM_API DWORD MappedDriveMask();

// Windows path -> host path. Relative paths resolve against the process's
// current directory; "\" and "/" both separate; "." and ".." resolve
// lexically and ".." stops at the drive root; "\\?\X:\..." loses its prefix.
// Existing components are found case-insensitively (an exact-case match
// wins); missing trailing components keep the caller's case. Fails with
// ERROR_PATH_NOT_FOUND (drive not mapped), ERROR_BAD_NETPATH (UNC) or
// ERROR_INVALID_NAME (empty) in *error.
[[nodiscard]] PLATFORM_API std::optional<std::filesystem::path> ToHostPath(
    std::wstring_view windowsPath, DWORD* error);

// Host path -> Windows path through the longest mapped folder that contains
// it; empty when no mapped folder does.
[[nodiscard]] PLATFORM_API std::wstring ToWindowsPath(const std::filesystem::path& hostPath);

// The full Windows form of a path ("C:\dir\name"), resolved lexically
// against the current directory, in the caller's case. Empty on a bad path
// (*error set as ToHostPath does).
[[nodiscard]] PLATFORM_API std::wstring ToFullWindowsPath(std::wstring_view windowsPath,
                                                          DWORD* error);

// The process's current directory (a full Windows path, no trailing
// backslash except at a drive root). Setting it does not check the folder;
// SetCurrentDirectoryW does.
[[nodiscard]] PLATFORM_API std::wstring CurrentDirectory();
PLATFORM_API void SetCurrentDirectoryPath(std::wstring fullWindowsPath);

// The running program's Windows path (GetModuleFileNameW(NULL)); by default
// the Linux executable seen through the drive map.
PLATFORM_API void SetModuleFileName(std::wstring windowsPath);
[[nodiscard]] PLATFORM_API std::wstring ModuleFileName();

// The first character Windows refuses inside a file or folder name (a
// control character or one of < > : " | ? *); nullopt when it takes them
// all. Text alone: it does not load the machine.
[[nodiscard]] PLATFORM_API std::optional<wchar_t> ForbiddenNameCharacter(std::wstring_view name);

// The folder GetTempPathW reports (with a trailing backslash); by default
// the host's temporary folder seen through the drive map.
PLATFORM_API void SetTempPath(std::wstring windowsPath);
[[nodiscard]] PLATFORM_API std::wstring TempPath();

}  // namespace platform
