// Device information sets: the snapshot SetupDiGetClassDevsW takes of the
// tree (members in enumeration order, and their interfaces), plus what the
// caller attaches to members (driver lists, class-install parameters,
// install flags). HDEVINFO values name sets in a table of their own; they are
// not kernel handles.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine/device_node.h"
#include "setupapi.h"

namespace platform::devices {

struct SetMember {
  DWORD devInst = 0;
  GUID classGuid{};
  bool driversBuilt = false;
  std::vector<platform::machine::DriverInfo> drivers;
  std::optional<SP_PROPCHANGE_PARAMS> propChange;
  DWORD installFlags = 0;
};

struct SetInterface {
  DWORD devInst = 0;
  GUID interfaceClass{};
  std::wstring path;
};

struct DeviceInfoSet {
  std::vector<SetMember> members;
  std::vector<SetInterface> interfaces;
  std::optional<SP_PROPCHANGE_PARAMS> propChange;  // set-wide parameters
};

[[nodiscard]] HDEVINFO AddSet(std::unique_ptr<DeviceInfoSet> set);
// The set, or nullptr (and ERROR_INVALID_HANDLE set) for an unknown handle.
[[nodiscard]] std::shared_ptr<DeviceInfoSet> FindSet(HDEVINFO handle);
[[nodiscard]] bool RemoveSet(HDEVINFO handle);

// The member that SP_DEVINFO_DATA names, or nullptr with the last error set:
// ERROR_INVALID_PARAMETER (no record, or not of this set),
// ERROR_INVALID_USER_BUFFER (cbSize).
[[nodiscard]] SetMember* FindMember(DeviceInfoSet& set, const SP_DEVINFO_DATA* data);
void FillDevInfoData(const SetMember& member, std::size_t index, SP_DEVINFO_DATA& data);
[[nodiscard]] std::size_t IndexOf(const DeviceInfoSet& set, const SetMember& member);

}  // namespace platform::devices
