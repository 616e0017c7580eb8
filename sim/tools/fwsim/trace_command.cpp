// fwsim trace: the machine's trace, one readable line per record.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <thread>

#include "commands.h"
#include "sim/machine.h"
#include "sim/trace.h"

namespace fwsim {
namespace {

// Every record of the file, and the bytes of whole lines read.
std::vector<nlohmann::json> ReadAll(const std::filesystem::path& file, std::uint64_t* end) {
  std::vector<nlohmann::json> records;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line) && !in.eof();) {
    *end += line.size() + 1;
    auto record = nlohmann::json::parse(line, nullptr, false);
    if (!record.is_discarded()) records.push_back(std::move(record));
  }
  return records;
}

ino_t InodeOf(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Prints what is appended from `offset` on; when the file moves aside at
// its size, reads the rest of it and goes on with the new file.
[[noreturn]] void Follow(const std::filesystem::path& file, std::uint64_t offset) {
  ino_t inode = InodeOf(file);
  std::ifstream in(file);
  in.seekg(static_cast<std::streamoff>(offset));
  std::string line;
  for (;;) {
    if (std::getline(in, line)) {
      auto record = nlohmann::json::parse(line, nullptr, false);
      if (!record.is_discarded()) std::cout << sim::Trace::Describe(record) << std::endl;
      continue;
    }
    in.clear();
    const ino_t now = InodeOf(file);
    if (now != 0 && now != inode) {
      inode = now;
      in.close();
      in.open(file);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!in.is_open()) {
      inode = InodeOf(file);
      in.open(file);
    }
  }
}

}  // namespace

int TraceCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim trace DIR [--last N] [--follow]\n"
                 "  Prints the machine's trace (DIR/trace.jsonl): every request a device\n"
                 "  received (time, device, control code, decoded command, sizes, result)\n"
                 "  and registry events, one line each. --last N prints only the last N;\n"
                 "  --follow keeps printing new records until interrupted, on into the\n"
                 "  new file when the trace moves aside to trace.1.jsonl at its size.\n";
    return kOk;
  }
  std::string dir;
  long last = -1;
  bool follow = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--follow") {
      follow = true;
    } else if (args[i] == "--last") {
      if (i + 1 >= args.size()) return UsageError("trace", "--last needs a number");
      char* end = nullptr;
      last = std::strtol(args[++i].c_str(), &end, 10);
      if (*end != '\0' || last < 0) return UsageError("trace", "--last needs a number");
    } else if (args[i].starts_with("-")) {
      return UsageError("trace", "unknown option " + args[i]);
    } else if (dir.empty()) {
      dir = args[i];
    } else {
      return UsageError("trace", "takes one machine folder");
    }
  }
  if (dir.empty()) return UsageError("trace", "which machine? (fwsim trace DIR)");
  const auto folder = MachineFolder(dir);
  std::string error;
  if (!sim::Machine::Open(folder, &error)) {
    std::cerr << "fwsim trace: " << error << "\n";
    return kFailed;
  }
  const auto file = folder / "trace.jsonl";
  std::uint64_t end = 0;
  const auto records = last >= 0 ? sim::Trace::ReadLast(file, static_cast<std::size_t>(last), &end)
                                 : ReadAll(file, &end);
  for (const auto& record : records) std::cout << sim::Trace::Describe(record) << "\n";
  if (records.empty() && !follow) std::cout << "(no requests yet)\n";
  if (!follow) return kOk;
  std::cout.flush();
  Follow(file, end);
}

}  // namespace fwsim
