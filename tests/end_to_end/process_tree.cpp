#include "process_tree.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace road_test {
namespace {

// The numbered entries of a /proc folder (processes, or a process's threads),
// in ascending order.
std::vector<pid_t> NumberedEntries(const std::string& folder) {
  std::vector<pid_t> numbers;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return numbers;
  while (const dirent* entry = ::readdir(dir)) {
    const auto number = static_cast<pid_t>(std::atoi(entry->d_name));
    if (number > 0) numbers.push_back(number);
  }
  ::closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The fields of a stat file after "pid (comm)": the command may hold blanks
// and parentheses. Field 3 (the state) comes first.
std::istringstream StatFields(const std::string& file) {
  std::ifstream stat(file);
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return std::istringstream(close == std::string::npos ? std::string() : line.substr(close + 1));
}

// The children of every process, by parent.
std::multimap<pid_t, pid_t> ChildrenByParent() {
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : NumberedEntries("/proc")) {
    std::istringstream fields = StatFields("/proc/" + std::to_string(pid) + "/stat");
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) children.emplace(parent, pid);
  }
  return children;
}

// Running (R), waiting uninterruptibly, mostly for the disk (D), or waking (W).
bool AtWork(char state) { return state == 'R' || state == 'D' || state == 'W'; }

// Adds what the thread in /proc folder `task` does to `look`.
void AddThread(pid_t tid, const std::string& task, TreeLook* look) {
  std::istringstream fields = StatFields(task + "/stat");
  std::string state;
  if (!(fields >> state)) return;  // it ended meanwhile
  look->threads.push_back(tid);
  look->atWork = look->atWork || AtWork(state[0]);
  // Fields 4 to 13, then the user and system time (14, 15).
  std::string skipped;
  for (int field = 4; field <= 13; ++field) fields >> skipped;
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  if (fields >> user >> system) look->ranTicks += user + system;
  // Nanoseconds on a processor, then waiting for one, then time slices.
  std::ifstream schedstat(task + "/schedstat");
  std::uint64_t ran = 0;
  if (schedstat >> ran) look->ranNanoseconds += ran;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  const auto all = ChildrenByParent();
  const auto [first, last] = all.equal_range(parent);
  for (auto it = first; it != last; ++it) children.push_back(it->second);
  return children;
}

std::vector<pid_t> ProcessTree(pid_t root) {
  std::vector<pid_t> tree;
  if (::access(("/proc/" + std::to_string(root)).c_str(), F_OK) != 0) return tree;
  const auto all = ChildrenByParent();
  tree.push_back(root);
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [first, last] = all.equal_range(tree[i]);
    for (auto it = first; it != last; ++it) tree.push_back(it->second);
  }
  return tree;
}

TreeLook LookAtTree(pid_t root) {
  TreeLook look;
  look.processes = ProcessTree(root);
  for (pid_t pid : look.processes) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    for (pid_t tid : NumberedEntries(tasks)) AddThread(tid, tasks + std::to_string(tid), &look);
  }
  return look;
}

bool RestedBetween(const TreeLook& before, const TreeLook& after) {
  return !before.atWork && !after.atWork && before.processes == after.processes &&
         before.threads == after.threads && before.ranNanoseconds == after.ranNanoseconds &&
         before.ranTicks == after.ranTicks;
}

}  // namespace road_test
