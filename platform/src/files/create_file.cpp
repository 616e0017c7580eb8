// CreateFileW/CreateFileA: files and folders on the drive map, and names of
// the device namespace handed to the simulated PC.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_facts.h"
#include "file_object.h"
#include "kernel/driver_host.h"
#include "platform/io_object.h"
#include "platform/text.h"
#include "share_modes.h"
#include "win/base.h"
#include "win/file.h"
#include "windows_path.h"

namespace {

using namespace platform::files;

// Sets the last error and returns INVALID_HANDLE_VALUE for any failed open.
[[nodiscard]] HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

// Tries a driver link of this process, then a device of the machine, then a link of a driver
// another process started; the last step runs only if both earlier ones found nothing and the
// device lookup reported ERROR_FILE_NOT_FOUND.
[[nodiscard]] HANDLE OpenDeviceName(LPCWSTR fileName, DWORD access, DWORD share, DWORD disposition,
                                    DWORD flags) {
  platform::DeviceOpenRequest request;
  request.path = fileName;
  request.access = access;
  request.share = share;
  request.disposition = disposition;
  request.flags = flags;
  DWORD error = ERROR_FILE_NOT_FOUND;
  // A driver's link of this process, a device of the machine, or a link of
  // a driver that another process of the machine started.
  bool driverLink = false;
  std::shared_ptr<platform::IoObject> device =
      platform::ddk::OpenDriverLink(request, false, &driverLink, &error);
  // When the name was a driver link, the link's outcome and error stand even if the open failed,
  // and the machine's devices are not tried.
  if (!driverLink) device = platform::OpenDevice(request, &error);
  if (!driverLink && !device && error == ERROR_FILE_NOT_FOUND) {
    device = platform::ddk::OpenDriverLink(request, true, &driverLink, &error);
    // A name that is no link in other processes either reports file-not-found, not whatever error
    // that lookup left.
    if (!driverLink) error = ERROR_FILE_NOT_FOUND;
  }
  if (!device) return Fail(error);
  // Success clears the last error explicitly.
  SetLastError(ERROR_SUCCESS);
  return platform::RegisterHandle(std::move(device));
}

[[nodiscard]] bool Truncates(DWORD disposition) {
  return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

// The attributes a new (or replaced) file gets; Windows marks it for archive.
[[nodiscard]] DWORD CreationAttributes(DWORD flags) {
  return (flags & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) |
         FILE_ATTRIBUTE_ARCHIVE;
}

// Maps the name, then branches on what is there: an existing folder, an existing file, or nothing.
// Each branch checks the Windows rules before open(2), and the share lease comes after the
// descriptor because it is keyed on the file's identity.
[[nodiscard]] HANDLE OpenHostName(LPCWSTR fileName, DWORD access, DWORD share, DWORD disposition,
                                  DWORD flags) {
  DWORD error = ERROR_SUCCESS;
  auto name = LookUpName(fileName, &error);
  if (!name) return Fail(error);

  const bool existed = name->facts.has_value();
  // FILE_FLAG_WRITE_THROUGH becomes O_DSYNC for file opens; folders are opened without it.
  const int syncFlag = (flags & FILE_FLAG_WRITE_THROUGH) != 0 ? O_DSYNC : 0;
  UniqueFd fd;
  if (existed && name->facts->isDirectory) {
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, and then read-only and never truncated.
    if ((flags & FILE_FLAG_BACKUP_SEMANTICS) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
    if (Truncates(disposition)) return Fail(ERROR_ACCESS_DENIED);
    fd = UniqueFd(::open(name->host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  } else if (existed) {
    // A trailing separator on a name that is a file makes it an invalid name.
    if (name->trailingSeparator) return Fail(ERROR_INVALID_NAME);
    if (disposition == CREATE_NEW) return Fail(ERROR_FILE_EXISTS);
    // The read-only attribute is checked here because the host does not enforce it.
    if (name->facts->readOnly &&
        (WantsWrite(access) || WantsDelete(access) || Truncates(disposition))) {
      return Fail(ERROR_ACCESS_DENIED);
    }
    // Truncation needs a writable descriptor even when the caller asked only to read.
    const int mode = WantsWrite(access) || Truncates(disposition) ? O_RDWR : O_RDONLY;
    fd = UniqueFd(::open(name->host.c_str(), mode | O_CLOEXEC | syncFlag));
  } else {
    // When nothing is there, only CREATE_NEW, CREATE_ALWAYS and OPEN_ALWAYS go on to create.
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
      return Fail(name->NotFoundError());
    }
    if (name->parentMissing) return Fail(ERROR_PATH_NOT_FOUND);
    if (name->trailingSeparator) return Fail(ERROR_INVALID_NAME);
    // O_EXCL makes the create fail if another creator got there first; EEXIST is then reported as
    // ERROR_FILE_EXISTS rather than the ERROR_ALREADY_EXISTS that ErrorFromErrno gives.
    fd = UniqueFd(
        ::open(name->host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | syncFlag, 0644));
    if (!fd.Valid() && errno == EEXIST) return Fail(ERROR_FILE_EXISTS);
  }
  if (!fd.Valid()) return Fail(ErrorFromErrno(errno));

  auto facts = FactsOfFd(fd.Get());
  if (!facts) return Fail(ErrorFromErrno(errno));
  ShareLease lease;
  // The lease is taken before truncating, so a sharing violation leaves an existing file's data
  // untouched.
  if (!AcquireShare(facts->identity, access, share, &lease)) return Fail(ERROR_SHARING_VIOLATION);

  if (existed && Truncates(disposition) && ::ftruncate(fd.Get(), 0) != 0) {
    return Fail(ErrorFromErrno(errno));
  }
  // New files and files replaced by CREATE_ALWAYS get the requested read-only, hidden and system
  // bits plus archive; OPEN_ALWAYS and TRUNCATE_EXISTING keep the attributes already there.
  if (!existed || disposition == CREATE_ALWAYS) {
    const DWORD applied = ApplyAttributes(name->host, CreationAttributes(flags));
    if (applied != ERROR_SUCCESS) return Fail(applied);
  }

  const bool isDirectory = facts->isDirectory;
  std::filesystem::path deleteOnClose;
  if ((flags & FILE_FLAG_DELETE_ON_CLOSE) != 0) deleteOnClose = name->host;
  auto file = std::make_shared<FileObject>(std::move(fd), access, isDirectory, std::move(lease),
                                           std::move(deleteOnClose));
  // CREATE_ALWAYS and OPEN_ALWAYS on an existing name succeed with ERROR_ALREADY_EXISTS as the
  // last error; every other success clears it.
  const bool reportsExisting =
      existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return platform::RegisterHandle(std::move(file));
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (fileName == nullptr || fileName[0] == L'\0') return Fail(ERROR_PATH_NOT_FOUND);
  // Dispositions are checked as the range from CREATE_NEW to TRUNCATE_EXISTING.
  if (creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Generic rights are mapped to file rights before the checks below test FILE_WRITE_DATA and
  // DELETE.
  DWORD access = MapGenericFileAccess(desiredAccess);
  // Deleting on close needs the right to delete; Windows asks for it itself.
  if ((flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0) access |= DELETE;
  if (creationDisposition == TRUNCATE_EXISTING && (access & FILE_WRITE_DATA) == 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Device names receive the caller's unmapped desiredAccess, while host names receive the mapped
  // access.
  if (IsDeviceNamespacePath(fileName)) {
    return OpenDeviceName(fileName, desiredAccess, shareMode, creationDisposition,
                          flagsAndAttributes);
  }
  return OpenHostName(fileName, access, shareMode, creationDisposition, flagsAndAttributes);
}

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile) {
  // Only null is caught here; an empty string converts and is then refused by CreateFileW.
  if (fileName == nullptr) return Fail(ERROR_PATH_NOT_FOUND);
  const std::wstring wide = platform::AnsiToWide(fileName);
  return CreateFileW(wide.c_str(), desiredAccess, shareMode, securityAttributes,
                     creationDisposition, flagsAndAttributes, templateFile);
}
