// Which handles of the process a child may inherit. Handle values are never
// reused, so a closed handle's mark is simply never matched again.
#pragma once

#include <memory>
#include <vector>

#include "platform/kernel_object.h"
#include "win/types.h"

namespace platform::process {

// Registers the object as RegisterHandle does, marked inheritable or not.
[[nodiscard]] HANDLE RegisterInheritable(std::shared_ptr<KernelObject> object, bool inheritable);
[[nodiscard]] bool IsInheritable(HANDLE handle);
void SetInheritable(HANDLE handle, bool inheritable);
// The objects of every open inheritable handle: what a child started with
// inheritance on holds until it ends.
[[nodiscard]] std::vector<std::shared_ptr<KernelObject>> InheritableObjects();

}  // namespace platform::process
