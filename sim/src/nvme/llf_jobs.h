// LLF jobs: a command of the LLF family starts a job that runs on the machine
// clock and reports through the progress record at the start of the LLF
// response block (state, percent, 16-bit error code). Its effect on the NAND
// or the flash-ID block happens when it finishes.
#pragma once

#include <functional>
#include <optional>

#include "address_space.h"
#include "sim/nvme/controller.h"
#include "win/types.h"

namespace sim::nvme {

class LlfJobs {
 public:
  // How long a job of the given sub-command runs.
  [[nodiscard]] static DWORD DurationMs(BYTE subCommand);

  [[nodiscard]] bool Running() const { return job_.has_value(); }
  // Starts a job; its effect runs once when it finishes without a fault.
  void Start(BYTE subCommand, ULONGLONG nowMs, std::function<void()> effect);
  // Brings the progress record up to the clock.
  void Update(ULONGLONG nowMs, AddressSpace& space, DWORD responseBlock);
  void SetFault(LlfFault fault) { fault_ = fault; }
  void Clear() { job_.reset(); }

 private:
  struct Job {
    BYTE subCommand;
    ULONGLONG startMs;
    DWORD durationMs;
    std::function<void()> effect;
  };
  std::optional<Job> job_;
  LlfFault fault_;
};

}  // namespace sim::nvme
