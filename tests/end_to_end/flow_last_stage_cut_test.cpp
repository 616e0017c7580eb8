// A power cut at each of the last requests of a flow's last stage (the LLF,
// state 4) and at each registry change of the settling that ends it,
// through the real program on the QC1200, QC1100 and QC1500, then the
// starts that follow until nothing is pending. Wherever the power goes, the
// flow ends as the uncut one does: the pass told (unless the settling had
// cleared the state before the cut), the SPI window as the uncut flow
// leaves it (on the QC1200 with its LLF's done word cleared), state 0, no
// logon task, and the next logon starts nothing. A QC1200 whose LLF ran
// before the cut comes back in its firmware, and the next start ends the
// stage with the done word; the QC1100 and the QC1500 start their flow over
// from their firmware. Under the sanitizers each family cuts at a sample of
// its points (cut_sweep.h): each opcode's and each registry operation's
// first, the first, the last and every fourth.
//
// A request cut takes the whole PC's power: the program, which here
// outlives the drive's power and fails its flow, had no time to remove its
// task, so the test puts the task back. One more cut at the stage's last
// request leaves the task removed, as a cut between the settling's removal
// of the task and its clearing of the state does: the person starts the
// program.
//
// The machine reaches the last stage once and keeps what it carries from
// run to run; each cut starts from there. The drive's LLF jobs take a
// second, less than the program's pause before each poll, so each job is
// polled once and every request keeps its place among those of its opcode
// from one run to the next. The cuts are shared out among a few parts of
// the table, each on a machine of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <ostream>
#include <tuple>

#include "cut_sweep.h"
#include "flow_fixture.h"
#include "flow_machine_qc1500.h"
#include "le_words.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;
using test_support::LeWordAt;

constexpr std::size_t kTailRequests = 30;
constexpr DWORD kSpiWindow = 0xBFC40000;
constexpr DWORD kSpiWindowBytes = 0x40000;
// Where the QC1200's LLF leaves its done word in the NOR, as the ROM maps it.
constexpr DWORD kQc1200DoneWord = 0xBFC7FF40;
constexpr unsigned kLlfJobMs = 1000;
// Starts after a cut before the flow must have ended: the QC1500 starts its
// flow over (states 1, 3 and 4, then the end).
constexpr int kMostStartsAfterACut = 4;
constexpr char kFlowFailLabel[] = "Label 1004: \"Device operation fail\"";

struct FamilyRow {
  std::string name;
  test_support::MachineEdit drive;
  LlfPackage package;
  DWORD doneWord;  // the word the stage clears after its LLF; 0: none
  // The first start after any cut ends the flow; else a drive whose LLF
  // ran starts the flow over.
  bool endsAtTheNextStart;
  // The parts the cuts are shared out among: the QC1100's whole flow over
  // after each cut of its LLF stage costs most.
  int parts;
  friend void PrintTo(const FamilyRow& row, std::ostream* out) { *out << row.name; }
};

// The drive with LLF jobs of a second each.
test_support::MachineEdit WithQuickLlfJobs(const test_support::MachineEdit& drive) {
  return [drive](json& machine) {
    drive(machine);
    for (json& controller : machine["pci"]) {
      if (controller.value("key", "") == kFlowNvme) controller["model"]["llfJobMs"] = kLlfJobMs;
    }
  };
}

constexpr std::size_t kSampleStride = 4;

// Where the power goes, and the fault that takes it there.
struct Cut {
  std::string what;
  std::string kind;  // what the cut exercises: the request's opcode, a registry operation
  json fault;
  bool registry = false;
  bool taskRemoved = false;  // the settling removed the task before the cut
};

unsigned Hex(const json& decoded, const char* field) {
  const json value = decoded.value(field, json());
  return value.is_string()
             ? static_cast<unsigned>(std::stoul(value.get<std::string>(), nullptr, 16))
             : 0u;
}

