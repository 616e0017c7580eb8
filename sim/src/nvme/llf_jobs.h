// LLF jobs: a command of the LLF family starts a job that runs on the machine
// clock and reports through the progress record at the start of the LLF
// response block (state, percent, 16-bit error code). Its effect on the NAND,
// the flash-ID block or the NOR happens when it finishes (the caller runs
// it, by the job's sub-command and parameter word). A job that fails leaves
// its failure words (count in the low byte at the family's failure count,
// the words at its failure information). A job is plain data, kept with the
// controller's powered state, so it runs on across host processes.
#pragma once

#include <optional>
#include <utility>

#include "address_space.h"
#include "sim/nvme/controller.h"
#include "win/types.h"

namespace sim::nvme {

class LlfJobs {
 public:
  // How long a job of the given sub-command runs.
  [[nodiscard]] static DWORD DurationMs(BYTE subCommand);

  struct Job {
    BYTE subCommand;
    ULONGLONG startMs;
    DWORD durationMs;
    WORD parameter = 0;  // the command's parameter word (CDW13 bits 15:0)
  };

  [[nodiscard]] bool Running() const { return job_.has_value(); }
  void Start(BYTE subCommand, WORD parameter, ULONGLONG nowMs);
  // Brings the progress record up to the clock. Returns a job that finished
  // without a fault now, whose effect is due.
  [[nodiscard]] std::optional<Job> Update(ULONGLONG nowMs, AddressSpace& space,
                                          const LlfAddresses& addresses);
  void SetFault(LlfFault fault) { fault_ = std::move(fault); }
  // Every job from now on runs `durationMs`; empty: as long as its kind takes.
  void SetDuration(std::optional<DWORD> durationMs) { durationMs_ = durationMs; }
  void Clear() { job_.reset(); }

  [[nodiscard]] const std::optional<Job>& Current() const { return job_; }
  void Restore(std::optional<Job> job) { job_ = job; }

 private:
  std::optional<Job> job_;
  LlfFault fault_;
  std::optional<DWORD> durationMs_;
};

}  // namespace sim::nvme
