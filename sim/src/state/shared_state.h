// A device's state folder as the processes of a machine share it. One
// request at a time holds it (a mutex in <folder>/lock, so the requests of
// every process to the device are served one after the other, as the
// device's own queue would), reloads the parts that another process changed
// since this one last looked, and before it lets go writes the parts it
// changed itself. So a completed command's effect is on disk when its
// request returns, a process writes only what it changed, and a process
// that only reads writes nothing.
//
// The lock file, which every process maps:
//   0     one version number per part (8 bytes each, little-endian, in the
//         order the parts were added); a part's writer counts its version up
//   4096  a magic number (4 bytes), the host's boot id (44 bytes, padded
//         with NULs)
//   4144  a process-shared robust mutex (set up under an flock of the file
//         once per boot of the host)
// so that a request takes the device, reads and counts versions without a
// system call while no other process wants it. A holder killed in the
// middle of a request leaves the mutex to the next, which reloads every
// part: the files may hold some of what the dead request changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// One part of a device's state: a few files of the folder, read and written
// together.
class StatePart {
 public:
  virtual ~StatePart() = default;
  // Reads the files (the part's fresh state where there are none); what it
  // read is the part's saved state from then on. False with the file and
  // its fault in *error when one cannot be read.
  [[nodiscard]] virtual bool Load(const std::filesystem::path& folder, std::string* error) = 0;
  // Whether the part differs from its saved state.
  [[nodiscard]] virtual bool Changed() = 0;
  // Writes the files, which become the saved state; false when one cannot
  // be written (its path in *error).
  [[nodiscard]] virtual bool Save(const std::filesystem::path& folder, std::string* error) = 0;
};

class SharedState {
 public:
  // An empty folder keeps the state in memory only: holds neither lock
  // nor load nor save.
  explicit SharedState(std::filesystem::path folder);
  ~SharedState();
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  // Parts are added once, before the first hold, in an order every process
  // keeps (their versions' places in the lock file).
  void Add(StatePart& part);
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }

  // A request's hold on the state. Holds nest: only the outermost one
  // locks, reloads and saves. A part that cannot be read or written stops
  // the process (platform::machine::CannotLoad): the simulated device has
  // no state to go on with.
  class Hold {
   public:
    explicit Hold(SharedState& state);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    SharedState& state_;
  };

 private:
  void Enter();
  void Leave();
  // Opens and maps the lock file, and sets its mutex up when no process has.
  void OpenLockFile();
  void Lock();
  [[nodiscard]] std::uint64_t VersionOnDisk(std::size_t part) const;
  void WriteVersion(std::size_t part) const;

  std::filesystem::path folder_;
  std::vector<StatePart*> parts_;
  std::vector<std::uint64_t> versions_;  // the version of each part this process holds
  bool loaded_ = false;                  // every part has been read once
  int depth_ = 0;
  int lockFd_ = -1;
  unsigned char* mapped_ = nullptr;  // the lock file, shared with the other processes
};

}  // namespace sim
