// The steps of the update road on a machine of the test's own, and what
// each step left: the trace records and debugger output since the step
// began (a mark), beside the registry and the tasks as they stand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "road_machine.h"
#include "road_package.h"
#include "road_program.h"
#include "road_trace.h"
#include "trace_tail.h"

namespace road_test {

// The program's own file on the machine, as the task registered at logon
// names it.
inline constexpr char kProgramPath[] = "C:\\Program Files\\Flashwright\\Flashwright.exe";
inline constexpr char kTaskName[] = "flashwright_autorun";
// The package's firmware.
inline constexpr char kPackageVersion[] = "C1200R20";
inline constexpr unsigned kCheckAfterReboot = 11;

struct RoadSetup {
  std::string machineTemplate = "default";
  test_support::MachineEdit edit = {};
  std::vector<Setting> settings;
  PackageFirmware firmware{kPackageVersion};
  // Installs another package in the program's folder instead of the
  // update's; false when a file could not be written.
  std::function<bool(const std::filesystem::path& programFolder)> package = {};
};

class Road {
 public:
  explicit Road(const RoadSetup& setup);

  [[nodiscard]] const RoadMachine& Machine() const { return machine_; }
  // Whether the machine and its package are in place.
  [[nodiscard]] bool Ready() const { return machine_.Ready() && packageReady_; }
  // The length of the update image of the installed package.
  [[nodiscard]] std::uint64_t ImageBytes() const { return imageBytes_; }

  // Starts a new step: what follows counts from here.
  void Mark();
  // The step's records (without their bytes: TraceTail), valid until the
  // next call or mark.
  [[nodiscard]] const std::vector<nlohmann::json>& Records() const;
  [[nodiscard]] std::string Debug() const;
  [[nodiscard]] std::vector<AskedBox> Boxes() const { return AskedBoxes(Debug()); }
  [[nodiscard]] std::vector<std::string> Commands(const std::string& tool = "") const {
    return StartedCommands(Records(), tool);
  }
  // The NVMe commands of the step to a controller (the templates' QC1200 is nvme1).
  [[nodiscard]] std::vector<nlohmann::json> Nvme(const std::string& device = "nvme1") const {
    return NvmeCommands(Records(), device);
  }

  // The firmware revision the drive reports now: Identify Controller on the
  // node, the request nvme-cli's id-ctrl sends through fwsim exec.
  [[nodiscard]] std::string DriveRevision(const std::string& node = "/dev/nvme1") const;

 private:
  RoadMachine machine_;
  std::uint64_t imageBytes_ = 0;
  bool packageReady_ = false;
  mutable TraceTail trace_;
  std::size_t debugAt_ = 0;
};

// A second QC1200 like the templates' first (nvme1), on the next bus with
// disk 2: "nvme2", listed after it.
void AddSecondQc1200(nlohmann::json& machine);
inline constexpr char kSecondQc1200Serial[] = "QC12A0000000002";

// The logon whose check ends unconfirmed, marked from its start: one box
// "Fw Update Fail", the state and the count cleared and the task removed
// before it, no power-off.
void ExpectLogonEndsTheCheckWithFail(Road& road);

// The machine's power cycle, then the logon: the task starts the program,
// which finds the new version, clears the state and the values kept for
// the check, and removes its task; marked from the logon's start.
void PowerCycleAndConfirmAtLogon(Road& road);

// Nothing is left for the next logon once the person is told the work
// ended: in a run's debugger output `debug`, the registry's state and the
// values kept for the work were cleared before `told` first shows, and no
// logon task is removed after it (so the task, where one was, went before).
void ExpectSettledBefore(const std::string& debug, const std::string& told);

// The task goes before the state wherever the work ends: among the trace
// records of a step that ends the work, the command that deletes the logon
// task starts before any write of "DeviceState". A stop between the two then leaves pending
// work that the next start finishes, never a task that starts the program
// with nothing pending.
void ExpectTaskGoneBeforeTheState(const std::vector<nlohmann::json>& records);

// setting.ini of the unattended road: the program starts the update by
// itself and answers its power-off question; it closes a second after the
// confirmed update. `more` keys follow.
[[nodiscard]] std::vector<Setting> Lazy(std::vector<Setting> more = {});

// The schtasks command lines the program runs through cmd for its task.
[[nodiscard]] std::string TaskCreateCommand(const std::string& program = kProgramPath);
[[nodiscard]] std::string TaskQueryCommand();
[[nodiscard]] std::string TaskDeleteCommand();
// What that command prints when it removed the task, as the program logs it.
[[nodiscard]] std::string TaskDeletedOutput();

// Names a table's rows by their `name`.
struct RowName {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
    return row.param.name;
  }
};

// Whether `lines` holds `line`.
[[nodiscard]] bool Holds(const std::vector<std::string>& lines, const std::string& line);

}  // namespace road_test
