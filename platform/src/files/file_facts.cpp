/*
 * Turns statx results into FileFacts with Windows attributes and FILETIMEs, and writes read-only
 * and archive back as mode bits. It also maps errno values to Windows errors and resolves a
 * Windows name to a host path plus whatever lies there. LookUpName, the entry the file functions
 * use, combines ToHostPath, FactsOfPath and a check of the parent folder.
 */
#include "file_facts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

#include "platform/path_map.h"
#include "windows_path.h"

namespace platform::files {
namespace {

// 100 ns ticks between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kUnixEpochTicks = 116444736000000000ULL;

// Seconds become 100 ns ticks plus the sub-second part, shifted by the epoch offset; tv_sec 0 with
// tv_nsec 250 gives kUnixEpochTicks + 2. Any time before 1601 clamps to 0.
[[nodiscard]] FILETIME ToFileTime(const struct statx_timestamp& time) {
  const LONGLONG ticks = static_cast<LONGLONG>(kUnixEpochTicks) + time.tv_sec * 10000000LL +
                         static_cast<LONGLONG>(time.tv_nsec / 100);
  const auto value = static_cast<ULONGLONG>(ticks < 0 ? 0 : ticks);
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

[[nodiscard]] std::optional<FileFacts> FactsOfStatx(int dirFd, const char* path, int flags) {
  struct statx info {};
  // The birth time is requested but may not be delivered; stx_mask shows below whether it came.
  if (::statx(dirFd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return std::nullopt;
  FileFacts facts;
  facts.identity = {static_cast<dev_t>(makedev(info.stx_dev_major, info.stx_dev_minor)),
                    static_cast<ino_t>(info.stx_ino)};
  facts.isDirectory = S_ISDIR(info.stx_mode);
  facts.readOnly = (info.stx_mode & S_IWUSR) == 0;
  DWORD attributes = 0;
  if (facts.readOnly) attributes |= FILE_ATTRIBUTE_READONLY;
  if (facts.isDirectory) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  } else {
    // Archive is set unless the sticky bit is set; folders never get archive and keep size 0.
    if ((info.stx_mode & S_ISVTX) == 0) attributes |= FILE_ATTRIBUTE_ARCHIVE;
    facts.size = info.stx_size;
  }
  // A file with no attribute bits at all reports FILE_ATTRIBUTE_NORMAL instead of zero.
  facts.attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
  facts.lastAccessTime = ToFileTime(info.stx_atime);
  facts.lastWriteTime = ToFileTime(info.stx_mtime);
  // Without a birth time, the last-write time stands in for creation.
  facts.creationTime =
      (info.stx_mask & STATX_BTIME) != 0 ? ToFileTime(info.stx_btime) : facts.lastWriteTime;
  return facts;
}

}  // namespace

std::optional<FileFacts> FactsOfPath(const std::filesystem::path& host) {
  return FactsOfStatx(AT_FDCWD, host.c_str(), 0);
}

// AT_EMPTY_PATH with an empty path makes statx describe the descriptor itself.
std::optional<FileFacts> FactsOfFd(int fd) { return FactsOfStatx(fd, "", AT_EMPTY_PATH); }

DWORD ApplyAttributes(const std::filesystem::path& host, DWORD attributes) {
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) return ErrorFromErrno(errno);
  // Only the permission, setuid, setgid and sticky bits are carried into chmod.
  mode_t mode = info.st_mode & 07777;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    mode &= ~static_cast<mode_t>(S_IWUSR);
  } else {
    mode |= S_IWUSR;
  }
  // The archive mark is stored only for non-folders; a folder's sticky bit is left as it was.
  if (!S_ISDIR(info.st_mode)) {
    if ((attributes & FILE_ATTRIBUTE_ARCHIVE) != 0) {
      mode &= ~static_cast<mode_t>(S_ISVTX);
    } else {
      mode |= S_ISVTX;
    }
  }
  if (::chmod(host.c_str(), mode) != 0) return ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    // EEXIST maps to ERROR_ALREADY_EXISTS, and callers that need ERROR_FILE_EXISTS translate it
    // themselves.
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBUSY: return ERROR_BUSY;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EFBIG: return ERROR_DISK_FULL;
    case EIO: return ERROR_IO_DEVICE;
    default: return ERROR_GEN_FAILURE;
  }
}

std::optional<LookedUpName> LookUpName(std::wstring_view windowsName, DWORD* error) {
  auto host = ToHostPath(windowsName, error);
  if (!host) return std::nullopt;
  LookedUpName name;
  name.host = std::move(*host);
  name.facts = FactsOfPath(name.host);
  // The trailing separator is judged on the Windows name, not the host path.
  name.trailingSeparator = !windowsName.empty() && IsSeparator(windowsName.back());
  if (!name.facts) {
    // The parent is examined only when the name is missing; a parent that exists but is no folder
    // also counts as missing.
    const auto parent = FactsOfPath(name.host.parent_path());
    name.parentMissing = !parent || !parent->isDirectory;
  }
  return name;
}

}  // namespace platform::files
