// fwsim exec: runs an unmodified Linux tool (nvme-cli, smartctl, sg3-utils)
// with the machine's drives visible as device nodes, through the preload
// adapter (libfwsim_devnodes.so). The tool replaces this process, so its exit
// code is the command's.
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "sim/machine.h"

namespace fwsim {
namespace {

namespace fs = std::filesystem;

constexpr int kToolNotFound = 127;  // as a shell reports a command it cannot run
constexpr const char* kAdapterName = "libfwsim_devnodes.so";

// The adapter beside this program (FWSIM_DEVNODES names another).
fs::path AdapterPath() {
  if (const char* chosen = std::getenv("FWSIM_DEVNODES"); chosen != nullptr && *chosen != '\0')
    return chosen;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path(kAdapterName) : self.parent_path() / kAdapterName;
}

// An AddressSanitizer build's adapter needs the runtime first in the
// preload list; this program runs with the same runtime, so it names it.
std::string AddressSanitizerRuntime() {
  std::string runtime;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (fs::path(name).filename().string().starts_with("libasan.so")) {
          *static_cast<std::string*>(found) = name;
          return 1;
        }
        return 0;
      },
      &runtime);
  return runtime;
}

void PrependPreload(const std::vector<std::string>& libraries) {
  std::string preload;
  for (const auto& library : libraries) {
    if (library.empty()) continue;
    preload += (preload.empty() ? "" : ":") + library;
  }
  if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0') {
    preload += std::string(":") + existing;
  }
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
}

}  // namespace

int Exec(const Args& args) {
  if (args.empty() || (args.size() == 1 && WantsHelp(args))) {
    std::cout << "fwsim exec DIR -- TOOL [ARGS...]\n"
                 "  Runs TOOL with the machine's drives as device nodes: /dev/nvmeN and\n"
                 "  /dev/nvmeNn1 for each NVMe controller, /dev/sgN for each disk (USB-bridged\n"
                 "  disks included); \"fwsim show DIR\" lists them. NVMe admin commands reach\n"
                 "  the controller model, SG_IO the disk's SCSI answer, all in the machine's\n"
                 "  trace. The exit code is the tool's. Example:\n"
                 "    fwsim exec DIR -- nvme id-ctrl /dev/nvme1\n"
                 "  FWSIM_DEVNODES_DEBUG=1 reports requests the nodes do not serve.\n";
    return args.empty() ? kUsage : kOk;
  }
  if (args.size() < 3 || args[1] != "--")
    return UsageError("exec", "expects DIR -- TOOL [ARGS...]");
  // A machine that cannot be loaded stops here rather than in the tool; the
  // folder is the tool's FLASHWRIGHT_MACHINE too.
  int refused = kOk;
  if (!OpenMachine("exec", args[0], &refused)) return refused;
  std::error_code ec;
  const fs::path adapter = AdapterPath();
  if (!fs::exists(adapter, ec)) {
    std::cerr << "fwsim exec: the device-node adapter " << adapter.string() << " is missing\n";
    return kFailed;
  }
  const std::string runtime = AddressSanitizerRuntime();
  PrependPreload({runtime, fs::absolute(adapter, ec).string()});
  if (!runtime.empty()) {
    // The tool's own allocations are not ours to judge.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string merged = std::string(options != nullptr && *options != '\0' ? options : "") +
                               (options != nullptr && *options != '\0' ? ":" : "") +
                               "detect_leaks=0";
    ::setenv("ASAN_OPTIONS", merged.c_str(), 1);
  }
  std::vector<char*> argv;
  for (std::size_t i = 2; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  std::cerr << "fwsim exec: cannot run " << args[2] << ": " << std::strerror(errno) << "\n";
  return kToolNotFound;
}

}  // namespace fwsim
