// A move of kept work between the program's key and the key it is set aside
// in, cut by a power loss at every registry change it makes. The work: the
// check after the restart of the second drive's update, waiting while that
// drive is away - marked as this version marks it, kept without a mark by an
// earlier version, or of a drive that comes back on another bus. It is set
// aside when the person confirms the first drive's flow in its place, and
// brought back when its drive is listed again with nothing else pending.
// Whatever the cut left, the drive's next start ends the work on it ("Fw
// Update Done"), and the two starts after that find nothing: no state, no
// logon task, no copy of the work set aside. Under the sanitizers the row
// cuts at a sample of its changes (cut_sweep.h): a change of each kind of
// registry operation on each key, the first, the last and every fifth.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Messages.h"
#include "Resource.h"
#include "cut_sweep.h"
#include "flow_fixture.h"
#include "two_drive_flow.h"

namespace road_test {
namespace {

using nlohmann::json;

enum class Kept { Marked, WithoutMark, Moved };
enum class Move { SetAside, BringBack };

struct CutRow {
  std::string name;
  Kept kept;
  Move move;
  friend void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }
};

constexpr char kSecondModel[] = "QRX QC1200 512GB";
// The firmware the second drive runs, which its update sent.
constexpr char kSecondRevision[] = "C1200R10";
// The identity this version gives the check when it keeps it.
constexpr char kWorkId[] = "01DB2C3D4E5F6A7B-2A-1";

// A registry change of the program's run, as the trace records it.
struct Change {
  std::string op;
  std::string key;
  std::string value;
};

bool IsProgramKey(const std::string& key) {
  const std::string tail = "SOFTWARE\\Flashwright";
  return key.size() >= tail.size() && key.compare(key.size() - tail.size(), tail.size(), tail) == 0;
}
bool IsSetAsideKey(const std::string& key) {
  return key.find("SOFTWARE\\Flashwright\\SetAside") != std::string::npos;
}

// The changes of the registry in `records`, in order: the Nth is what a
// registry_power_cut of nth N cuts after.
std::vector<Change> RegistryChanges(const std::vector<json>& records) {
  std::vector<Change> changes;
  for (const json& record : records) {
    if (record.value("type", "") != "registry" || record.value("result", -1) != 0) continue;
    const std::string op = record.value("op", "");
    if (op == "set" || op == "create" || op == "delete-value" || op == "delete-key" ||
        op == "delete-tree") {
      changes.push_back({op, record.value("key", ""), record.value("value", "")});
    }
  }
  return changes;
}

// What a cut after `change` exercises: the operation and the key it is made
// on (the program's, a set-aside one, or another).
std::string KindOf(const Change& change) {
  const char* key = IsSetAsideKey(change.key)  ? "set-aside key"
                    : IsProgramKey(change.key) ? "program key"
                                               : "other key";
  return change.op + " on the " + key;
}

constexpr std::size_t kSampleStride = 5;

// The changes (1-based, first and last) of the move the row cuts.
std::pair<std::size_t, std::size_t> MoveRange(const std::vector<Change>& changes, Move move) {
  std::size_t first = 0;
  std::size_t last = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& change = changes[i];
    if (move == Move::SetAside) {
      // From the work's identity given to a record without one, or the set-
      // aside key's first change, to the last value the program's key
      // empties after the set-aside key got its state.
      if (first == 0 && IsSetAsideKey(change.key)) {
        first = i + 1;
        if (i > 0 && changes[i - 1].value == "KeptWorkId" && IsProgramKey(changes[i - 1].key)) {
          --first;
        }
      }
      if (first != 0 && last == 0 && IsProgramKey(change.key) &&
          change.value == "OtpUpdatePaddingFlashId") {
        last = i + 1;
      }
    } else {
      // From the first value written back to the deletion of the set-aside key.
      if (first == 0 && IsProgramKey(change.key) && change.op == "set") first = i + 1;
      if (first != 0 && last == 0 && change.op == "delete-tree" && IsSetAsideKey(change.key)) {
        last = i + 1;
      }
    }
  }
  return {first, last};
}

// The values of the second drive's check, as a key keeps them: its state,
// the version it waits for, the drive's name, and as the row says its mark
// and the work's identity.
void KeepTheCheck(const RoadMachine& machine, const std::wstring& key, Kept kept) {
  ASSERT_TRUE(machine.SetRegistryDwordAt(key, L"DeviceState", kCheckAfterReboot));
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"FwVerFile", kSecondRevision));
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"SerialNum", std::string(kSecondSerial) + "     "));
  ASSERT_TRUE(machine.SetRegistryTextAt(key, L"ModeName", kSecondModel));
  const std::string mark = DriveMarkText(machine.Folder(), kSecond);
  ASSERT_TRUE(
      machine.SetRegistryTextAt(key, L"UpdatedDriveMark", kept == Kept::WithoutMark ? "" : mark));
  if (kept != Kept::WithoutMark) {
    ASSERT_TRUE(machine.SetRegistryTextAt(key, L"KeptWorkId", kWorkId));
  }
}

