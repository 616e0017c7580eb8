// fwsim exec and the device nodes themselves: what `fwsim show` lists, the
// exit code passed through, every request in the machine's trace, and a
// device the machine dropped being gone for the tools too.
#include <fstream>
#include <string>

#include "conformance_support.h"

namespace conformance {
namespace {

TEST(FwsimExec, ShowListsTheNodeOfEveryControllerAndDisk) {
  const ToolMachine machine("usb-jmicron");
  const ToolRun show = FwsimInProcess({"show", machine.Folder().string()});
  ASSERT_EQ(show.exitCode, 0) << show.output;
  for (const char* line :
       {"/dev/nvme0  NVMe controller nvme0", "/dev/nvme0n1  namespace 1 of nvme0",
        "/dev/sg0  SCSI generic, disk 0 (nvme0.disk0)",
        "/dev/sg1  SCSI generic, disk 1 (usb0.port1.disk)"}) {
    EXPECT_NE(show.output.find(line), std::string::npos) << line << "\n" << show.output;
  }
  EXPECT_EQ(show.output.find("/dev/nvme1"), std::string::npos)
      << "a bridged drive has no NVMe node";
}

struct ExitCase {
  const char* name;
  std::vector<std::string> words;  // after "exec DIR"
  int exitCode;
};

TEST(FwsimExec, ExitCodes) {
  const ToolMachine machine("default");
  const std::string dir = machine.Folder().string();
  const ExitCase cases[] = {
      {"tool's own code", {"--", "/bin/sh", "-c", "exit 7"}, 7},
      {"tool succeeds", {"--", "/bin/true"}, 0},
      {"no such tool", {"--", "/nonexistent/tool"}, 127},
      {"no separator", {"/bin/true"}, 2},
  };
  for (const ExitCase& c : cases) {
    std::vector<std::string> words = {"exec", dir};
    words.insert(words.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Fwsim(words).exitCode, c.exitCode) << c.name;
  }
  // A folder without a machine is refused as every fwsim command refuses it.
  EXPECT_EQ(Fwsim({"exec", (machine.Folder() / "missing").string(), "--", "/bin/true"}).exitCode,
            2);
}

// The nodes look like the devices they stand for, to the tool's own stat.
TEST(FwsimExec, NodesAreCharacterAndBlockDevices) {
  const ToolMachine machine("default");
  const std::string script =
      "test -c /dev/nvme1 && test -b /dev/nvme1n1 && test -c /dev/sg1 && "
      "! test -e /dev/nvme2 && ! test -e /dev/sg2";
  const ToolRun run = Fwsim({"exec", machine.Folder().string(), "--", "/bin/sh", "-c", script});
  EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(FwsimExec, ToolCommandsReachTheTrace) {
  SKIP_WITHOUT_TOOL("nvme", "nvme-cli");
  const ToolMachine machine("default");
  ASSERT_EQ(machine.Run("nvme", {"id-ctrl", "/dev/nvme1"}).exitCode, 0);
  std::ifstream trace(machine.Folder() / "trace.jsonl");
  bool identify = false;
  for (std::string line; std::getline(trace, line);) {
    const auto record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_discarded() || record.value("device", "") != "nvme1" ||
        !record.contains("decoded"))
      continue;
    const auto& decoded = record["decoded"];
    identify =
        identify ||
        (decoded.value("route", "") == "linux" && Number(decoded.value("opcode", "0")) == 0x06 &&
         Number(decoded.value("cdw10", "0")) == 1 && record.value("path", "") == "/dev/nvme1");
  }
  EXPECT_TRUE(identify) << "no Identify Controller record of the Linux route in the trace";
}

TEST(FwsimExec, ADroppedControllerHasNoNode) {
  SKIP_WITHOUT_TOOL("nvme", "nvme-cli");
  const ToolMachine machine("default");
  ASSERT_EQ(FwsimInProcess({"inject", machine.Folder().string(), "--drop", "nvme1"}).exitCode, 0);
  const ToolRun gone = machine.Run("nvme", {"id-ctrl", "/dev/nvme1"});
  EXPECT_NE(gone.exitCode, 0) << gone.output;
  EXPECT_NE(gone.output.find("No such file or directory"), std::string::npos) << gone.output;
  EXPECT_EQ(machine.Run("nvme", {"id-ctrl", "/dev/nvme0"}).exitCode, 0);
}

}  // namespace
}  // namespace conformance
