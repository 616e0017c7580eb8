// The scans on a machine with more drives than a host's list and the device
// table hold: another vendor's system drive and 140 of the maker's
// controllers. A scan writes at most 128 entries into the caller's list,
// and the maker-filtered scan probes no more candidates than the table has
// slots.
#include <algorithm>

#include "library_host.h"
#include "sim/template_parts.h"
#include "test_machine.h"

namespace exports_test {
namespace {

namespace parts = sim::template_parts;

constexpr int kMakerControllers = 140;
constexpr int kCallerEntries = 128;
constexpr DEVINST kSentinel = 0xDEADBEEF;

std::string MakerKey(int index) { return "nvme" + std::to_string(index + 1); }

void AddControllers(nlohmann::json& machine) {
  for (int i = 0; i < kMakerControllers; ++i) {
    machine["pci"].push_back(
        parts::Qc1200Controller(MakerKey(i), static_cast<DWORD>(i + 2), static_cast<DWORD>(i + 1)));
  }
}

const bool g_machineReady =
    !test_support::SelectMachine("foreign-only", AddControllers, "fw-exports-crowded").empty();

class CrowdedScans : public ExportsTest {
 protected:
  // The scan into a caller's list of 128 entries with a sentinel behind it.
  std::vector<DEVINST> Scan(int makerOnly) {
    std::vector<DEVINST> list(kCallerEntries + 1, kSentinel);
    int count = -1;
    EXPECT_EQ(QRX(NvmeScanController)(list.data(), &count, 0, makerOnly), 1);
    EXPECT_EQ(list[kCallerEntries], kSentinel) << "written beyond the caller's 128 entries";
    list.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return list;
  }
};

TEST_F(CrowdedScans, ControllerScanWritesAtMost128Entries) {
  const std::vector<DEVINST> all = Scan(0);
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kCallerEntries));
}

TEST_F(CrowdedScans, MakerFilteredScanProbesSixteenCandidatesAtMost) {
  const std::vector<DEVINST> all = Scan(0);
  ASSERT_GE(all.size(), 16u);
  std::vector<DEVINST> expected;
  std::copy_if(all.begin(), all.begin() + 16, std::back_inserter(expected),
               [](DEVINST controller) { return controller != ControllerOf("nvme0"); });
  EXPECT_EQ(Scan(1), expected);
}

}  // namespace

bool MachineReady() { return g_machineReady; }

}  // namespace exports_test
