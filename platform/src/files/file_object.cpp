/*
 * Wraps a host file descriptor as a Windows-style file handle object: ReadFile/WriteFile-like
 * calls become POSIX read, write, lseek, fsync and ftruncate, and failures come back as Windows
 * error codes. UniqueFd closes its descriptor on destruction or move-assignment, so each
 * FileObject owns one descriptor. Read, Write, ReadAt, WriteAt, Seek and TruncateAtPosition hold
 * mutex_, so a position change and the transfer that follows it can't interleave with another
 * thread's. The *Locked helpers assume the caller already holds it. When the handle closes, the
 * share lease is released and then any delete-on-close removal runs.
 */
#include "file_object.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "win/base.h"

namespace platform::files {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // The self-move check matters: without it the descriptor would be closed, and Release would then
  // hand back the now-closed number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

// Leaves -1 behind so the destructor won't close a descriptor that now belongs to the caller.
int UniqueFd::Release() { return std::exchange(fd_, -1); }

FileObject::FileObject(UniqueFd fd, DWORD access, bool isDirectory, ShareLease lease,
                       std::filesystem::path deleteOnClose)
    : fd_(std::move(fd)),
      access_(access),
      isDirectory_(isDirectory),
      lease_(std::move(lease)),
      deleteOnClose_(std::move(deleteOnClose)) {}

void FileObject::OnHandleClosed() {
  lease_.Release();
  if (!deleteOnClose_.empty()) {
    // Directories need rmdir because unlink refuses them on the host.
    if (isDirectory_) {
      ::rmdir(deleteOnClose_.c_str());
    } else {
      ::unlink(deleteOnClose_.c_str());
    }
  }
}

bool FileObject::CheckDataAccess(bool write) const {
  // Directory handles fail with ERROR_INVALID_FUNCTION before any rights check, so a folder opened
  // with read rights still can't be read.
  if (isDirectory_) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return false;
  }
  if (write ? !WantsWrite(access_) : !WantsRead(access_)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

BOOL FileObject::ReadLocked(void* buffer, DWORD size, DWORD* done) {
  if (!CheckDataAccess(false)) return FALSE;
  auto* bytes = static_cast<unsigned char*>(buffer);
  DWORD total = 0;
  // Loops because read may return fewer bytes than asked. For example, size 100 served as 60 then
  // 40 gives done = 100.
  while (total < size) {
    const ssize_t got = ::read(fd_.Get(), bytes + total, size - total);
    // On a real error, *done still reports the bytes moved before the failure.
    if (got < 0) {
      // An interrupted call is retried without counting anything.
      if (errno == EINTR) continue;
      *done = total;
      SetLastError(ErrorFromErrno(errno));
      return FALSE;
    }
    if (got == 0) break;  // end of file: success with fewer bytes
    total += static_cast<DWORD>(got);
  }
  *done = total;
  return TRUE;
}

BOOL FileObject::WriteLocked(const void* buffer, DWORD size, DWORD* done) {
  if (!CheckDataAccess(true)) return FALSE;
  // A handle that may only append writes at the end, whatever its pointer.
  if ((access_ & FILE_WRITE_DATA) == 0 && ::lseek(fd_.Get(), 0, SEEK_END) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  DWORD total = 0;
  // Same partial-transfer loop as ReadLocked, but there is no end-of-file case: every successful
  // write adds to total.
  while (total < size) {
    const ssize_t put = ::write(fd_.Get(), bytes + total, size - total);
    if (put < 0) {
      if (errno == EINTR) continue;
      *done = total;
      SetLastError(ErrorFromErrno(errno));
      return FALSE;
    }
    total += static_cast<DWORD>(put);
  }
  *done = total;
  return TRUE;
}

BOOL FileObject::Read(void* buffer, DWORD size, DWORD* done) {
  std::lock_guard lock(mutex_);
  return ReadLocked(buffer, size, done);
}

BOOL FileObject::Write(const void* buffer, DWORD size, DWORD* done) {
  std::lock_guard lock(mutex_);
  return WriteLocked(buffer, size, done);
}

// Seeks and reads under one lock, so the pointer ends after the data. For example, offset 10 with
// 5 bytes read leaves the position at 15.
BOOL FileObject::ReadAt(ULONGLONG offset, void* buffer, DWORD size, DWORD* done) {
  std::lock_guard lock(mutex_);
  if (!CheckDataAccess(false)) return FALSE;
  if (::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return ReadLocked(buffer, size, done);
}

BOOL FileObject::WriteAt(ULONGLONG offset, const void* buffer, DWORD size, DWORD* done) {
  std::lock_guard lock(mutex_);
  if (!CheckDataAccess(true)) return FALSE;
  if (::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return WriteLocked(buffer, size, done);
}

// Takes no lock and checks only write access before fsync.
BOOL FileObject::Flush() {
  if (!WantsWrite(access_)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (::fsync(fd_.Get()) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD FileObject::Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition) {
  std::lock_guard lock(mutex_);
  LONGLONG base = 0;
  switch (method) {
    case FILE_BEGIN: break;
    // A failed lseek yields -1, which the check below turns into the errno-derived code.
    case FILE_CURRENT: base = ::lseek(fd_.Get(), 0, SEEK_CUR); break;
    case FILE_END: {
      // From the size, so that a refused seek leaves the pointer alone.
      auto facts = FactsOfFd(fd_.Get());
      // Missing facts also become -1, so both failure paths share one exit.
      base = facts ? static_cast<LONGLONG>(facts->size) : -1;
      break;
    }
    default: return ERROR_INVALID_PARAMETER;
  }
  if (base < 0) return ErrorFromErrno(errno);
  // Both stay far below the overflow limit for files; guard anyway.
  if ((distance > 0 && base > INT64_MAX - distance)) return ERROR_INVALID_PARAMETER;
  const LONGLONG target = base + distance;
  // Example: end base 100 with distance -150 gives -50, which is rejected here before any lseek,
  // so the pointer stays where it was.
  if (target < 0) return ERROR_NEGATIVE_SEEK;
  if (::lseek(fd_.Get(), static_cast<off_t>(target), SEEK_SET) < 0) return ErrorFromErrno(errno);
  // newPosition is optional; the move happens whether or not it is supplied.
  if (newPosition != nullptr) *newPosition = target;
  return ERROR_SUCCESS;
}

// Reads the size from the descriptor's facts without taking the lock.
DWORD FileObject::Size(ULONGLONG* size) {
  auto facts = FactsOfFd(fd_.Get());
  if (!facts) return ErrorFromErrno(errno);
  *size = facts->size;
  return ERROR_SUCCESS;
}

DWORD FileObject::TruncateAtPosition() {
  std::lock_guard lock(mutex_);
  if (isDirectory_ || !WantsWrite(access_)) return ERROR_ACCESS_DENIED;
  const off_t position = ::lseek(fd_.Get(), 0, SEEK_CUR);
  // A position past the end grows the file. For example, position 4096 in a 1000-byte file makes
  // it 4096 bytes long.
  if (position < 0 || ::ftruncate(fd_.Get(), position) != 0) return ErrorFromErrno(errno);
  return ERROR_SUCCESS;
}

DWORD FileObject::Times(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto facts = FactsOfFd(fd_.Get());
  if (!facts) return ErrorFromErrno(errno);
  // Any of the three outputs may be null; only the non-null ones are written.
  if (creation != nullptr) *creation = facts->creationTime;
  if (lastAccess != nullptr) *lastAccess = facts->lastAccessTime;
  if (lastWrite != nullptr) *lastWrite = facts->lastWriteTime;
  return ERROR_SUCCESS;
}

}  // namespace platform::files
