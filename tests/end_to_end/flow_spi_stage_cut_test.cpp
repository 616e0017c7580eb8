// A power cut at every request of the SPI stage (state 3, the drive in its
// ROM code) through the real program, then the runs after it. The QC1200's
// stage erases the whole NOR and writes back the update record and the tag
// word that an earlier flow and SPI code left there; the QC1500's keeps
// nothing of the drive across its erase (its settings words come from the
// configuration in the stage's next step). Wherever the power goes, the
// operator's next run resumes the stage and leaves the whole SPI window as
// the uncut stage leaves it: on the QC1200 the record and the tag word as
// they were before the stage, the copy the program kept of them in the
// registry forgotten. From there the flow ends as the uncut flow does (the
// LLF part reads nothing the cut could change; one cut of each part and the
// uncut stage run it to its end). The cuts are shared out among a few parts
// of the table, each on a machine of its own. Under the sanitizers each row
// cuts at a sample of its requests (cut_sweep.h): each kind of request's
// first, the first, the last and every fourth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>
#include <tuple>

#include "Qc1200/Qc1200NorKeep.h"
#include "cut_sweep.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "le_words.h"
#include "qc1200_spi_stage.h"

namespace road_test {
namespace {

using test_support::LeWordAt;

constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kSpiWindowBytes = 0x40000;
constexpr char kFlowFailLabel[] = "Label 1004: \"Device operation fail\"";
constexpr char kPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";
constexpr char kNorErase[] = "fc/00 00000000";
constexpr int kParts = 3;
constexpr std::size_t kSampleStride = 4;

struct SweepRow {
  std::string name;
  test_support::MachineEdit drive;
  LlfPackage package;
  // The states the runs before the stage leave: the last is the ROM reset's.
  std::vector<long long> statesBeforeStage;
  // The stage's first request of its own, after the scan's and the mode's.
  std::string firstOfStage;
  std::vector<std::string> resumedSteps;
  // The QC1200 keeps the record and the tag word in the registry from its
  // erase until they are back.
  bool keepsRecord;
  friend void PrintTo(const SweepRow& row, std::ostream* out) { *out << row.name; }
};

// The record's bytes in the registry's copy (after its place and the tag
// word); empty when the copy is shorter.
std::vector<BYTE> KeptRecord(const std::vector<BYTE>& kept) {
  constexpr std::size_t kAt = 2 * sizeof(DWORD);
  if (kept.size() < kAt + kUpdateRecordBytes) return {};
  return {kept.begin() + kAt, kept.begin() + kAt + kUpdateRecordBytes};
}

// A row and the part of its cuts: every kParts-th from the part's index on.
class SpiStageCut : public ::testing::TestWithParam<std::tuple<SweepRow, int>> {};

// The drive on a machine whose clock runs a hundred times faster: the
// stage's pauses do not count here.
test_support::MachineEdit Fast(const test_support::MachineEdit& drive) {
  return [drive](nlohmann::json& machine) {
    drive(machine);
    machine["clock"]["scale"] = 100;
  };
}

// Where the power goes: the run's `nth` admin command of `opcode` to the
// drive.
struct Cut {
  std::string request;
  unsigned opcode;
  int nth;
};

// The stage's requests (from `first` on) of one run, each with its place
// among the run's requests of its opcode.
std::vector<Cut> StageCuts(const std::vector<nlohmann::json>& records, const std::string& first) {
  std::vector<Cut> cuts;
  std::map<unsigned, int> seen;
  for (const nlohmann::json& record : records) {
    if (record.value("type", "") != "io" || record.value("device", "") != kFlowNvme) continue;
    const auto decoded = record.find("decoded");
    if (decoded == record.end() || !decoded->is_object() || !decoded->contains("opcode")) continue;
    const auto hex = [&](const char* field) {
      const nlohmann::json value = decoded->value(field, nlohmann::json());
      return value.is_string()
                 ? static_cast<unsigned>(std::stoul(value.get<std::string>(), nullptr, 16))
                 : 0u;
    };
    const unsigned opcode = hex("opcode");
    const int nth = ++seen[opcode];
    char request[40];
    (void)std::snprintf(request, sizeof request, "%02x/%02x %08x", opcode, hex("sub"),
                        hex("cdw12"));
    if (cuts.empty() && request != first) continue;
    cuts.push_back({request, opcode, nth});
  }
  return cuts;
}

TEST_P(SpiStageCut, EveryCutLeavesTheWindowOfAnUncutStage) {
  const SweepRow& row = std::get<0>(GetParam());
  const int part = std::get<1>(GetParam());
  FlowRoad road({row.drive, row.package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  for (std::size_t run = 0; run < row.statesBeforeStage.size(); ++run) {
    if (run == 0) {
      ASSERT_TRUE(road.Start().ended) << road.Debug();
    } else {
      ASSERT_EQ(road.PowerCycleAndLogon().exitCode, 0) << road.Debug();
    }
    ASSERT_EQ(machine.RegistryDword(L"DeviceState"), row.statesBeforeStage[run]) << road.Debug();
  }
  // What an earlier whole-system flow and the SPI code left in the NOR (on
  // the QC1500 the same bytes, which its stage does not keep).
  const std::vector<BYTE> record = SeedQc1200RecordAndTag(road);
  ASSERT_FALSE(record.empty());
  ASSERT_TRUE(machine.KeepDriveState(kFlowNvme));

  // The operator starts the program on the drive as the ROM reset left it,
  // the power going as `faults` say.
  const auto runTheStage = [&](const nlohmann::json& faults) {
    // The package afresh: each flow takes a serial number of its range.
    EXPECT_TRUE(InstallLlfPackage(machine.ProgramFolder(), row.package));
    EXPECT_TRUE(machine.RestoreDriveState(kFlowNvme));
    EXPECT_TRUE(LeavePendingWork(machine, 3));
    EXPECT_TRUE(machine.Edit([&faults](nlohmann::json& m) { m["faults"] = faults; }));
    EXPECT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    return road.Start();
  };
  // The stage passed: the SPI window as it left it, nothing kept; then,
  // when `toTheEnd`, the run after the power cycle, which ends the flow.
  const auto afterTheStage = [&](bool toTheEnd) {
    EXPECT_EQ(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 4) << road.Debug();
    EXPECT_TRUE(machine.RegistryBinaries(kKeptNorKey).empty());
    std::vector<BYTE> window = road.Memory(kSpiWindow, kSpiWindowBytes);
    if (!toTheEnd) return std::make_pair(window, std::vector<BYTE>());
    EXPECT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
    const ToolEnd llf = road.PowerCycleAndLogon();
    EXPECT_EQ(llf.exitCode, 0) << llf.output << road.Debug();
    EXPECT_NE(road.Debug().find(kPassLabel), std::string::npos) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
    return std::make_pair(window, road.Memory(kSpiWindow, kSpiWindowBytes));
  };

  // The uncut stage: its requests, the window it leaves and the one the
  // flow ends with.
  ASSERT_TRUE(runTheStage(nlohmann::json::array()).ended) << road.Debug();
  const std::vector<Cut> cuts = StageCuts(road.Records(), row.firstOfStage);
  ASSERT_GT(cuts.size(), 20u);
  const auto [staged, ended] = afterTheStage(true);
  const LlfImages& images = road.Images();
  EXPECT_EQ(std::vector<BYTE>(ended.begin(), ended.begin() + images.spi.size()), images.spi);
  if (row.keepsRecord) {
    EXPECT_EQ(road.Memory(kQc1200RecordUpper, kUpdateRecordBytes), record);
    EXPECT_EQ(LeWordAt(road.Memory(kQc1200ChTagAddress, 4)), kQc1200ChTag);
  }

  // A request's kind: its opcode and sub-command.
  std::vector<std::string> kinds;
  kinds.reserve(cuts.size());
  for (const Cut& cut : cuts) kinds.push_back(cut.request.substr(0, cut.request.find(' ')));
  const std::vector<std::size_t> points =
      test_support::PointsOfPart(test_support::SweptPoints(kinds, kSampleStride), part, kParts);
  test_support::RecordSweep(points, cuts.size());
  bool erased = false;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const Cut& cut = cuts[i];
    erased = erased || cut.request == kNorErase;
    if (std::find(points.begin(), points.end(), i) == points.end()) continue;
    SCOPED_TRACE(cut.request + " (#" + std::to_string(cut.nth) + " of its opcode)");
    char opcode[8];
    (void)std::snprintf(opcode, sizeof opcode, "0x%02X", cut.opcode);
    const ProgramEnd cutRun = runTheStage(nlohmann::json::array({{{"kind", "download_power_loss"},
                                                                  {"device", kFlowNvme},
                                                                  {"nvme_opcode", opcode},
                                                                  {"nth", cut.nth}}}));
    ASSERT_TRUE(cutRun.reached) << cutRun.output << road.Debug();
    EXPECT_NE(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 3);
    // Once read, before the erase, the record and the tag word wait in the
    // registry; a cut before that leaves the NOR as it was and keeps nothing.
    const std::vector<std::vector<BYTE>> copies = machine.RegistryBinaries(kKeptNorKey);
    const std::vector<BYTE> kept = copies.size() == 1 ? copies.front() : std::vector<BYTE>();
    if (row.keepsRecord && erased) {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(LeWordAt(kept, 0), kQc1200RecordUpper);
      EXPECT_EQ(LeWordAt(kept, 4), kQc1200ChTag);
      EXPECT_EQ(KeptRecord(kept), record);
    } else {
      EXPECT_TRUE(copies.empty());
    }

    // The operator's run after the power cycle: the stage again, from the
    // ROM reset's state, trusting the copy where the NOR lost it.
    ASSERT_TRUE(machine.Edit([](nlohmann::json& m) { m["faults"] = nlohmann::json::array(); }));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
    ASSERT_TRUE(road.Start().ended) << road.Debug();
    EXPECT_EQ(road.StepTexts(), row.resumedSteps) << road.Debug();
    const auto [window, end] = afterTheStage(i == points.front());
    EXPECT_EQ(window, staged);
    if (!end.empty()) {
      EXPECT_EQ(end, ended);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SpiStageCut,
    ::testing::Combine(
        ::testing::Values(SweepRow{"Qc1200",
                                   Fast(WithQc1200Nvme({.dramLess = true})),
                                   Qc1200NvmePackage(true, {"DL_MODE=1"}),
                                   {3},
                                   "fa/00 bfc7f600",
                                   {"-- Step 02 -- Download Spi  -> Pass"},
                                   true},
                          SweepRow{"Qc1500",
                                   WithQc1500Line({.formatted = true}),
                                   Qc1500LinePackage(false, {"DL_MODE=1", "FLASH_TYPE=0x00018A25",
                                                             "LLF_ALL_WAIT_TIME=10", "[FW_SECTION]",
                                                             "0x010_4_SYS_BANKMAPPING=0x12345676"}),
                                   {1, 3},
                                   kNorErase,
                                   {"-- Step 00 -- Download Spi  -> Pass",
                                    "-- Step 01 -- Set Flash Type  -> Pass"},
                                   false}),
        ::testing::Range(0, kParts)),
    [](const ::testing::TestParamInfo<std::tuple<SweepRow, int>>& part) {
      return std::get<0>(part.param).name + "Part" + std::to_string(std::get<1>(part.param));
    });

}  // namespace
}  // namespace road_test
