// Device information sets: the snapshot SetupDiGetClassDevsW takes of the
// tree (members in enumeration order, and their interfaces), plus what the
// caller attaches to members (driver lists, class-install parameters,
// install flags). The snapshot never changes once taken, so the sets that one
// query takes of one version of the tree share it. HDEVINFO values name sets
// in a table of their own; they are not kernel handles.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/machine/device_node.h"
#include "setupapi.h"

namespace platform::devices {

struct SetMember {
  DWORD devInst = 0;
  GUID classGuid{};
};

struct SetInterface {
  DWORD devInst = 0;
  GUID interfaceClass{};
  std::wstring path;
};

// What SetupDiGetClassDevsW found.
struct SetContents {
  std::vector<SetMember> members;  // in enumeration order
  std::vector<SetInterface> interfaces;
  std::unordered_map<DWORD, std::size_t> memberIndex;  // by DEVINST

  void Add(SetMember member) {
    memberIndex.emplace(member.devInst, members.size());
    members.push_back(member);
  }
};

// What the caller attached to a member.
struct MemberAttachments {
  bool driversBuilt = false;
  std::vector<platform::machine::DriverInfo> drivers;
  std::optional<SP_PROPCHANGE_PARAMS> propChange;
  DWORD installFlags = 0;
};

struct DeviceInfoSet {
  std::atomic<bool> removed{false};  // destroyed by the caller
  std::shared_ptr<const SetContents> contents;
  std::map<std::size_t, MemberAttachments> attached;  // by member index, made on first use
  std::optional<SP_PROPCHANGE_PARAMS> propChange;     // set-wide parameters
};

[[nodiscard]] HDEVINFO AddSet(std::unique_ptr<DeviceInfoSet> set);
// The set, or nullptr (and ERROR_INVALID_HANDLE set) for an unknown handle.
// It stays valid, even if another thread destroys it, until this thread's
// next FindSet or RemoveSet: one per SetupAPI call.
[[nodiscard]] DeviceInfoSet* FindSet(HDEVINFO handle);
[[nodiscard]] bool RemoveSet(HDEVINFO handle);

// The member that SP_DEVINFO_DATA names, or nullptr with the last error set:
// ERROR_INVALID_PARAMETER (no record, or not of this set),
// ERROR_INVALID_USER_BUFFER (cbSize).
[[nodiscard]] const SetMember* FindMember(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data);
[[nodiscard]] std::size_t IndexOf(const DeviceInfoSet& set, const SetMember& member);
[[nodiscard]] MemberAttachments& AttachmentsOf(DeviceInfoSet& set, const SetMember& member);
void FillDevInfoData(const SetMember& member, std::size_t index, SP_DEVINFO_DATA& data);

}  // namespace platform::devices
