// Operations on names: DeleteFile, CopyFile, MoveFile(Ex).
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_copy.h"
#include "file_facts.h"
#include "file_names.h"
#include "platform/text.h"
#include "share_modes.h"
#include "win/base.h"
#include "win/file.h"
#include "windows_path.h"

namespace {

using namespace platform::files;

// When a delete or rename is checked with all three sharing flags, the only existing opens that
// refuse it are those that do not share delete.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Sets the thread's last error and returns FALSE, so each failure path is a single return.
[[nodiscard]] BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Turns the DWORD result of helpers such as CopyHostFile into the BOOL-plus-last-error convention.
[[nodiscard]] BOOL Finish(DWORD error) { return error == ERROR_SUCCESS ? TRUE : Fail(error); }

// The host name a rename gives: the target's folder as found on the host,
// the last name in the caller's spelling (so that "a.txt" -> "A.TXT" works).
[[nodiscard]] std::filesystem::path RenameTarget(const LookedUpName& target,
                                                 std::wstring_view windowsName) {
  std::wstring_view last = SplitLastName(windowsName).name;
  while (!last.empty() && (last.back() == L'.' || last.back() == L' ')) last.remove_suffix(1);
  // If nothing remains, the host path found by the lookup is used unchanged.
  if (last.empty()) return target.host;
  // If "a.txt" exists on the host and the caller asks for "A.TXT", both names find the same file
  // at "/d/a.txt", and this gives "/d/A.TXT".
  return target.host.parent_path() / ToHostName(last);
}

}  // namespace

BOOL DeleteFileW(LPCWSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(fileName, &error);
  if (!name) return Fail(error);
  if (!name->facts) return Fail(name->NotFoundError());
  // Directories and read-only files are refused before the share check and before anything is
  // unlinked.
  if (name->facts->isDirectory || name->facts->readOnly) return Fail(ERROR_ACCESS_DENIED);
  if (!ShareAllows(name->facts->identity, DELETE, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
  if (::unlink(name->host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
  if (fileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  // Converted to wide text, then all checks run in the wide version.
  return DeleteFileW(platform::AnsiToWide(fileName).c_str());
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
  if (existingFileName == nullptr || newFileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  DWORD error = ERROR_SUCCESS;
  auto source = LookUpName(existingFileName, &error);
  if (!source) return Fail(error);
  if (!source->facts) return Fail(source->NotFoundError());
  if (source->facts->isDirectory) return Fail(ERROR_ACCESS_DENIED);
  // The source is read with FILE_SHARE_READ | FILE_SHARE_DELETE.
  if (!ShareAllows(source->facts->identity, FILE_READ_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  auto target = LookUpName(newFileName, &error);
  if (!target) return Fail(error);
  if (target->facts) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    // Copying a file onto itself fails before any other test of the target.
    if (target->facts->identity == source->facts->identity) return Fail(ERROR_SHARING_VIOLATION);
    if (target->facts->isDirectory || target->facts->readOnly) return Fail(ERROR_ACCESS_DENIED);
    // With share 0, any existing open of the target that reads, writes or deletes blocks the copy;
    // attributes-only opens do not.
    if (!ShareAllows(target->facts->identity, FILE_WRITE_DATA, 0)) {
      return Fail(ERROR_SHARING_VIOLATION);
    }
  } else if (target->parentMissing) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }
  return Finish(CopyHostFile(source->host, target->host));
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  if (existingFileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  // Moves that wait for the next restart are not kept by this platform.
  if (newFileName == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DWORD error = ERROR_SUCCESS;
  auto source = LookUpName(existingFileName, &error);
  if (!source) return Fail(error);
  if (!source->facts) return Fail(source->NotFoundError());
  if (!ShareAllows(source->facts->identity, DELETE, kShareAll)) {
    return Fail(ERROR_SHARING_VIOLATION);
  }
  auto target = LookUpName(newFileName, &error);
  if (!target) return Fail(error);
  // Only a different file at the target counts as existing. Names that resolve to the source
  // itself, as in a case-only rename from "a.txt" to "A.TXT", go ahead without
  // MOVEFILE_REPLACE_EXISTING.
  if (target->facts && target->facts->identity != source->facts->identity) {
    if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) return Fail(ERROR_ALREADY_EXISTS);
    // When replacing, a directory on either side, a read-only target, or a target held open
    // without delete sharing is refused.
    if (source->facts->isDirectory || target->facts->isDirectory || target->facts->readOnly ||
        !ShareAllows(target->facts->identity, DELETE, kShareAll)) {
      return Fail(ERROR_ACCESS_DENIED);
    }
  } else if (!target->facts && target->parentMissing) {
    return Fail(ERROR_PATH_NOT_FOUND);
  }

  // A replaced file's host name may differ in case from the caller's: replace
  // it under its own name, then give the caller's spelling.
  const std::filesystem::path destination = RenameTarget(*target, newFileName);
  const bool replaces = target->facts && target->facts->identity != source->facts->identity;
  // When replacing, the file is first renamed onto the host name that exists, so the rename
  // replaces the old file. For host "/d/REPORT.TXT" and caller "C:\d\report.txt", the file goes to
  // "/d/REPORT.TXT" and then on to "/d/report.txt".
  const std::filesystem::path first = replaces ? target->host : destination;
  if (::rename(source->host.c_str(), first.c_str()) == 0) {
    // If the second rename fails, the file stays under the replaced file's host name and failure
    // is reported.
    if (first != destination && ::rename(first.c_str(), destination.c_str()) != 0) {
      return Fail(ErrorFromErrno(errno));
    }
    return TRUE;
  }
  // Only a cross-device rename falls back to copying.
  if (errno != EXDEV) return Fail(ErrorFromErrno(errno));
  if ((flags & MOVEFILE_COPY_ALLOWED) == 0 || source->facts->isDirectory) {
    return Fail(ERROR_NOT_SAME_DEVICE);
  }
  // The copy goes to the caller's spelling. The source is unlinked only after the copy succeeds;
  // if that unlink fails, the copy remains and failure is reported.
  const DWORD copied = CopyHostFile(source->host, destination);
  if (copied != ERROR_SUCCESS) return Fail(copied);
  if (::unlink(source->host.c_str()) != 0) return Fail(ErrorFromErrno(errno));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName) {
  // Copying across devices is allowed, but replacing is not, so a different existing target fails
  // with ERROR_ALREADY_EXISTS.
  return MoveFileExW(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}
