// The machine's power record, state/power.json: how many power cycles it
// has been through, the base of its clock (platform/machine/clock_base.h:
// anchor, scale, wall clock, last power-on) and the devices that lost their
// power since. Every process of the machine
// reads it at load and changes it under its lock, so a power cycle or a new
// clock base reaches the processes after.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "common/file_lock.h"
#include "platform/machine/clock_base.h"
#include "win/types.h"

namespace sim {

struct PowerRecord {
  DWORD cycles = 0;
  platform::machine::ClockBase clock;  // clock.host 0: the clock has not started yet
  // Devices that lost their power (a power-loss fault): gone, with what is
  // under them, until the next power cycle.
  std::set<std::string> unpowered;
  // The session asked for a power-off (ExitWindowsEx): the PC is off until
  // its next power-on, which is a power cycle.
  bool off = false;
};

// The PC's power switch, held by one process at a time while it looks at
// the PC's power and changes it (a power cycle, the power-on of a PC found
// off, a power-off): each change then follows the state the one before left,
// whole. The record's own lock, which a process takes for each read and
// write, cannot be held across a power cycle, which reads and writes the
// drives' state meanwhile.
class PowerSwitch {
 public:
  explicit PowerSwitch(const std::filesystem::path& machineFolder);

 private:
  FileLock lock_;
};

class PowerFile {
 public:
  explicit PowerFile(const std::filesystem::path& machineFolder);

  // The record; a fresh one when there is no file yet. nullopt (and the
  // file and its fault in *error) when the file cannot be read.
  [[nodiscard]] std::optional<PowerRecord> Read(std::string* error) const;
  // Reads the record, lets `change` change it and writes it back, under the
  // lock. False when the file cannot be read or written.
  bool Update(const std::function<void(PowerRecord&)>& change, std::string* error = nullptr);

 private:
  std::filesystem::path file_;
};

}  // namespace sim
