// GetPcieBar on the discovery machine without an MCFG table, and on machines
// whose ACPI tables are given for one test: no tables at all, an MCFG table
// too short to hold a base, one too large for the library's buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "discovery/DeviceOperation.h"
#include "discovery_machine.h"
#include "sim/os_facts.h"

namespace {

constexpr DWORD kMcfg = 0x4746434D;
constexpr DWORD kApic = 0x43495041;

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

// An MCFG table of `bytes` bytes whose first allocation's base (at 44) is
// 0xE0000000, as far as the table holds it.
std::vector<BYTE> Mcfg(std::size_t bytes) {
  std::vector<BYTE> table(bytes, 0);
  std::memcpy(table.data(), "MCFG", std::min<std::size_t>(4, bytes));
  const DWORD base = 0xE0000000;
  for (std::size_t i = 0; i < 4 && 44 + i < bytes; ++i)
    table[44 + i] = static_cast<BYTE>(base >> (8 * i));
  return table;
}

struct TablesCase {
  const char* name;
  std::vector<sim::AcpiTable> tables;
  bool found;
};

void PrintTo(const TablesCase& c, std::ostream* out) { *out << c.name; }

class PcieBarTables : public ::testing::TestWithParam<TablesCase> {
 protected:
  void SetUp() override {
    facts_ = sim::CurrentOsFacts();
    facts_.acpiTables = GetParam().tables;
    sim::OverrideOsFacts(&facts_);
    discovery_test::ClearLog();
  }
  void TearDown() override { sim::OverrideOsFacts(nullptr); }
  sim::OsFacts facts_;
};

// The base comes from a table that holds it, and only then; otherwise the
// caller's all-ones base stays and nothing is logged.
TEST_P(PcieBarTables, GiveTheBaseOnlyFromAWholeTable) {
  UINT64 base = ~0ULL;
  EXPECT_EQ(DeviceOperation::GetPcieBar(base), GetParam().found);
  EXPECT_EQ(base, GetParam().found ? 0xE0000000ULL : ~0ULL);
  EXPECT_EQ(discovery_test::CountLines("DeviceOperation::GetPcieBar -> pciebar: 0xe0000000\n"),
            GetParam().found ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PcieBarTables,
    ::testing::Values(TablesCase{"NoTables", {}, false},
                      TablesCase{"ApicOnly", {{kApic, std::vector<BYTE>(36)}}, false},
                      TablesCase{"McfgHoldsTheBase", {{kMcfg, Mcfg(48)}}, true},
                      TablesCase{"McfgEndsBeforeTheBase", {{kMcfg, Mcfg(47)}}, false},
                      TablesCase{"McfgBeyondTheBuffer", {{kMcfg, Mcfg(1025)}}, false},
                      TablesCase{"McfgFillsTheBuffer", {{kMcfg, Mcfg(1024)}}, true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
