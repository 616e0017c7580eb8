// The simulated PC of this process: a machine folder (machine.json with the
// hardware and OS facts, plus the state that persists between processes).
#pragma once

#include "sim/api.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/machine/clock_base.h"
#include "platform/machine/os_facts.h"
#include "sim/device_tree.h"
#include "sim/topology.h"
#include "win/types.h"

namespace sim {

class Trace;
class Faults;
class DriveModel;

class SIM_API Machine {
 public:
  // The machine that FLASHWRIGHT_MACHINE names, or the default machine in the
  // user's data folder (created from the "default" template on first use).
  // Loaded once per process, by the platform's machine loader; a process
  // whose machine cannot be loaded stops there with the reason.
  static Machine& Current();
  // The same without stopping: nullptr (and the reason in *error) when the
  // machine cannot be loaded. The loader calls this. A process that loads
  // its machine is a program on the PC, and a PC that is off runs none: its
  // load is refused while the machine's session has powered it off, unless
  // the process is one of the machine's own tools.
  [[nodiscard]] static Machine* TryCurrent(std::string* error);
  // This process is one of the machine's own tools (fwsim): it looks at a PC
  // that is off and powers it on. Called before the machine is loaded.
  static void ActAsMachineTool();

  // Opens (and, with a template name, first creates) the machine in folder.
  // Used by fwsim and tests; Current() uses it too.
  // Open returns nullptr (and the reason in *error when given) when the
  // folder holds no machine.json that can be read, or a value in it is
  // wrong: the reason names the file and the field.
  [[nodiscard]] static std::unique_ptr<Machine> Open(const std::filesystem::path& folder,
                                                     std::string* error = nullptr);
  // Writes machine.json from a built-in template (sim/templates.h) and opens
  // it. Refuses a folder that already holds a machine unless overwrite is set.
  [[nodiscard]] static std::unique_ptr<Machine> Create(const std::filesystem::path& folder,
                                                       const std::string& templateName,
                                                       bool overwrite = false,
                                                       std::string* error = nullptr);
  // Reads machine.json in folder, lets `edit` change it and writes it back,
  // under a lock shared with every other process (fwsim inject).
  static bool EditDescription(const std::filesystem::path& folder,
                              const std::function<void(nlohmann::json&)>& edit,
                              std::string* error = nullptr);
  // The folder Current() uses: FLASHWRIGHT_MACHINE, else the default machine's.
  [[nodiscard]] static std::filesystem::path CurrentFolder();
  [[nodiscard]] static std::filesystem::path DefaultFolder();

  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  [[nodiscard]] const std::filesystem::path& Folder() const;
  [[nodiscard]] DeviceTree& Devices();
  [[nodiscard]] const platform::machine::OsFacts& Os() const;
  [[nodiscard]] Trace& GetTrace();
  [[nodiscard]] Faults& GetFaults();

  // Folder for a device's persistent state (created on demand):
  // <machine>/state/<deviceKey>/
  [[nodiscard]] std::filesystem::path StateFolder(const std::string& deviceKey) const;

  // Guards the device tree and the devices' in-memory state: device requests
  // from several threads are served one at a time, as one bus would.
  [[nodiscard]] std::recursive_mutex& Lock();

  // machine.json as read (faults and all).
  [[nodiscard]] const nlohmann::json& Description() const;
  [[nodiscard]] Topology& GetTopology();
  [[nodiscard]] const Topology& GetTopology() const;
  // The drive model of a controller or USB device key (built on its first
  // use), or nullptr when the device has none.
  [[nodiscard]] DriveModel* Model(const std::string& deviceKey);
  // The keys of every drive model the machine has, built or not.
  [[nodiscard]] std::vector<std::string> ModelKeys() const;

  // Power off and on: every drive model's PowerCycle(), then the state is
  // saved and the machine's boot time moves to now (for this process's
  // clock too when this is its machine).
  void PowerCycle();
  // Powers the PC on (a power cycle) when it is off now, as a logon does:
  // the look at its power and the power-on are one step under the PC's
  // power switch, so that of logons started together one powers the PC on
  // and the others find it on. True when this call powered it on.
  bool PowerOnIfOff();
  // The session powers the PC off (ExitWindowsEx): recorded until the next
  // power cycle, which powers it on. False when the record cannot be
  // written (*error says why).
  bool PowerOff(std::string* error);
  [[nodiscard]] bool PoweredOff() const;
  // Writes every drive model's persistent state.
  void Save();
  // Wall-clock time (FILETIME) of the last power-on, and the number of power
  // cycles so far (state/power.json).
  [[nodiscard]] ULONGLONG BootUtc() const;
  [[nodiscard]] DWORD PowerCycleCount() const;
  // The base of the machine's clock (state/power.json), as loaded or kept.
  [[nodiscard]] platform::machine::ClockBase Clock() const;
  // Keeps a clock base a process moved (platform/machine/services.h).
  void KeepClock(const platform::machine::ClockBase& base);
  // The base of the clock of the machine in `folder` as its power record
  // keeps it now, without opening the machine: for a process that watches
  // the machine's time while others run on it (host 0: the clock has not
  // started). nullopt (and the reason in *error) when the record cannot be
  // read.
  [[nodiscard]] static std::optional<platform::machine::ClockBase> ReadClock(
      const std::filesystem::path& folder, std::string* error = nullptr);

  // A drive lost its power: the device and what is under it are gone, for
  // every process, until the next power cycle.
  void LoseDevice(const std::string& deviceKey);
  // Whether the device is gone for that reason.
  [[nodiscard]] bool Unpowered(std::string_view deviceKey) const;

 private:
  struct Impl;
  explicit Machine(std::unique_ptr<Impl> impl);
  // The power cycle, with the PC's power switch held.
  void CyclePower();
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
