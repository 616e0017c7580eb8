/*
 * Times LLF jobs on a millisecond clock and writes their progress into a four-byte record at the
 * response block. Start keeps a single Job with its start time and duration, and a later Start
 * replaces it. Each Update call recomputes elapsed time and percent, rewrites the record, and
 * returns the job once it completes without a fault so the caller can apply its effect. An
 * injected fault either holds the job below 100 percent for good or ends it half way with an error
 * code and failure words.
 */
#include "llf_jobs.h"

#include <algorithm>
#include <array>
#include <vector>

namespace sim::nvme {

namespace {

// These are the values of the record's first byte, the state byte.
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

// The count is capped at 255 so that it fits the one count byte written at failCount.
constexpr std::size_t kMaxFailWords = 255;  // the count register's low byte

// The record holds the state, then the percent, then the error code in little-endian order. The
// result of the write is ignored.
void WriteRecord(AddressSpace& space, DWORD responseBlock, BYTE state, BYTE percent, WORD error) {
  const std::array<BYTE, 4> record{state, percent, static_cast<BYTE>(error),
                                   static_cast<BYTE>(error >> 8)};
  (void)space.Write(responseBlock, record);
}

void WriteFailWords(AddressSpace& space, const LlfAddresses& addresses,
                    const std::vector<DWORD>& words) {
  // Words past the cap are dropped. For example, 300 words give 255 words written and a count of
  // 255.
  const std::size_t count = std::min(words.size(), kMaxFailWords);
  for (std::size_t i = 0; i < count; ++i) {
    const DWORD word = words[i];
    // Each word is stored little-endian at failInfo + 4*i.
    const std::array<BYTE, 4> bytes{static_cast<BYTE>(word), static_cast<BYTE>(word >> 8),
                                    static_cast<BYTE>(word >> 16), static_cast<BYTE>(word >> 24)};
    (void)space.Write(addresses.failInfo + static_cast<DWORD>(4 * i), bytes);
  }
  const std::array<BYTE, 4> countWord{static_cast<BYTE>(count), 0, 0, 0};
  (void)space.Write(addresses.failCount, countWord);
}

}  // namespace

DWORD LlfJobs::DurationMs(BYTE subCommand) {
  for (const JobTime& time : kJobTimes) {
    if (time.subCommand == subCommand) return time.durationMs;
  }
  // A sub-command that is not in the table runs for 500 ms.
  return 500;
}

void LlfJobs::Start(BYTE subCommand, WORD parameter, ULONGLONG nowMs) {
  // A duration set through SetDuration wins over the per-sub-command table.
  job_ = Job{subCommand, nowMs, durationMs_.value_or(DurationMs(subCommand)), parameter};
}

std::optional<LlfJobs::Job> LlfJobs::Update(ULONGLONG nowMs, AddressSpace& space,
                                            const LlfAddresses& addresses) {
  if (!job_) return std::nullopt;
  const DWORD responseBlock = addresses.responseBlock;
  // If the clock reads earlier than the start, elapsed is clamped to 0 instead of wrapping around.
  const ULONGLONG elapsed = nowMs - std::min(nowMs, job_->startMs);
  // The minimum of 1 avoids a division by zero. A 0 ms job finishes on its first Update.
  const ULONGLONG duration = std::max<DWORD>(job_->durationMs, 1);
  // For example, 2500 ms elapsed of 5000 gives 50. Any time past the duration gives 100.
  const BYTE percent = static_cast<BYTE>(std::min<ULONGLONG>(elapsed * 100 / duration, 100));
  switch (fault_.kind) {
    case LlfFault::Kind::NeverFinish:
      // The job stays held and reports at most 99 percent, so it is never returned.
      WriteRecord(space, responseBlock, kStateRunning, std::min<BYTE>(percent, 99), 0);
      return std::nullopt;
    case LlfFault::Kind::FailWithCode:
      // A 10000 ms job fails at 5000 ms. If Update runs late, the percent is still capped at 50.
      if (elapsed * 2 >= duration) {  // fails half way, and its progress stops there
        WriteRecord(space, responseBlock, kStateFinished, std::min<BYTE>(percent, kFailedAtPercent),
                    fault_.errorCode);
        WriteFailWords(space, addresses, fault_.failWords);
        // The failed job is dropped and not returned, so the caller applies no effect for it.
        job_.reset();
        return std::nullopt;
      }
      break;
    case LlfFault::Kind::None: break;
  }
  if (elapsed >= duration) {
    // The job is copied before the reset so it can still be returned.
    const Job finished = *job_;
    WriteRecord(space, responseBlock, kStateFinished, 100, 0);
    job_.reset();
    return finished;
  }
  WriteRecord(space, responseBlock, kStateRunning, percent, 0);
  return std::nullopt;
}

}  // namespace sim::nvme
