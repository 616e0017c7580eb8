#include "device_info_set.h"

#include <map>
#include <mutex>

#include "win/base.h"

namespace platform::devices {
namespace {

struct SetTable {
  std::mutex mutex;
  std::map<ULONG_PTR, std::shared_ptr<DeviceInfoSet>> sets;
  ULONG_PTR next = 0x5E700010;  // well away from kernel handle values
};

SetTable& Table() {
  static SetTable table;
  return table;
}

ULONG_PTR Key(HDEVINFO handle) { return reinterpret_cast<ULONG_PTR>(handle); }

// The set this thread found last, which it keeps alive: a walk of a set
// calls once per member. Handle values are never used twice, so the key names
// that set until it is removed.
struct LastFound {
  ULONG_PTR key = 0;
  std::shared_ptr<DeviceInfoSet> set;
};
// Initial-exec: the walk's hot path reads it without a TLS lookup call; the
// platform is loaded with the program (or within the static TLS reserve).
thread_local LastFound t_lastFound __attribute__((tls_model("initial-exec")));

}  // namespace

HDEVINFO AddSet(std::unique_ptr<DeviceInfoSet> set) {
  SetTable& table = Table();
  std::lock_guard lock(table.mutex);
  const ULONG_PTR key = table.next;
  table.next += 0x10;
  table.sets[key] = std::move(set);
  return reinterpret_cast<HDEVINFO>(key);
}

DeviceInfoSet* FindSet(HDEVINFO handle) {
  LastFound& last = t_lastFound;
  if (last.key == Key(handle) && last.set != nullptr &&
      !last.set->removed.load(std::memory_order_acquire)) {
    return last.set.get();
  }
  SetTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.sets.find(Key(handle));
  if (it == table.sets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  last = {Key(handle), it->second};
  return it->second.get();
}

bool RemoveSet(HDEVINFO handle) {
  std::shared_ptr<DeviceInfoSet> removed;  // freed after the table's lock
  {
    SetTable& table = Table();
    std::lock_guard lock(table.mutex);
    auto it = table.sets.find(Key(handle));
    if (it == table.sets.end()) return false;
    removed = std::move(it->second);
    table.sets.erase(it);
    removed->removed.store(true, std::memory_order_release);
  }
  if (t_lastFound.key == Key(handle)) t_lastFound = {};
  return true;
}

const SetMember* FindMember(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return nullptr;
  }
  const auto found = set.contents->memberIndex.find(data->DevInst);
  if (found == set.contents->memberIndex.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return &set.contents->members[found->second];
}

std::size_t IndexOf(const DeviceInfoSet& set, const SetMember& member) {
  return static_cast<std::size_t>(&member - set.contents->members.data());
}

MemberAttachments& AttachmentsOf(DeviceInfoSet& set, const SetMember& member) {
  return set.attached[IndexOf(set, member)];
}

void FillDevInfoData(const SetMember& member, std::size_t index, SP_DEVINFO_DATA& data) {
  data.ClassGuid = member.classGuid;
  data.DevInst = member.devInst;
  data.Reserved = index + 1;
}

}  // namespace platform::devices
