/*
 * Tracks the open handles on each endpoint and decides whether a new open may join them. AddOpen
 * checks whether the endpoint is shareable, then compares the new access and share mode with each
 * held entry in both directions. If nothing refuses it, AddOpen records a new ticket. RemoveOpen
 * drops that ticket when the handle closes. All state sits in one process-wide table behind a
 * mutex, keyed by endpoint address.
 */
#include "open_table.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "win/file.h"
#include "winerror.h"

namespace sim::device_namespace {
namespace {

// The MAXIMUM_ALLOWED access bit, which WantsRead and WantsWrite both count.
constexpr DWORD kMaximumAllowed = 0x02000000;

struct OpenEntry {
  std::uint64_t ticket;
  DWORD access;
  DWORD share;
};

struct Table {
  std::mutex mutex;
  std::map<const Endpoint*, std::vector<OpenEntry>> opens;
  // Starts at 1 because AddOpen returns 0 for a refused open.
  std::uint64_t nextTicket = 1;
};

Table& TheTable() {
  static Table table;
  return table;
}

// Checked both ways: the held open's share mode must allow the new access, and the new share mode
// must allow the held access. For example, a held read shared for reading only conflicts with a
// new write.
bool Conflicts(const OpenEntry& held, DWORD access, DWORD share) {
  return (WantsRead(access) && (held.share & FILE_SHARE_READ) == 0) ||
         (WantsWrite(access) && (held.share & FILE_SHARE_WRITE) == 0) ||
         (WantsRead(held.access) && (share & FILE_SHARE_READ) == 0) ||
         (WantsWrite(held.access) && (share & FILE_SHARE_WRITE) == 0);
}

}  // namespace

bool WantsRead(DWORD access) {
  return (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA | kMaximumAllowed)) != 0;
}

bool WantsWrite(DWORD access) {
  return (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA |
                    kMaximumAllowed)) != 0;
}

std::uint64_t AddOpen(const Endpoint& endpoint, DWORD access, DWORD share, DWORD* error) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto& held = table.opens[&endpoint];
  // A non-shareable endpoint admits one open at a time, whatever the share flags.
  if (!held.empty() && !endpoint.Shareable()) {
    *error = ERROR_ACCESS_DENIED;
    return 0;
  }
  if (std::any_of(held.begin(), held.end(),
                  [&](const OpenEntry& e) { return Conflicts(e, access, share); })) {
    *error = ERROR_SHARING_VIOLATION;
    return 0;
  }
  const std::uint64_t ticket = table.nextTicket++;
  held.push_back(OpenEntry{ticket, access, share});
  return ticket;
}

void RemoveOpen(const Endpoint& endpoint, std::uint64_t ticket) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.opens.find(&endpoint);
  if (it == table.opens.end()) return;
  std::erase_if(it->second, [&](const OpenEntry& e) { return e.ticket == ticket; });
  // An endpoint whose last open is removed leaves the map entirely.
  if (it->second.empty()) table.opens.erase(it);
}

}  // namespace sim::device_namespace
