// Setting a node's registry properties in their Windows types.
#pragma once

#include <string>
#include <vector>

#include "sim/device_tree.h"

namespace sim::node_properties {

void SetText(DevNode& node, DWORD code, std::wstring text);               // REG_SZ
void SetList(DevNode& node, DWORD code, std::vector<std::wstring> list);  // REG_MULTI_SZ
void SetNumber(DevNode& node, DWORD code, DWORD value);                   // REG_DWORD
// CLASS, CLASSGUID and DRIVER for a node of a setup class; `driverIndex`
// numbers the driver keys within the class.
void SetClass(DevNode& node, const wchar_t* className, DWORD driverIndex);
// An interface of the class on a node of `tree`, its path from the node's instance ID.
DeviceInterface& AddInterface(DeviceTree& tree, DevNode& node, const GUID& interfaceClass);

}  // namespace sim::node_properties
