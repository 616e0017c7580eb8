// One machine for the process tests: the default template, its clock fast
// enough that the tools' waits take moments.
#include "test_machine.h"

namespace {
const std::filesystem::path g_machine = test_support::SelectMachine(
    "default", [](nlohmann::json& machine) { machine["clock"]["scale"] = 1000.0; });
}  // namespace
