#include "llf_jobs.h"

#include <algorithm>
#include <array>

namespace sim::nvme {

namespace {

constexpr BYTE kStateFinished = 0;
constexpr BYTE kStateRunning = 1;
constexpr BYTE kFailedAtPercent = 50;  // a failing job stops half way

struct JobTime {
  BYTE subCommand;
  DWORD durationMs;
};

// Times per LLF step (sub-command of 0xFC, 0x43 also of 0xC2).
constexpr std::array<JobTime, 9> kJobTimes{{
    {0x40, 5000},   // firmware update
    {0x41, 2000},   // ODBT
    {0x42, 10000},  // erase NAND
    {0x43, 100},    // write block
    {0x44, 1000},   // execute
    {0x45, 2000},   // calibrate
    {0x46, 20000},  // all
    {0x47, 3000},   // init
    {0x50, 200},    // read flash ID
}};

void WriteRecord(AddressSpace& space, DWORD responseBlock, BYTE state, BYTE percent, WORD error) {
  const std::array<BYTE, 4> record{state, percent, static_cast<BYTE>(error),
                                   static_cast<BYTE>(error >> 8)};
  (void)space.Write(responseBlock, record);
}

}  // namespace

DWORD LlfJobs::DurationMs(BYTE subCommand) {
  for (const JobTime& time : kJobTimes) {
    if (time.subCommand == subCommand) return time.durationMs;
  }
  return 500;
}

void LlfJobs::Start(BYTE subCommand, WORD parameter, ULONGLONG nowMs) {
  job_ = Job{subCommand, nowMs, DurationMs(subCommand), parameter};
}

std::optional<LlfJobs::Job> LlfJobs::Update(ULONGLONG nowMs, AddressSpace& space,
                                            DWORD responseBlock) {
  if (!job_) return std::nullopt;
  const ULONGLONG elapsed = nowMs - std::min(nowMs, job_->startMs);
  const ULONGLONG duration = std::max<DWORD>(job_->durationMs, 1);
  const BYTE percent = static_cast<BYTE>(std::min<ULONGLONG>(elapsed * 100 / duration, 100));
  switch (fault_.kind) {
    case LlfFault::Kind::NeverFinish:
      WriteRecord(space, responseBlock, kStateRunning, std::min<BYTE>(percent, 99), 0);
      return std::nullopt;
    case LlfFault::Kind::FailWithCode:
      if (elapsed * 2 >= duration) {  // fails half way, and its progress stops there
        WriteRecord(space, responseBlock, kStateFinished, std::min<BYTE>(percent, kFailedAtPercent),
                    fault_.errorCode);
        job_.reset();
        return std::nullopt;
      }
      break;
    case LlfFault::Kind::None: break;
  }
  if (elapsed >= duration) {
    const Job finished = *job_;
    WriteRecord(space, responseBlock, kStateFinished, 100, 0);
    job_.reset();
    return finished;
  }
  WriteRecord(space, responseBlock, kStateRunning, percent, 0);
  return std::nullopt;
}

}  // namespace sim::nvme
