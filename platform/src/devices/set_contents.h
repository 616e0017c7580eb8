// What a SetupDiGetClassDevsW query finds in the tree. A query of the whole
// tree walks every node, and the device library asks the same query once per
// property it reads; the contents are therefore kept per query and reused
// while the tree keeps its version.
#pragma once

#include <memory>
#include <string_view>

#include "device_info_set.h"
#include "tree_access.h"

namespace platform::devices {

// The parts of a query that decide its contents: DIGCF_ALLCLASSES,
// DIGCF_DEVICEINTERFACE and DIGCF_PRESENT, the class (ignored with
// DIGCF_ALLCLASSES) and the enumerator's name ("" for all).
struct SetQuery {
  bool allClasses = false;
  bool interfaces = false;
  bool presentOnly = false;
  GUID classGuid{};
  std::wstring_view enumerator;
};

// The query over every node below the root, in enumeration order.
[[nodiscard]] std::shared_ptr<const SetContents> TreeContents(TreeAccess& access,
                                                              const SetQuery& query);
// The query narrowed to one node (an instance ID as the enumerator).
[[nodiscard]] std::shared_ptr<const SetContents> NodeContents(const DeviceNode& node,
                                                              const SetQuery& query);

}  // namespace platform::devices