std::wstring Wide(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

// Every copy of the work that holds it pending (the program's key, each key
// it is set aside in) carries one identity: the one it was kept with where
// it had one, else (an earlier version's work) one given before the move
// made a second copy. A key this version set the work aside in is named by
// it. So the end of the work finds every copy.
void ExpectOneIdentity(const RoadMachine& machine, const CutRow& row) {
  const auto identity = [](const std::string& text) {
    return text == "<absent>" ? std::string() : text;
  };
  std::vector<std::string> ids;
  if (machine.RegistryDword(L"DeviceState") > 0) {
    ids.push_back(identity(machine.RegistryText(L"KeptWorkId")));
  }
  for (const std::wstring& name : machine.RegistrySubKeys(kSetAsideKey)) {
    const std::wstring key = std::wstring(kSetAsideKey) + L"\\" + name;
    if (machine.RegistryDwordAt(key, L"DeviceState") <= 0) continue;
    ids.push_back(identity(machine.RegistryTextAt(key, L"KeptWorkId")));
    if (row.move == Move::SetAside) {
      EXPECT_EQ(name, Wide(ids.back()));
    }
  }
  ASSERT_FALSE(ids.empty());
  for (const std::string& id : ids) {
    EXPECT_EQ(id, ids.front());
    if (ids.size() > 1) {
      EXPECT_NE(id, "");
    }
    if (row.kept != Kept::WithoutMark) {
      EXPECT_EQ(id, kWorkId);
    }
  }
}

class KeptWorkCut : public ::testing::TestWithParam<CutRow> {
 protected:
  // The PC of one cut: the first drive (nvme1, in its ROM code) listed, and
  // the second (nvme2, running its firmware) with its check. For a
  // set-aside, the check waits in the program's key while its drive is away,
  // and the person answers its power-off question No, takes the first drive
  // and confirms its flow. For a bring-back, the check is set aside (as the
  // program sets it aside: under a key of its own, with the drive that set
  // it aside), its drive listed again.
  struct Scene {
    FlowRoad road{{WithSecondDrive(WithQc1200Nvme({.dramLess = true}), true),
                   Qc1200NvmePackage(true, {"DL_MODE=1"}),
                   kOther,
                   {{"SUPPORT_NOT_WS", "1"}}}};
    json second;
  };

  void Prepare(Scene& scene) const {
    const CutRow& row = GetParam();
    const RoadMachine& machine = scene.road.Machine();
    ASSERT_TRUE(scene.road.Ready());
    ASSERT_TRUE(machine.Edit([&scene](json& m) { scene.second = TakeOffThePc(m, kSecond); }));
    if (row.move == Move::SetAside) {
      ASSERT_NO_FATAL_FAILURE(KeepTheCheck(machine, L"SOFTWARE\\Flashwright", row.kept));
      ASSERT_TRUE(machine.Edit([](json& m) {
        m["user_actions"] =
            json::array({{{"after_debug_output", kPowerQuestion},
                          {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}},
                         {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
      }));
      ASSERT_TRUE(machine.AnswerBoxes({{"", kPowerQuestion, "no"}}, "yes"));
    } else {
      // An earlier version named the key by the drive's mark; this one by the
      // work's identity.
      const std::wstring key = std::wstring(kSetAsideKey) +
                               (row.kept == Kept::WithoutMark ? L"\\0F1E2D3C" : L"\\01DB2C3D");
      ASSERT_NO_FATAL_FAILURE(KeepTheCheck(machine, key, row.kept));
      ASSERT_TRUE(
          machine.SetRegistryTextAt(key, L"SetAsideBy", DriveMarkText(machine.Folder(), kOther)));
      ASSERT_TRUE(machine.SetRegistryDword(L"DeviceState", 0));
      ASSERT_TRUE(machine.Edit([&scene, &row](json& m) { PutBack(m, scene.second, row.kept); }));
    }
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);
  }

  static void PutBack(json& machine, json second, Kept kept) {
    if (kept == Kept::Moved) second["bus"] = 9;
    machine["pci"].push_back(second);
  }

  // The move's run: whole (until the set-aside is logged, or the check's end
  // after the bring-back), or cut after the registry change `cut`.
  static ProgramEnd RunTheMove(const Scene& scene, Move move, std::optional<std::size_t> cut) {
    const RoadMachine& machine = scene.road.Machine();
    if (cut) {
      (void)machine.Edit([&cut](json& m) {
        m["faults"] = json::array({{{"kind", "registry_power_cut"}, {"nth", *cut}}});
      });
      return RunProgram(machine);
    }
    if (move == Move::SetAside) {
      return RunProgramUntil(machine, DebugGains(machine, " set aside (state 11)\n"));
    }
    return RunProgram(machine);
  }

  static constexpr char kPowerQuestion[] = "Device power must be cutted";
};

TEST_P(KeptWorkCut, EveryCutEndsTheWorkOnItsDriveAndLeavesNothing) {
  const CutRow& row = GetParam();
  // A whole run tells which changes the move makes.
  std::pair<std::size_t, std::size_t> range;
  std::vector<std::string> kinds;  // of the changes of the range, in order
  {
    Scene scene;
    ASSERT_NO_FATAL_FAILURE(Prepare(scene));
    scene.road.Mark();
    const ProgramEnd whole = RunTheMove(scene, row.move, std::nullopt);
    ASSERT_TRUE(whole.ended || whole.reached) << whole.output << scene.road.Debug();
    const std::vector<Change> changes = RegistryChanges(scene.road.Records());
    range = MoveRange(changes, row.move);
    ASSERT_NE(range.first, 0u) << scene.road.Debug();
    ASSERT_NE(range.second, 0u) << scene.road.Debug();
    for (std::size_t cut = range.first; cut <= range.second; ++cut) {
      kinds.push_back(KindOf(changes[cut - 1]));
    }
    if (row.move == Move::SetAside) ExpectOneIdentity(scene.road.Machine(), row);
  }
  const std::vector<std::size_t> points = test_support::SweptPoints(kinds, kSampleStride);
  test_support::RecordSweep(points, kinds.size());
  for (const std::size_t point : points) {
    const std::size_t cut = range.first + point;
    SCOPED_TRACE("cut after change " + std::to_string(cut) + " (" + kinds[point] + ")");
    Scene scene;
    ASSERT_NO_FATAL_FAILURE(Prepare(scene));
    const RoadMachine& machine = scene.road.Machine();
    scene.road.Mark();
    const ProgramEnd cutRun = RunTheMove(scene, row.move, cut);
    ASSERT_TRUE(cutRun.ended) << cutRun.output << scene.road.Debug();
    ASSERT_EQ(CountEvents(scene.road.Records(), "power-cut"), 1u) << scene.road.Debug();
    ExpectOneIdentity(machine, row);
    ASSERT_TRUE(machine.Edit([&scene, &row](json& m) {
      m.erase("user_actions");
      m.erase("message_boxes");
      m["faults"] = json::array();
      if (row.move == Move::SetAside) PutBack(m, scene.second, row.kept);
    }));
    ASSERT_EQ(Fwsim("power-cycle", machine).exitCode, 0);

    // The drive's start ends its work on it.
    scene.road.Mark();
    const ProgramEnd ends = RunProgram(machine);
    ASSERT_TRUE(ends.ended) << ends.output << scene.road.Debug();
    const std::vector<AskedBox> boxes = scene.road.Boxes();
    ASSERT_EQ(boxes.size(), 1u) << scene.road.Debug();
    EXPECT_EQ(boxes[0].text, "Fw Update Done\n");
    EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);

    // Nothing comes back after.
    for (int start = 0; start < 2; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      scene.road.Mark();
      const ProgramEnd later =
          RunProgramUntil(machine, DebugGains(machine, "Combo 1001: selection 0\n"));
      ASSERT_TRUE(later.reached) << later.output << scene.road.Debug();
      const std::string debug = scene.road.Debug();
      EXPECT_EQ(debug.find("Fw Update"), std::string::npos) << debug;
      EXPECT_EQ(debug.find(" back (state"), std::string::npos) << debug;
      EXPECT_EQ(machine.RegistryDword(L"DeviceState"), 0);
      EXPECT_TRUE(machine.LogonTaskCommands().empty());
      EXPECT_TRUE(machine.RegistrySubKeys(kSetAsideKey).empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moves, KeptWorkCut,
    ::testing::Values(CutRow{"SetAsideMarked", Kept::Marked, Move::SetAside},
                      CutRow{"SetAsideWithoutMark", Kept::WithoutMark, Move::SetAside},
                      CutRow{"SetAsideMoved", Kept::Moved, Move::SetAside},
                      CutRow{"BringBackMarked", Kept::Marked, Move::BringBack},
                      CutRow{"BringBackWithoutMark", Kept::WithoutMark, Move::BringBack},
                      CutRow{"BringBackMoved", Kept::Moved, Move::BringBack}),
    RowName());

}  // namespace
}  // namespace road_test
