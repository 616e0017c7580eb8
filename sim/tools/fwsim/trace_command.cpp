// fwsim trace: the machine's trace, one readable line per record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "commands.h"
#include "sim/machine.h"
#include "sim/trace.h"

namespace fwsim {
namespace {

// --requests: the requests the devices received, without the registry's,
// the processes' and the power's records.
bool IsRequest(const nlohmann::json& record) { return record.value("type", "") == "io"; }

// Every record of the file that `keep` takes (its whole lines that hold a
// JSON object), and the bytes of whole lines read.
std::vector<nlohmann::json> ReadAll(const std::filesystem::path& file, std::uint64_t* end,
                                    const sim::Trace::Filter& keep) {
  std::vector<nlohmann::json> records;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line) && !in.eof();) {
    *end += line.size() + 1;
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && (!keep || keep(record))) records.push_back(std::move(record));
  }
  return records;
}

ino_t InodeOf(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

ino_t InodeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// Prints every whole line of `pending` that `keep` takes and keeps what
// follows the last one (a record the writer has not finished).
void PrintLines(std::string& pending, const sim::Trace::Filter& keep) {
  std::size_t start = 0;
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    auto record =
        nlohmann::json::parse(pending.begin() + static_cast<std::ptrdiff_t>(start),
                              pending.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
    if (record.is_object() && (!keep || keep(record))) {
      std::cout << sim::Trace::Describe(record) << std::endl;
    }
  }
  pending.erase(0, start);
}

// Reads what `fd` holds from its position to its end.
void ReadToEnd(int fd, std::string& pending, const sim::Trace::Filter& keep) {
  char chunk[65536];
  for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
    pending.append(chunk, static_cast<std::size_t>(n));
    PrintLines(pending, keep);
  }
}

// Prints what is appended to the file `fd` holds open, from `offset` on;
// when the trace moves aside at its size, reads the moved file to its end
// and goes on with the new one.
[[noreturn]] void Follow(const std::filesystem::path& file, int fd, std::uint64_t offset,
                         const sim::Trace::Filter& keep) {
  (void)::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  std::string pending;
  for (;;) {
    ReadToEnd(fd, pending, keep);
    const ino_t now = InodeOf(file);
    if (fd < 0 || (now != 0 && now != InodeOf(fd))) {
      // The writer may have appended its last record to the moved file
      // after the read above and before the move.
      if (fd >= 0) {
        ReadToEnd(fd, pending, keep);
        ::close(fd);
      }
      pending.clear();
      fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace

int TraceCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim trace DIR [--requests] [--last N] [--follow]\n"
                 "  Prints the machine's trace (DIR/trace.jsonl): every request a device\n"
                 "  received (time, device, control code, decoded command, sizes, result)\n"
                 "  and the registry, process and power events, one line each.\n"
                 "  --requests prints the devices' requests only. --last N prints only the\n"
                 "  last N (0: none, so that --last 0 --follow prints the new ones alone);\n"
                 "  --follow keeps printing new records until interrupted, on into the new\n"
                 "  file when the trace moves aside to trace.1.jsonl at its size. A trace\n"
                 "  without such records says \"(no requests yet)\".\n";
    return kOk;
  }
  std::string dir;
  long last = -1;
  bool follow = false;
  sim::Trace::Filter keep;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--follow") {
      follow = true;
    } else if (args[i] == "--requests") {
      keep = IsRequest;
    } else if (args[i] == "--last") {
      constexpr const char* kCount = "--last needs a count of 0 or more";
      if (i + 1 >= args.size()) return UsageError("trace", kCount);
      const std::string& count = args[++i];
      char* end = nullptr;
      last = std::strtol(count.c_str(), &end, 10);
      if (count.empty() || *end != '\0' || last < 0) {
        return UsageError("trace", std::string(kCount) + ", not \"" + count + "\"");
      }
    } else if (args[i].starts_with("-")) {
      return UsageError("trace", "unknown option " + args[i]);
    } else if (dir.empty()) {
      dir = args[i];
    } else {
      return UsageError("trace", "takes one machine folder");
    }
  }
  if (dir.empty()) return UsageError("trace", "which machine? (fwsim trace DIR)");
  int refused = kOk;
  std::filesystem::path file;
  if (const auto machine = OpenMachine("trace", dir, &refused)) {
    file = machine->Folder() / "trace.jsonl";
  } else {
    return refused;
  }
  // The follower holds the file open before the first read, so a move of
  // the trace right after that read loses no record. A move during the read
  // leaves `end` an offset into another file than the one held: read again.
  int followed = -1;
  std::uint64_t end = 0;
  std::vector<nlohmann::json> records;
  for (;;) {
    if (follow) followed = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    end = 0;
    records = last >= 0 ? sim::Trace::ReadLast(file, static_cast<std::size_t>(last), &end, keep)
                        : ReadAll(file, &end, keep);
    if (followed < 0 || InodeOf(followed) == InodeOf(file)) break;
    ::close(followed);
  }
  for (const auto& record : records) std::cout << sim::Trace::Describe(record) << "\n";
  // --last 0 asks for no record: the trace holds none only when not even
  // its last one is there.
  if (records.empty() && !follow &&
      (last != 0 || sim::Trace::ReadLast(file, 1, nullptr, keep).empty())) {
    std::cout << "(no requests yet)\n";
  }
  if (!follow) return kOk;
  std::cout.flush();
  Follow(file, followed, end, keep);
}

}  // namespace fwsim