// The run's last kTailRequests requests to the drive, each cut by its place
// among the run's requests of its opcode.
std::vector<Cut> TailCuts(const std::vector<json>& records) {
  std::vector<Cut> cuts;
  std::map<unsigned, int> seen;
  for (const json& record : records) {
    if (record.value("type", "") != "io" || record.value("device", "") != kFlowNvme) continue;
    const auto decoded = record.find("decoded");
    if (decoded == record.end() || !decoded->is_object() || !decoded->contains("opcode")) continue;
    const unsigned opcode = Hex(*decoded, "opcode");
    const int nth = ++seen[opcode];
    char what[64];
    (void)std::snprintf(what, sizeof what, "%02x/%02x %08x (#%d of its opcode)", opcode,
                        Hex(*decoded, "sub"), Hex(*decoded, "cdw12"), nth);
    char hexOpcode[8];
    (void)std::snprintf(hexOpcode, sizeof hexOpcode, "0x%02X", opcode);
    cuts.push_back({what,
                    std::string("request ") + hexOpcode,
                    {{"kind", "download_power_loss"},
                     {"device", kFlowNvme},
                     {"nvme_opcode", hexOpcode},
                     {"nth", nth}}});
  }
  if (cuts.size() > kTailRequests) cuts.erase(cuts.begin(), cuts.end() - kTailRequests);
  return cuts;
}

bool ChangesTheSettings(const json& record) {
  static const char* const kChanges[] = {"set", "create", "delete-value", "delete-key",
                                         "delete-tree"};
  if (record.value("type", "") != "registry" || record.value("result", -1) != 0) return false;
  const std::string op = record.value("op", "");
  if (std::none_of(std::begin(kChanges), std::end(kChanges),
                   [&op](const char* change) { return op == change; })) {
    return false;
  }
  std::string key = record.value("key", "");
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return key.find("software\\flashwright") != std::string::npos;
}

// The run's changes under the program's key after its last request to the
// drive (the settling), each cut by its place among all the run's changes.
std::vector<Cut> SettlingCuts(const std::vector<json>& records) {
  std::vector<Cut> cuts;
  int changes = 0;
  for (const json& record : records) {
    if (record.value("type", "") == "io" && record.value("device", "") == kFlowNvme) {
      cuts.clear();
      continue;
    }
    if (!ChangesTheSettings(record)) continue;
    ++changes;
    cuts.push_back(
        {"registry change #" + std::to_string(changes) + " (" + record.value("value", "") + ")",
         "registry " + record.value("op", ""),
         {{"kind", "registry_power_cut"}, {"nth", changes}, {"key", "SOFTWARE\\Flashwright"}},
         true});
  }
  return cuts;
}

class LastStageCut : public ::testing::TestWithParam<std::tuple<FamilyRow, int>> {};

