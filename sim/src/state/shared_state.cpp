#include "state/shared_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/machine/services.h"

namespace sim {
namespace {

constexpr std::size_t kVersionBytes = 8;

[[noreturn]] void Stop(const std::string& why) { platform::machine::CannotLoad(why); }

}  // namespace

SharedState::SharedState(std::filesystem::path folder) : folder_(std::move(folder)) {}

SharedState::~SharedState() {
  if (mappedVersions_ != nullptr) ::munmap(mappedVersions_, mappedBytes_);
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SharedState::Add(StatePart& part) {
  parts_.push_back(&part);
  versions_.push_back(0);
}

void SharedState::OpenLockFile() {
  const std::filesystem::path lock = folder_ / "lock";
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  lockFd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lockFd_ < 0) Stop("cannot open " + lock.string());
}

void SharedState::MapVersions() {
  const std::filesystem::path lock = folder_ / "lock";
  if (mappedVersions_ != nullptr) ::munmap(mappedVersions_, mappedBytes_);
  mappedVersions_ = nullptr;
  mappedBytes_ = parts_.size() * kVersionBytes;
  if (mappedBytes_ == 0) return;
  // A new lock file grows to the versions' size once, with zeros (every
  // process of the drive has the same parts, so the same size).
  struct stat facts {};
  if (::fstat(lockFd_, &facts) != 0 ||
      (static_cast<std::size_t>(facts.st_size) < mappedBytes_ &&
       ::ftruncate(lockFd_, static_cast<off_t>(mappedBytes_)) != 0)) {
    Stop("cannot write " + lock.string());
  }
  void* mapped = ::mmap(nullptr, mappedBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, lockFd_, 0);
  if (mapped == MAP_FAILED) Stop("cannot map " + lock.string());
  mappedVersions_ = static_cast<unsigned char*>(mapped);
}

std::uint64_t SharedState::VersionOnDisk(std::size_t part) const {
  std::uint64_t version = 0;
  for (std::size_t b = 0; b < kVersionBytes; ++b)
    version |= static_cast<std::uint64_t>(mappedVersions_[part * kVersionBytes + b]) << (8 * b);
  return version;
}

void SharedState::WriteVersion(std::size_t part) const {
  for (std::size_t b = 0; b < kVersionBytes; ++b)
    mappedVersions_[part * kVersionBytes + b] =
        static_cast<unsigned char>(versions_[part] >> (8 * b));
}

void SharedState::Enter() {
  if (depth_++ > 0 || folder_.empty()) return;
  if (lockFd_ < 0) OpenLockFile();
  if (mappedBytes_ != parts_.size() * kVersionBytes) MapVersions();
  while (::flock(lockFd_, LOCK_EX) != 0) {
    if (errno != EINTR) Stop("cannot lock " + (folder_ / "lock").string());
  }
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    const std::uint64_t onDisk = VersionOnDisk(i);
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
    ++versions_[i];
    WriteVersion(i);
  }
  ::flock(lockFd_, LOCK_UN);
}

SharedState::Hold::Hold(SharedState& state) : state_(state) { state_.Enter(); }

SharedState::Hold::~Hold() { state_.Leave(); }

}  // namespace sim
