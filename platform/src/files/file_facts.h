// What the Windows side sees of a host file: attributes, size, times and
// identity. The read-only attribute is the owner-write bit (the process runs
// as root, which ignores permission bits, so the platform enforces it); a
// cleared archive attribute is kept as the sticky bit, which Linux ignores on
// files.
#pragma once

#include "platform/api.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "win/file.h"

namespace platform::files {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileFacts {
  FileIdentity identity;
  bool isDirectory = false;
  bool readOnly = false;
  DWORD attributes = 0;
  ULONGLONG size = 0;
  FILETIME creationTime{};
  FILETIME lastAccessTime{};
  FILETIME lastWriteTime{};
};

[[nodiscard]] std::optional<FileFacts> FactsOfPath(const std::filesystem::path& host);
[[nodiscard]] std::optional<FileFacts> FactsOfFd(int fd);

// Applies READONLY and ARCHIVE (the others are accepted and not kept).
// Returns a Windows error code, 0 on success.
[[nodiscard]] DWORD ApplyAttributes(const std::filesystem::path& host, DWORD attributes);

// errno -> the Windows error the same failure gives.
[[nodiscard]] DWORD ErrorFromErrno(int error);

// The result of mapping a Windows name and looking at what is there.
struct LookedUpName {
  std::filesystem::path host;
  std::optional<FileFacts> facts;  // empty when nothing is there
  bool parentMissing = false;      // a folder on the way does not exist
  bool trailingSeparator = false;  // the name ended in "\"

  // ERROR_FILE_NOT_FOUND, or ERROR_PATH_NOT_FOUND when a folder is missing.
  [[nodiscard]] DWORD NotFoundError() const {
    return parentMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  }
};
[[nodiscard]] PLATFORM_API std::optional<LookedUpName> LookUpName(std::wstring_view windowsName,
                                                                  DWORD* error);

}  // namespace platform::files