TEST_P(LastStageCut, EveryCutEndsTheFlowAsTheUncutOneDoes) {
  const FamilyRow& row = std::get<0>(GetParam());
  const int part = std::get<1>(GetParam());
  FlowRoad road({WithQuickLlfJobs(row.drive), row.package});
  const RoadMachine& machine = road.Machine();
  ASSERT_TRUE(road.Ready());
  const auto state = [&machine] { return machine.RegistryDword(L"DeviceState"); };

  // The flow's stages before its last, once.
  ASSERT_TRUE(road.Start().ended) << road.Debug();
  for (int run = 0; run < 3 && state() != 4; ++run) {
    ASSERT_EQ(road.PowerCycleAndLogon().exitCode, 0) << road.Debug();
  }
  ASSERT_EQ(state(), 4) << road.Debug();
  ASSERT_EQ(machine.LogonTaskCommands(), std::vector<std::string>{kProgramPath});
  ASSERT_TRUE(machine.KeepRunState(kFlowNvme));

  // The last stage as the logon's task starts it, the power going as
  // `faults` say. The package afresh: each flow takes a serial number of
  // its range.
  const auto runTheLastStage = [&](const json& faults) {
    EXPECT_TRUE(machine.RestoreRunState(kFlowNvme));
    EXPECT_TRUE(InstallLlfPackage(machine.ProgramFolder(), row.package));
    EXPECT_TRUE(machine.Edit([&faults](json& m) { m["faults"] = faults; }));
    return road.PowerCycleAndLogon();
  };

  // The uncut stage: where the cuts go, and the drive it leaves.
  const ToolEnd uncut = runTheLastStage(json::array());
  ASSERT_EQ(uncut.exitCode, 0) << uncut.output << road.Debug();
  ASSERT_NE(road.Debug().find(kFlowPassLabel), std::string::npos) << road.Debug();
  ASSERT_EQ(state(), 0);
  ASSERT_TRUE(machine.LogonTaskCommands().empty());
  std::vector<Cut> cuts = TailCuts(road.Records());
  ASSERT_EQ(cuts.size(), kTailRequests);
  Cut lastRequest = cuts.back();
  lastRequest.what += ", the task removed";
  lastRequest.kind += ", the task removed";
  lastRequest.taskRemoved = true;
  const std::vector<Cut> settling = SettlingCuts(road.Records());
  ASSERT_FALSE(settling.empty());
  cuts.insert(cuts.end(), settling.begin(), settling.end());
  cuts.push_back(lastRequest);
  const std::vector<BYTE> ended = road.Memory(kSpiWindow, kSpiWindowBytes);
  if (row.doneWord != 0) {
    ASSERT_EQ(LeWordAt(road.Memory(row.doneWord, 4)), 0u);
  }

  std::vector<std::string> kinds;
  kinds.reserve(cuts.size());
  for (const Cut& cut : cuts) kinds.push_back(cut.kind);
  const std::vector<std::size_t> points =
      test_support::PointsOfPart(test_support::SweptPoints(kinds, kSampleStride), part, row.parts);
  test_support::RecordSweep(points, cuts.size());
  for (const std::size_t i : points) {
    const Cut& cut = cuts[i];
    SCOPED_TRACE(cut.what);
    (void)runTheLastStage(json::array({cut.fault}));
    ASSERT_EQ(CountEvents(road.Records(), cut.registry ? "power-cut" : "power-lost"), 1u)
        << road.Debug();
    ASSERT_TRUE(machine.Edit([](json& m) { m["faults"] = json::array(); }));
    if (!cut.registry) {
      EXPECT_NE(road.Debug().find(kFlowFailLabel), std::string::npos) << road.Debug();
      EXPECT_EQ(state(), 4);
      if (cut.taskRemoved) {
        EXPECT_TRUE(machine.LogonTaskCommands().empty());
      } else {
        ASSERT_TRUE(machine.RestoreTasks());
      }
    }
    const bool pending = state() != 0;
    bool told = road.Debug().find(kFlowPassLabel) != std::string::npos;

    // The starts after the power cycle: the logon's task, or the person
    // where no task starts the program, until nothing is pending.
    int starts = 0;
    for (; starts < kMostStartsAfterACut && (state() != 0 || !machine.LogonTaskCommands().empty());
         ++starts) {
      if (machine.LogonTaskCommands().empty()) {
        ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
        (void)road.Start();
      } else {
        (void)road.PowerCycleAndLogon();
      }
      told = told || road.Debug().find(kFlowPassLabel) != std::string::npos;
    }
    EXPECT_EQ(state(), 0) << road.Debug();
    EXPECT_TRUE(machine.LogonTaskCommands().empty());
    EXPECT_TRUE(told || !pending) << road.Debug();
    if (row.endsAtTheNextStart) {
      EXPECT_EQ(starts, pending ? 1 : 0);
    }
    EXPECT_EQ(road.Memory(kSpiWindow, kSpiWindowBytes), ended);
    if (row.doneWord != 0) {
      EXPECT_EQ(LeWordAt(road.Memory(row.doneWord, 4)), 0u);
    }

    // Nothing is left for the next logon.
    const ToolEnd next = road.PowerCycleAndLogon();
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_TRUE(road.Commands().empty()) << road.Debug();
    EXPECT_TRUE(road.Requests().empty()) << ::testing::PrintToString(road.Requests());
  }
}

std::string PartName(const ::testing::TestParamInfo<std::tuple<FamilyRow, int>>& part) {
  return std::get<0>(part.param).name + "Part" + std::to_string(std::get<1>(part.param));
}

const FamilyRow kQc1200{"Qc1200",
                        WithQc1200Nvme({.dramLess = true}),
                        Qc1200NvmePackage(true, {"DL_MODE=1"}),
                        kQc1200DoneWord,
                        true,
                        6};
const FamilyRow kQc1100{
    "Qc1100", WithQc1100Nvme({.spiCode = false}), Qc1100NvmePackage({"DL_MODE=1"}), 0, false, 10};
const FamilyRow kQc1500{"Qc1500",
                        WithQc1500Line({.formatted = true}),
                        Qc1500LinePackage(false, Qc1500LineParameters()),
                        0,
                        false,
                        6};

INSTANTIATE_TEST_SUITE_P(Qc1200, LastStageCut,
                         ::testing::Combine(::testing::Values(kQc1200),
                                            ::testing::Range(0, kQc1200.parts)),
                         PartName);
INSTANTIATE_TEST_SUITE_P(Qc1100, LastStageCut,
                         ::testing::Combine(::testing::Values(kQc1100),
                                            ::testing::Range(0, kQc1100.parts)),
                         PartName);
INSTANTIATE_TEST_SUITE_P(Qc1500, LastStageCut,
                         ::testing::Combine(::testing::Values(kQc1500),
                                            ::testing::Range(0, kQc1500.parts)),
                         PartName);

}  // namespace
}  // namespace road_test
