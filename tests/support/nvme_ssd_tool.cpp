// A program that drives the machine named by FLASHWRIGHT_MACHINE through the
// device library, as the updater does: the maker's first NVMe controller that
// holds no system disk, opened with NvmeSSD. The tests of the machine's state
// across processes run it as one of those processes.
//   nvme_ssd_tool revision
//       prints "revision=<Identify FR>"
//   nvme_ssd_tool update FILE SLOT ACTION [--die]
//       downloads FILE and commits it to SLOT with ACTION; prints
//       "download=<result>" and "activate=<result>" (1 success). With --die
//       the process is killed (SIGKILL) the moment the commit returns.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device/NvmeSSD.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: nvme_ssd_tool revision | update FILE SLOT ACTION [--die]\n");
  return 2;
}

int Revision(NvmeSSD& device) {
  char revision[9] = {};
  if (!device.Status(64, 8, revision)) return 1;
  std::string text(revision);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::printf("revision=%s\n", text.c_str());
  return 0;
}

int Update(NvmeSSD& device, const char* file, int slot, int action, bool die) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<char> image((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  if (image.empty() || image.size() % 4 != 0) return 1;
  const int downloaded = device.FwDownload2(0, static_cast<DWORD>(image.size() / 4), image.data());
  std::printf("download=%d\n", downloaded);
  std::fflush(stdout);
  if (!downloaded) return 1;
  const int activated = device.FwActivate(static_cast<BYTE>(slot), static_cast<BYTE>(action));
  std::printf("activate=%d\n", activated);
  std::fflush(stdout);
  if (die) std::raise(SIGKILL);
  return activated ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  DevInstList controllers;
  NvmeSSD device;
  if (!ScanControllers(controllers, 1) || !device.OpenController(controllers[0])) {
    std::fprintf(stderr, "nvme_ssd_tool: no controller to open\n");
    return 1;
  }
  const std::string command = argv[1];
  if (command == "revision" && argc == 2) return Revision(device);
  if (command == "update" && (argc == 5 || (argc == 6 && std::strcmp(argv[5], "--die") == 0))) {
    return Update(device, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argc == 6);
  }
  return Usage();
}
