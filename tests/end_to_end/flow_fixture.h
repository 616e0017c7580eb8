// The LLF and MP flows through the real program: a road (road_fixture.h)
// on a flow machine (flow_machine.h) whose program folder holds an LLF
// package (flow_package.h). The unattended user starts the program once; it
// selects the drive, confirms the flow and runs it up to the first power
// cycle it needs, keeps the state in the registry, registers its task and
// powers the machine off. Each power cycle and logon after that resumes the
// flow from the state kept, until the flow ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "flow_machine.h"
#include "flow_package.h"
#include "road_fixture.h"

namespace road_test {

// The status line of a flow that passed, which tells the person to power off.
inline constexpr char kFlowPassLabel[] =
    "Label 1004: \"New firmware is ready for device. Please power off and restart to take "
    "effect.\"";

// The settings of the unattended flow: the update starts by itself, and a
// drive that reports no firmware of its own is taken for the package's.
[[nodiscard]] std::vector<Setting> FlowSettings();

struct FlowSetup {
  test_support::MachineEdit drive;
  LlfPackage package;
  std::string key = kFlowNvme;  // the drive's device in the trace
  std::vector<Setting> settings = FlowSettings();
};

class FlowRoad : public Road {
 public:
  explicit FlowRoad(const FlowSetup& setup);

  // The user's run of the program: until it ends (it powers the machine
  // off at the flow's first stop, or at its end when asked to), or until it
  // waits for the user (WaitsForTheUser), where it is stopped: then the run
  // is reached, not ended.
  ProgramEnd Start();
  // The machine's power cycle, then the logon whose task starts the program
  // again; it ends as Start's run does (a program stopped while it waited
  // for the user gives exit code -1).
  ToolEnd PowerCycleAndLogon();

  // The flow's step texts of the stage ("-- Step NN -- <title>  -> <result>"),
  // as the program logged them, in order.
  [[nodiscard]] std::vector<std::string> StepTexts() const;
  // The vendor requests of the stage to the flow's drive, in order (see
  // VendorRequests).
  [[nodiscard]] std::vector<std::string> Requests() const;

  [[nodiscard]] std::vector<BYTE> Memory(DWORD address, DWORD bytes) const {
    return DriveMemory(Machine().Folder(), kFlowNvme, address, bytes);
  }

  bool SetMemory(DWORD address, const std::vector<BYTE>& bytes) const {
    return SetDriveMemory(Machine().Folder(), kFlowNvme, address, bytes);
  }

  [[nodiscard]] const LlfImages& Images() const { return images_; }

 private:
  LlfImages images_;
  std::string key_;
};

// The vendor requests among the trace records of `device` (NVMe admin
// commands, or the ATA commands a SATA drive takes them as): "opcode/sub"
// in hex, with the address for register and block requests; a run of
// verified 512-byte pieces (each written, then read back) is one entry
// "pieces <first> xN", and LLF response polls in a row are one entry.
[[nodiscard]] std::vector<std::string> VendorRequests(const std::vector<nlohmann::json>& records,
                                                      const std::string& device);

// What the program shows when a flow request ended without a flow that
// powers the machine off, after which it only waits for the user: a failed
// selection or preparation (UI text 2 in the status line, or the text of
// what failed), a serial-number range with no number left, the question
// before the flow answered No, the OK box of a failed driver switch or of a
// target disk it must not format, the flow's failure, or pending work that
// waits for a drive not listed. Holds once the
// machine's debugger output gains one of them after this call; named for
// the failure of a wait for it (Named).
[[nodiscard]] std::function<bool()> WaitsForTheUser(const RoadMachine& machine);

// Leaves pending work in `state` for drive `key`, as the request that
// stopped for the power cycle would have: the state and the drive's mark.
bool LeavePendingWork(const RoadMachine& machine, DWORD state, const std::string& key = kFlowNvme);

// Where the program sets a drive's pending work aside while another drive's
// work takes its place: a key per drive under this one.
inline constexpr wchar_t kSetAsideKey[] = L"SOFTWARE\\Flashwright\\SetAside";
// The work set aside for the drive of `mark` (DriveMarkText), found by the
// mark it keeps: its key (empty and state -1 when none is).
struct SetAside {
  std::wstring key;
  long long state = -1;
  [[nodiscard]] std::string Text(const RoadMachine& machine, const std::wstring& name) const {
    return machine.RegistryTextAt(key, name);
  }
};
[[nodiscard]] SetAside SetAsideFor(const RoadMachine& machine, const std::string& mark);

}  // namespace road_test
