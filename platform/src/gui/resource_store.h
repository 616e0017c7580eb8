// The resources the program registered (platform/resources.h), by id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/resources.h"

namespace platform::gui {

[[nodiscard]] std::optional<resources::DialogTemplate> FindDialogTemplate(UINT id);
// The icon's file, relative paths taken from the executable's folder.
[[nodiscard]] std::optional<std::filesystem::path> FindIconFile(UINT id);
[[nodiscard]] std::optional<std::wstring> FindString(UINT id);

}  // namespace platform::gui
