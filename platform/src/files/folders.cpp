// CreateDirectoryW/A and RemoveDirectoryW.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_facts.h"
#include "file_names.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "share_modes.h"
#include "win/base.h"
#include "win/file.h"

namespace {

using namespace platform::files;

[[nodiscard]] BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

[[nodiscard]] std::wstring WithoutTrailingSeparator(std::wstring path) {
  // Drops one trailing backslash except on a drive root. "C:\Work\" becomes "C:\Work" while "C:\"
  // is kept, so the comparison with the current directory matches.
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (pathName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(pathName, &error);
  if (!name) return Fail(error);
  // Any existing name, file or folder, is reported before a missing parent is.
  if (name->facts) return Fail(ERROR_ALREADY_EXISTS);
  if (name->parentMissing) return Fail(ERROR_PATH_NOT_FOUND);
  // Mode 0755 is further reduced by the process umask.
  if (::mkdir(name->host.c_str(), 0755) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes) {
  if (pathName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryW(platform::AnsiToWide(pathName).c_str(), securityAttributes);
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  if (pathName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(pathName, &error);
  if (!name) return Fail(error);
  if (!name->facts) return Fail(name->NotFoundError());
  if (!name->facts->isDirectory) return Fail(ERROR_DIRECTORY);
  const std::wstring full = WithoutTrailingSeparator(platform::ToFullWindowsPath(pathName, &error));
  // Drive roots and read-only folders are both refused with ERROR_ACCESS_DENIED.
  if (full.size() <= 3 || name->facts->readOnly) return Fail(ERROR_ACCESS_DENIED);
  // The process's current directory is held open, as on Windows.
  if (NamesEqualNoCase(full, platform::CurrentDirectory())) return Fail(ERROR_SHARING_VIOLATION);
  // Asks whether a DELETE open with full sharing would conflict with handles already open on this
  // folder.
  if (!ShareAllows(name->facts->identity, DELETE,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  if (::rmdir(name->host.c_str()) != 0) {
    // The host may report a non-empty folder as ENOTEMPTY or EEXIST; both become
    // ERROR_DIR_NOT_EMPTY.
    return Fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                      : ErrorFromErrno(errno));
  }
  return TRUE;
}
