// The built-in templates as sim/README lists them: every one that `fwsim
// templates` offers is named in the README's section on them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sim/templates.h"

namespace {

// The README's "## Templates" section, up to the next section.
std::string TemplatesSection() {
  std::ifstream in(SIM_README);
  std::string section;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("## ", 0) == 0) inside = line == "## Templates";
    if (inside) section += line + "\n";
  }
  return section;
}

TEST(Templates, EveryTemplateIsNamedInTheReadme) {
  const std::string section = TemplatesSection();
  ASSERT_FALSE(section.empty()) << SIM_README;
  for (const sim::MachineTemplate& entry : sim::Templates()) {
    EXPECT_NE(section.find("`" + entry.name + "`"), std::string::npos) << entry.name;
  }
}

}  // namespace
