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

}  // namespace

HDEVINFO AddSet(std::unique_ptr<DeviceInfoSet> set) {
  SetTable& table = Table();
  std::lock_guard lock(table.mutex);
  const ULONG_PTR key = table.next;
  table.next += 0x10;
  table.sets[key] = std::move(set);
  return reinterpret_cast<HDEVINFO>(key);
}

std::shared_ptr<DeviceInfoSet> FindSet(HDEVINFO handle) {
  SetTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.sets.find(Key(handle));
  if (it == table.sets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

bool RemoveSet(HDEVINFO handle) {
  SetTable& table = Table();
  std::lock_guard lock(table.mutex);
  return table.sets.erase(Key(handle)) == 1;
}

SetMember* FindMember(DeviceInfoSet& set, const SP_DEVINFO_DATA* data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return nullptr;
  }
  for (SetMember& member : set.members) {
    if (member.devInst == data->DevInst) return &member;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

void FillDevInfoData(const SetMember& member, std::size_t index, SP_DEVINFO_DATA& data) {
  data.ClassGuid = member.classGuid;
  data.DevInst = member.devInst;
  data.Reserved = index + 1;
}

std::size_t IndexOf(const DeviceInfoSet& set, const SetMember& member) {
  return static_cast<std::size_t>(&member - set.members.data());
}

}  // namespace platform::devices
