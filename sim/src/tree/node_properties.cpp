/*
 * Stores typed registry-style values on a device node, keyed by property code. Each setter
 * replaces any earlier value under the same code. SetClass builds the class GUID text and the
 * driver key from node.classGuid, so the node must carry its class before the call. AddInterface
 * derives the interface path from the node's instance ID and lets the tree store the interface.
 */
#include "node_properties.h"

#include "device_ids.h"

namespace sim::node_properties {

namespace {
// The registry value type numbers of REG_SZ, REG_DWORD and REG_MULTI_SZ, kept in
// PropertyValue::type.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegMultiSz = 7;
}  // namespace

void SetText(DevNode& node, DWORD code, std::wstring text) {
  PropertyValue value;
  value.type = kRegSz;
  value.strings.push_back(std::move(text));
  node.properties[code] = std::move(value);
}

void SetList(DevNode& node, DWORD code, std::vector<std::wstring> list) {
  PropertyValue value;
  value.type = kRegMultiSz;
  value.strings = std::move(list);
  node.properties[code] = std::move(value);
}

void SetNumber(DevNode& node, DWORD code, DWORD number) {
  PropertyValue value;
  value.type = kRegDword;
  value.dword = number;
  node.properties[code] = std::move(value);
}

void SetClass(DevNode& node, const wchar_t* className, DWORD driverIndex) {
  SetText(node, device_ids::kClass, className);
  SetText(node, device_ids::kClassGuid, device_ids::GuidWide(node.classGuid));
  SetText(node, device_ids::kDriver, device_ids::DriverKey(node.classGuid, driverIndex));
}

DeviceInterface& AddInterface(DeviceTree& tree, DevNode& node, const GUID& interfaceClass) {
  DeviceInterface iface;
  iface.classGuid = interfaceClass;
  iface.path = device_ids::InterfacePath(node.instanceId, interfaceClass);
  return tree.AddInterface(node, std::move(iface));
}

}  // namespace sim::node_properties
