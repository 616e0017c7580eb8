// The machine's kernel-object namespace: the names of objects (a named mutex)
// that live processes hold. Each name is a lock file in the machine's
// "objects" folder on which every holder keeps a shared flock(); the kernel
// drops it when the holder closes the file or ends, a crash included, so a
// name is never left behind by a process that is gone.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/machine/services.h"

namespace sim {

// Claims `name` for this process in the namespace of the machine in
// `machineFolder`; *heldElsewhere tells whether another live process holds
// it too. nullptr, with the reason, when the lock file cannot be used.
[[nodiscard]] std::unique_ptr<platform::machine::ObjectNameClaim> ClaimObjectName(
    const std::filesystem::path& machineFolder, std::wstring_view name, bool* heldElsewhere,
    std::string* error);

// The lock file of `name` below the namespace's folder: the name's UTF-8
// bytes, each but a letter, digit, '.', '_' and '-' written as %XX, cut into
// folder levels of a file name's length (names compare case-sensitively).
[[nodiscard]] std::filesystem::path ObjectNameFile(const std::filesystem::path& namespaceFolder,
                                                   std::wstring_view name);

}  // namespace sim
