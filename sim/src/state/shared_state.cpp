/*
 * Shares a device's state folder among processes through a mapped lock file holding one version
 * counter per part and a robust process-shared mutex. Enter, reached through an outermost Hold,
 * opens and maps the file on first use, takes the mutex and reloads each part whose on-disk
 * version differs from the one this process holds. Leave saves each changed part and counts its
 * version up in the map, and only then unlocks. A dead holder's mutex is made consistent and
 * forces every part to reload.
 */
#include "state/shared_state.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>

#include "platform/machine/services.h"

namespace sim {
namespace {

constexpr std::size_t kVersionBytes = 8;
constexpr std::size_t kLockAreaOffset = 4096;
constexpr std::uint32_t kLockMagic = 0x4B434F4C;  // "LOCK"

struct LockArea {
  std::uint32_t magic;
  char bootId[44];  // the host's boot the mutex was set up in, NUL-padded
  pthread_mutex_t mutex;
};

// The host's boot: a mutex set up in an earlier one may still read as held
// by a process that the host's end took away, which no one can take over.
const std::array<char, 44>& BootId() {
  static const std::array<char, 44> id = [] {
    std::array<char, 44> text{};
    std::ifstream("/proc/sys/kernel/random/boot_id").read(text.data(), text.size() - 1);
    return text;
  }();
  return id;
}

// 4 bytes of magic plus 44 of boot id put the mutex 48 bytes into the area, 4144 into the file,
// where every process expects it.
static_assert(offsetof(LockArea, mutex) == 48, "the mutex's place in the lock file");
constexpr std::size_t kLockFileBytes = kLockAreaOffset + sizeof(LockArea);

LockArea& Area(unsigned char* mapped) {
  return *reinterpret_cast<LockArea*>(mapped + kLockAreaOffset);
}

[[noreturn]] void Stop(const std::string& why) { platform::machine::CannotLoad(why); }

}  // namespace

SharedState::SharedState(std::filesystem::path folder) : folder_(std::move(folder)) {}

SharedState::~SharedState() {
  if (mapped_ != nullptr) ::munmap(mapped_, kLockFileBytes);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SharedState::Add(StatePart& part) {
  // Each part takes 8 bytes below 4096. So 512 parts end exactly at 4096, and a 513th would need
  // 4104, which stops the process.
  if ((parts_.size() + 1) * kVersionBytes > kLockAreaOffset) Stop("too many state parts");
  parts_.push_back(&part);
  versions_.push_back(0);
}

void SharedState::OpenLockFile() {
  const std::filesystem::path lock = folder_ / "lock";
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) Stop("cannot open " + lock.string());
  // The file grows to its size once, with zeros; the flock keeps two new
  // processes from setting the mutex up twice.
  while (::flock(lockFd_, LOCK_EX) != 0) {
    if (errno != EINTR) Stop("cannot lock " + lock.string());
  }
  struct stat facts {};
  // A new file is grown with zeros, so its magic cannot match and the mutex below gets set up; a
  // file already long enough is left as it is.
  if (::fstat(lockFd_, &facts) != 0 ||
      (static_cast<std::size_t>(facts.st_size) < kLockFileBytes &&
       ::ftruncate(lockFd_, static_cast<off_t>(kLockFileBytes)) != 0)) {
    Stop("cannot write " + lock.string());
  }
  void* mapped = ::mmap(nullptr, kLockFileBytes, PROT_READ | PROT_WRITE, MAP_SHARED, lockFd_, 0);
  if (mapped == MAP_FAILED) Stop("cannot map " + lock.string());
  mapped_ = static_cast<unsigned char*>(mapped);
  LockArea& area = Area(mapped_);
  // The mutex is set up again when the magic is missing or the boot id differs, under the flock so
  // only one process does it.
  if (area.magic != kLockMagic ||
      std::memcmp(area.bootId, BootId().data(), sizeof area.bootId) != 0) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    const int set = pthread_mutex_init(&area.mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (set != 0) Stop("cannot set up the lock in " + lock.string());
    std::memcpy(area.bootId, BootId().data(), sizeof area.bootId);
    area.magic = kLockMagic;
  }
  ::flock(lockFd_, LOCK_UN);
}

void SharedState::Lock() {
  LockArea& area = Area(mapped_);
  const int taken = pthread_mutex_lock(&area.mutex);
  if (taken == EOWNERDEAD) {
    // Its holder died in a request: what the files hold is the truth now.
    pthread_mutex_consistent(&area.mutex);
    loaded_ = false;
  } else if (taken != 0) {
    Stop("cannot lock " + (folder_ / "lock").string());
  }
}

std::uint64_t SharedState::VersionOnDisk(std::size_t part) const {
  std::uint64_t version = 0;
  for (std::size_t b = 0; b < kVersionBytes; ++b)
    version |= static_cast<std::uint64_t>(mapped_[part * kVersionBytes + b]) << (8 * b);
  return version;
}

void SharedState::WriteVersion(std::size_t part) const {
  for (std::size_t b = 0; b < kVersionBytes; ++b)
    mapped_[part * kVersionBytes + b] = static_cast<unsigned char>(versions_[part] >> (8 * b));
}

void SharedState::Enter() {
  // Nested holds only count depth. An empty folder still counts, so Leave's decrement balances.
  if (depth_++ > 0 || folder_.empty()) return;
  if (lockFd_ < 0) OpenLockFile();
  Lock();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const std::uint64_t onDisk = VersionOnDisk(i);
    // Unchanged parts are skipped only after a full load; on first entry or after a dead holder,
    // every part is read.
    if (loaded_ && onDisk == versions_[i]) continue;
    std::string error;
    if (!parts_[i]->Load(folder_, &error)) Stop(error);
    versions_[i] = onDisk;
  }
  loaded_ = true;
}

void SharedState::Leave() {
  if (--depth_ > 0 || folder_.empty()) return;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (!parts_[i]->Changed()) continue;
    std::string error;
    if (!parts_[i]->Save(folder_, &error)) Stop(error);
    // The version is counted up and written into the shared map before the unlock, so the next
    // holder sees it differ and reloads this part.
    ++versions_[i];
    WriteVersion(i);
  }
  pthread_mutex_unlock(&Area(mapped_).mutex);
}

SharedState::Hold::Hold(SharedState& state) : state_(state) { state_.Enter(); }

SharedState::Hold::~Hold() { state_.Leave(); }

}  // namespace sim
