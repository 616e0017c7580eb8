// The simulated PC of this process: a machine folder (machine.json with the
// hardware and OS facts, plus the state that persists between processes).
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device_tree.h"
#include "win/types.h"

namespace sim {

class Trace;
class Faults;
struct OsFacts;

class Machine {
 public:
  // The machine that FLASHWRIGHT_MACHINE names, or the default machine in the
  // user's data folder (created from the "default" template on first use).
  // Loaded once per process; the platform's machine loader calls this.
  static Machine& Current();

  // Opens (and, with a template name, first creates) the machine in folder.
  // Used by fwsim and tests; Current() uses it too.
  [[nodiscard]] static std::unique_ptr<Machine> Open(const std::filesystem::path& folder);

  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  [[nodiscard]] const std::filesystem::path& Folder() const;
  [[nodiscard]] DeviceTree& Devices();
  [[nodiscard]] const OsFacts& Os() const;
  [[nodiscard]] Trace& GetTrace();
  [[nodiscard]] Faults& GetFaults();

  // Folder for a device's persistent state (created on demand):
  // <machine>/state/<deviceKey>/
  [[nodiscard]] std::filesystem::path StateFolder(const std::string& deviceKey) const;

  // Guards the device tree and the devices' in-memory state: device requests
  // from several threads are served one at a time, as one bus would.
  [[nodiscard]] std::recursive_mutex& Lock();

 private:
  struct Impl;
  explicit Machine(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
