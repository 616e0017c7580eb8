// An open file or folder: what a handle from CreateFileW names.
#pragma once

#include <filesystem>
#include <mutex>

#include "platform/io_object.h"
#include "share_modes.h"

namespace platform::files {

// Owns a host file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool Valid() const { return fd_ >= 0; }
  int Release();

 private:
  int fd_ = -1;
};

class FileObject final : public IoObject {
 public:
  // `access` is already mapped from GENERIC_* rights. A non-empty
  // `deleteOnClose` names the host file to remove when the handle closes.
  FileObject(UniqueFd fd, DWORD access, bool isDirectory, ShareLease lease,
             std::filesystem::path deleteOnClose = {});

  BOOL Read(void* buffer, DWORD size, DWORD* done) override;
  BOOL Write(const void* buffer, DWORD size, DWORD* done) override;
  BOOL Flush() override;
  void OnHandleClosed() override;

  // Reads or writes at an offset and leaves the file pointer after the data
  // (ReadFile/WriteFile with an OVERLAPPED on a synchronous file).
  BOOL ReadAt(ULONGLONG offset, void* buffer, DWORD size, DWORD* done);
  BOOL WriteAt(ULONGLONG offset, const void* buffer, DWORD size, DWORD* done);

  // The following return a Windows error code, ERROR_SUCCESS on success.
  // A negative resulting position is ERROR_NEGATIVE_SEEK and moves nothing.
  [[nodiscard]] DWORD Seek(LONGLONG distance, DWORD method, LONGLONG* newPosition);
  [[nodiscard]] DWORD Size(ULONGLONG* size);
  // Cuts or extends the file at the current position.
  [[nodiscard]] DWORD TruncateAtPosition();
  [[nodiscard]] DWORD Times(FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite);

  [[nodiscard]] bool IsDirectory() const { return isDirectory_; }
  [[nodiscard]] DWORD Access() const { return access_; }

 private:
  // Require mutex_.
  BOOL ReadLocked(void* buffer, DWORD size, DWORD* done);
  BOOL WriteLocked(const void* buffer, DWORD size, DWORD* done);
  [[nodiscard]] bool CheckDataAccess(bool write) const;

  std::mutex mutex_;  // keeps position + transfer pairs whole
  UniqueFd fd_;
  DWORD access_;
  bool isDirectory_;
  ShareLease lease_;
  std::filesystem::path deleteOnClose_;
};

}  // namespace platform::files
