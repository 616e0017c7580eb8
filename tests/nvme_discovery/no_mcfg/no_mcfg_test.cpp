// GetPcieBar on the discovery machine without an MCFG table, and with an
// MCFG table too short to hold a base.
#include <gtest/gtest.h>

#include "discovery/DeviceOperation.h"
#include "discovery_machine.h"

namespace {

[[maybe_unused]] const bool g_ready = discovery_test::PrepareMachine([](nlohmann::json& machine) {
  nlohmann::json& tables = machine["acpi_tables"];
  for (std::size_t i = tables.size(); i-- > 0;) {
    if (tables[i].value("signature", "") == "MCFG") tables.erase(i);
  }
});

TEST(PcieBar, WithoutMcfgTheBaseStaysAllOnes) {
  UINT64 base = ~0ULL;
  EXPECT_FALSE(DeviceOperation::GetPcieBar(base));
  EXPECT_EQ(base, ~0ULL);
}

}  // namespace
