// Sharing between this process's open files: an open is refused with
// ERROR_SHARING_VIOLATION when its access is not shared by an existing open
// of the same file, or when it does not share what an existing open uses.
#pragma once

#include <cstdint>

#include "file_facts.h"

namespace platform::files {

// GENERIC_* rights -> the specific file rights they stand for.
[[nodiscard]] DWORD MapGenericFileAccess(DWORD access);

// Rights that take part in sharing.
[[nodiscard]] constexpr bool WantsRead(DWORD access) {
  return (access & (FILE_READ_DATA | FILE_EXECUTE)) != 0;
}
[[nodiscard]] constexpr bool WantsWrite(DWORD access) {
  return (access & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0;
}
[[nodiscard]] constexpr bool WantsDelete(DWORD access) { return (access & DELETE) != 0; }

// An open recorded in the registry; dropping it ends the open's claim.
class ShareLease {
 public:
  ShareLease() = default;
  ShareLease(FileIdentity identity, std::uint64_t id) : identity_(identity), id_(id) {}
  ShareLease(ShareLease&& other) noexcept;
  ShareLease& operator=(ShareLease&& other) noexcept;
  ShareLease(const ShareLease&) = delete;
  ShareLease& operator=(const ShareLease&) = delete;
  ~ShareLease();

  void Release();

 private:
  FileIdentity identity_;
  std::uint64_t id_ = 0;  // 0: holds nothing
};

// Checks the new open against the existing ones and records it. Returns
// false (ERROR_SHARING_VIOLATION) when they conflict. `access` is mapped.
[[nodiscard]] bool AcquireShare(const FileIdentity& identity, DWORD access, DWORD share,
                                ShareLease* lease);

// The same check without recording an open (deletes, renames, CRT opens).
[[nodiscard]] bool ShareAllows(const FileIdentity& identity, DWORD access, DWORD share);

}  // namespace platform::files
