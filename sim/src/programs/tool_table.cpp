/*
 * Maps a tool name to its entry function by exact, case-sensitive comparison over a fixed table;
 * an unknown name yields nullptr.
 */
#include "tool_table.h"

#include <array>
#include <utility>

namespace sim {

Tool FindTool(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, Tool>, 5> kTools = {{
      {"cmd", RunCmd},
      {"schtasks", RunSchtasks},
      {"certutil", RunCertutil},
      {"devcon", RunDevcon},
      {"pwrtest", RunPwrtest},
  }};
  for (const auto& [toolName, tool] : kTools) {
    if (toolName == name) return tool;
  }
  return nullptr;
}

}  // namespace sim
