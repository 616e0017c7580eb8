// fwsim trace: the machine's trace, one readable line per record.
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "commands.h"
#include "sim/machine.h"
#include "sim/trace.h"

namespace fwsim {

int TraceCommand(const Args& args) {
  if (WantsHelp(args)) {
    std::cout << "fwsim trace DIR [--last N] [--follow]\n"
                 "  Prints the machine's trace (DIR/trace.jsonl): every request a device\n"
                 "  received (time, device, control code, decoded command, sizes, result)\n"
                 "  and registry events, one line each. --last N prints only the last N;\n"
                 "  --follow keeps printing new records until interrupted.\n";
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
  const auto records = sim::Trace::ReadFile(file);
  const std::size_t from =
      last >= 0 && static_cast<std::size_t>(last) < records.size() ? records.size() - last : 0;
  for (std::size_t i = from; i < records.size(); ++i) {
    std::cout << sim::Trace::Describe(records[i]) << "\n";
  }
  if (records.empty() && !follow) std::cout << "(no requests yet)\n";
  if (!follow) return kOk;
  std::cout.flush();
  // Follow: read what is appended after the records already shown.
  std::ifstream in(file);
  std::string line;
  for (std::size_t i = 0; i < records.size() && std::getline(in, line);) ++i;
  for (;;) {
    if (std::getline(in, line)) {
      auto record = nlohmann::json::parse(line, nullptr, false);
      if (!record.is_discarded()) std::cout << sim::Trace::Describe(record) << std::endl;
      continue;
    }
    in.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (!in.is_open()) in.open(file);
  }
}

}  // namespace fwsim
