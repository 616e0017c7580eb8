#include "node_table.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "errno_map.h"
#include "next_symbol.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "windows.h"

namespace devnodes {
namespace {

struct Table {
  std::mutex mutex;
  std::map<int, std::shared_ptr<OpenNode>> open;
};

Table& TheTable() {
  static Table table;
  return table;
}

bool CandidatePath(std::string_view path) {
  return path.starts_with("/dev/nvme") || path.starts_with("/dev/sg");
}

// The disk behind a SCSI generic node, opened as Windows software opens it
// for pass-through, so that requests reach the disk's own endpoint.
HANDLE OpenDisk(DWORD number) {
  const std::wstring path = L"\\\\.\\PhysicalDrive" + std::to_wstring(number);
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

OpenNode::~OpenNode() {
  if (disk != nullptr && disk != INVALID_HANDLE_VALUE) (void)CloseHandle(disk);
}

sim::Machine& TheMachine() { return sim::Machine::Current(); }

const sim::LinuxNode* NodeAt(const char* path) {
  if (path == nullptr || !CandidatePath(path)) return nullptr;
  // Loading the machine opens and closes files of its own, so no lock of
  // the fd table may be held meanwhile.
  static const std::vector<sim::LinuxNode> nodes = [] {
    sim::Machine& machine = TheMachine();
    std::lock_guard machineLock(machine.Lock());
    return sim::LinuxDeviceNodes(machine);
  }();
  return sim::FindLinuxNode(nodes, path);
}

int OpenNodeFd(const sim::LinuxNode& node, int flags) {
  if ((flags & O_DIRECTORY) != 0) {
    errno = ENOTDIR;
    return -1;
  }
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    errno = EEXIST;
    return -1;
  }
  auto open = std::make_shared<OpenNode>();
  open->node = node;
  if (TheMachine().GetFaults().IsDropped(node.deviceKey)) {
    errno = ENOENT;  // the device has left: its node is gone
    return -1;
  }
  if (node.kind == sim::LinuxNode::Kind::ScsiGeneric) {
    open->disk = OpenDisk(node.diskNumber);
    if (open->disk == INVALID_HANDLE_VALUE) {
      errno = ErrnoOf(GetLastError());
      return -1;
    }
  }
  static auto* realOpen = NextSymbol<int(const char*, int, ...)>("open");
  const int fd = realOpen("/dev/null", flags & (O_ACCMODE | O_CLOEXEC | O_NONBLOCK));
  if (fd < 0) return -1;
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  table.open[fd] = std::move(open);
  return fd;
}

std::shared_ptr<OpenNode> NodeOfFd(int fd) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  auto it = table.open.find(fd);
  return it == table.open.end() ? nullptr : it->second;
}

void ForgetFd(int fd) {
  Table& table = TheTable();
  std::shared_ptr<OpenNode> closing;  // closed outside the table's lock
  std::lock_guard lock(table.mutex);
  auto it = table.open.find(fd);
  if (it == table.open.end()) return;
  closing = std::move(it->second);
  table.open.erase(it);
}

bool Debugging() {
  static const bool debugging = [] {
    const char* value = std::getenv("FWSIM_DEVNODES_DEBUG");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
  }();
  return debugging;
}

}  // namespace devnodes
