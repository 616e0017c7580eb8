/*
 * Keeps a process-wide table of this process's opens, grouped by file identity (device and inode),
 * each open with its access and share masks, and checks new opens against it. AcquireShare checks
 * and records under one lock, then hands back a ShareLease whose id names the record. Releasing or
 * destroying the lease removes that record, and a file's entry is dropped once it has no records
 * left. ShareAllows runs the same check without recording anything.
 */
#include "share_modes.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::files {
namespace {

// Ids come from ShareTable::nextId, which starts at 1, so 0 stays free to mean a lease that holds
// nothing.
struct OpenClaim {
  std::uint64_t id;
  DWORD access;
  DWORD share;
};

struct IdentityLess {
  bool operator()(const FileIdentity& a, const FileIdentity& b) const {
    // Only device and inode order the keys; two identities equal in both share one entry.
    return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
  }
};

struct ShareTable {
  std::mutex mutex;
  std::map<FileIdentity, std::vector<OpenClaim>, IdentityLess> claims;
  std::uint64_t nextId = 1;
};

ShareTable& Table() {
  static ShareTable* table = new ShareTable;  // Outlives static destructors.
  return *table;
}

// Opens that neither read, write nor delete (attributes only) take no part
// in sharing, neither as the new open nor as an existing one.
[[nodiscard]] bool TakesPart(DWORD access) {
  return WantsRead(access) || WantsWrite(access) || WantsDelete(access);
}

// The check runs both ways. Say an existing open reads and shares only FILE_SHARE_READ. A new
// writer is refused because the existing open does not share write. A new reader passing share 0
// is refused because it does not share the read the existing open uses.
[[nodiscard]] bool Compatible(DWORD access, DWORD share, const OpenClaim& existing) {
  if (!TakesPart(existing.access)) return true;
  if (WantsRead(access) && (existing.share & FILE_SHARE_READ) == 0) return false;
  if (WantsWrite(access) && (existing.share & FILE_SHARE_WRITE) == 0) return false;
  if (WantsDelete(access) && (existing.share & FILE_SHARE_DELETE) == 0) return false;
  if (WantsRead(existing.access) && (share & FILE_SHARE_READ) == 0) return false;
  if (WantsWrite(existing.access) && (share & FILE_SHARE_WRITE) == 0) return false;
  if (WantsDelete(existing.access) && (share & FILE_SHARE_DELETE) == 0) return false;
  return true;
}

// Requires the table lock.
[[nodiscard]] bool AllowsLocked(ShareTable& table, const FileIdentity& identity, DWORD access,
                                DWORD share) {
  // An attributes-only request is always allowed, even against opens that share nothing.
  if (!TakesPart(access)) return true;
  auto it = table.claims.find(identity);
  if (it == table.claims.end()) return true;
  for (const OpenClaim& claim : it->second) {
    if (!Compatible(access, share, claim)) return false;
  }
  return true;
}

}  // namespace

DWORD MapGenericFileAccess(DWORD access) {
  // Generic bits are cleared and replaced, while specific bits are kept, so GENERIC_READ|DELETE
  // becomes FILE_GENERIC_READ|DELETE.
  DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if ((access & GENERIC_READ) != 0) mapped |= FILE_GENERIC_READ;
  if ((access & GENERIC_WRITE) != 0) mapped |= FILE_GENERIC_WRITE;
  if ((access & GENERIC_EXECUTE) != 0) mapped |= FILE_GENERIC_EXECUTE;
  if ((access & GENERIC_ALL) != 0) mapped |= FILE_ALL_ACCESS;
  return mapped;
}

// The source's id is set to 0, so its destructor releases nothing.
ShareLease::ShareLease(ShareLease&& other) noexcept
    : identity_(other.identity_), id_(std::exchange(other.id_, 0)) {}

ShareLease& ShareLease::operator=(ShareLease&& other) noexcept {
  if (this != &other) {
    // Drops this lease's own record before taking over the other's; the self-check keeps a
    // self-move from releasing the record it is about to keep.
    Release();
    identity_ = other.identity_;
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

ShareLease::~ShareLease() { Release(); }

void ShareLease::Release() {
  if (id_ == 0) return;
  ShareTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.claims.find(identity_);
  if (it != table.claims.end()) {
    // Only the record with this id is removed; other opens of the same file stay.
    std::erase_if(it->second, [this](const OpenClaim& claim) { return claim.id == id_; });
    if (it->second.empty()) table.claims.erase(it);
  }
  id_ = 0;
}

bool AcquireShare(const FileIdentity& identity, DWORD access, DWORD share, ShareLease* lease) {
  std::uint64_t id = 0;
  {
    ShareTable& table = Table();
    std::lock_guard lock(table.mutex);
    // On refusal, *lease is left untouched.
    if (!AllowsLocked(table, identity, access, share)) return false;
    id = table.nextId++;
    table.claims[identity].push_back(OpenClaim{id, access, share});
  }
  // Outside the lock: replacing a held lease releases it, which locks.
  *lease = ShareLease(identity, id);
  return true;
}

bool ShareAllows(const FileIdentity& identity, DWORD access, DWORD share) {
  ShareTable& table = Table();
  std::lock_guard lock(table.mutex);
  return AllowsLocked(table, identity, access, share);
}

}  // namespace platform::files
