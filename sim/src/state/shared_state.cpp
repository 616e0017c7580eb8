#include "state/shared_state.h"

#include <fcntl.h>
#include <sys/file.h>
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
  if (lockFd_ >= 0) ::close(lockFd_);
}

void SharedState::Add(StatePart& part) {
  parts_.push_back(&part);
  versions_.push_back(0);
}

std::vector<std::uint64_t> SharedState::ReadVersions() const {
  std::vector<unsigned char> bytes(parts_.size() * kVersionBytes, 0);
  const ssize_t got = ::pread(lockFd_, bytes.data(), bytes.size(), 0);
  std::vector<std::uint64_t> versions(parts_.size(), 0);
  for (std::size_t i = 0; got > 0 && i < parts_.size(); ++i) {
    if ((i + 1) * kVersionBytes > static_cast<std::size_t>(got)) break;
    for (std::size_t b = 0; b < kVersionBytes; ++b)
      versions[i] |= static_cast<std::uint64_t>(bytes[i * kVersionBytes + b]) << (8 * b);
  }
  return versions;
}

void SharedState::WriteVersions() const {
  std::vector<unsigned char> bytes(parts_.size() * kVersionBytes, 0);
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    for (std::size_t b = 0; b < kVersionBytes; ++b)
      bytes[i * kVersionBytes + b] = static_cast<unsigned char>(versions_[i] >> (8 * b));
  }
  if (::pwrite(lockFd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
    Stop("cannot write " + (folder_ / "lock").string());
}

void SharedState::Enter() {
  if (depth_++ > 0 || folder_.empty()) return;
  if (lockFd_ < 0) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    lockFd_ = ::open((folder_ / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd_ < 0) Stop("cannot open " + (folder_ / "lock").string());
  }
  while (::flock(lockFd_, LOCK_EX) != 0) {
    if (errno != EINTR) Stop("cannot lock " + (folder_ / "lock").string());
  }
  const std::vector<std::uint64_t> onDisk = ReadVersions();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (loaded_ && onDisk[i] == versions_[i]) continue;
    std::string error;
    if (!parts_[i]->Load(folder_, &error)) Stop(error);
    versions_[i] = onDisk[i];
  }
  loaded_ = true;
}

void SharedState::Leave() {
  if (--depth_ > 0 || folder_.empty()) return;
  bool wrote = false;
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    if (!parts_[i]->Changed()) continue;
    std::string error;
    if (!parts_[i]->Save(folder_, &error)) Stop(error);
    ++versions_[i];
    wrote = true;
  }
  if (wrote) WriteVersions();
  ::flock(lockFd_, LOCK_UN);
}

SharedState::Hold::Hold(SharedState& state) : state_(state) { state_.Enter(); }

SharedState::Hold::~Hold() { state_.Leave(); }

}  // namespace sim
