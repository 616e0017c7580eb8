// The simulated PC keeps its drives' state across processes as a real PC
// does: an update made through the device library in one process, only read
// in the next, runs after the power cycle (seen by the library and by
// nvme-cli); a process killed right after the commit loses nothing; sixteen
// processes writing at once lose no block; sanitize, self-test, the error
// log, time stamps and power-on hours carry from one process to the next.
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "conformance_support.h"
#include "sim/machine.h"

namespace conformance {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNvme = "nvme";
constexpr const char* kPackage = "nvme-cli";

// The device library's tool (tests/support/nvme_ssd_tool.cpp) on the machine.
ToolRun Library(const ToolMachine& machine, const std::vector<std::string>& args) {
  return sim_test::RunProgram(sim_test::TestProgramPath("nvme_ssd_tool"), args,
                              {"FLASHWRIGHT_MACHINE=" + machine.Folder().string()});
}

std::string LibraryRevision(const ToolMachine& machine) {
  const ToolRun run = Library(machine, {"revision"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const auto at = run.output.find("revision=");
  return at == std::string::npos ? std::string() : run.output.substr(at + 9, 8);
}

std::string CliRevision(const ToolMachine& machine) {
  return Field(machine.Run(kNvme, {"id-ctrl", "/dev/nvme1"}).output, "fr").value_or("");
}

// Every file of the machine's state folder with its size and change time,
// but for a drive's lock file: the shared mutex in it is written by every
// request, reads included.
std::map<std::string, std::pair<std::uintmax_t, long long>> StateFiles(const ToolMachine& machine) {
  std::map<std::string, std::pair<std::uintmax_t, long long>> files;
  for (const auto& entry : fs::recursive_directory_iterator(machine.Folder() / "state")) {
    if (!entry.is_regular_file() || entry.path().filename() == "lock") continue;
    struct stat facts {};
    ::stat(entry.path().c_str(), &facts);
    files[entry.path().string()] = {entry.file_size(),
                                    facts.st_mtim.tv_sec * 1'000'000'000LL + facts.st_mtim.tv_nsec};
  }
  return files;
}

void SetClockScale(const ToolMachine& machine, double scale) {
  ASSERT_TRUE(sim::Machine::EditDescription(
      machine.Folder(), [scale](nlohmann::json& j) { j["clock"]["scale"] = scale; }));
}

TEST(MachineState, AnUpdateThroughTheLibraryRunsAfterThePowerCycleForEveryProcess) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const std::string image = WriteImage(machine, Qc1200Image("C1200R20"));
  const ToolRun update = Library(machine, {"update", image, "2", "1"});
  ASSERT_EQ(update.exitCode, 0) << update.output;
  EXPECT_NE(update.output.find("activate=1"), std::string::npos) << update.output;

  // A process that only reads sees the old revision and leaves the state as it was.
  const auto before = StateFiles(machine);
  EXPECT_EQ(LibraryRevision(machine), "C1200R10");
  EXPECT_EQ(CliRevision(machine), "C1200R10");
  EXPECT_EQ(StateFiles(machine), before);

  ASSERT_EQ(machine.PowerCycle().exitCode, 0);
  EXPECT_EQ(LibraryRevision(machine), "C1200R20");
  EXPECT_EQ(CliRevision(machine), "C1200R20");
}

TEST(MachineState, AProcessKilledRightAfterTheCommitLosesNothing) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const std::string image = WriteImage(machine, Qc1200Image("C1200R20"));
  const ToolRun killed = Library(machine, {"update", image, "2", "1", "--die"});
  EXPECT_NE(killed.output.find("activate=1"), std::string::npos) << killed.output;
  EXPECT_TRUE(killed.exitCode == -1 || killed.exitCode == 128 + 9) << killed.exitCode;
  ASSERT_EQ(machine.PowerCycle().exitCode, 0);
  EXPECT_EQ(CliRevision(machine), "C1200R20");
}

TEST(MachineState, SixteenProcessesWritingAtOnceLoseNoBlock) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  constexpr int kWriters = 16;
  const fs::path folder = machine.Folder().parent_path();
  auto blockFile = [&](int i) { return (folder / ("block" + std::to_string(i))).string(); };
  for (int i = 0; i < kWriters; ++i) {
    std::ofstream(blockFile(i), std::ios::binary) << std::string(512, static_cast<char>('A' + i));
  }
  std::vector<std::future<ToolRun>> writers;
  writers.reserve(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    writers.push_back(std::async(std::launch::async, [&, i] {
      return machine.Run(kNvme, {"write", "/dev/nvme1n1", "-s", std::to_string(100 + i), "-c", "0",
                                 "-z", "512", "-d", blockFile(i)});
    }));
  }
  for (auto& writer : writers) {
    const ToolRun run = writer.get();
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
  // One read of the sixteen blocks.
  const std::string readBack = (folder / "read").string();
  ASSERT_EQ(
      machine
          .Run(kNvme, {"read", "/dev/nvme1n1", "-s", "100", "-c", std::to_string(kWriters - 1),
                       "-z", std::to_string(512 * kWriters), "-d", readBack})
          .exitCode,
      0);
  std::ifstream in(readBack, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 512u * kWriters);
  for (int i = 0; i < kWriters; ++i) {
    EXPECT_EQ(bytes.substr(512 * static_cast<std::size_t>(i), 512),
              std::string(512, static_cast<char>('A' + i)))
        << "block " << 100 + i;
  }
  const ToolRun smart = machine.Run(kNvme, {"smart-log", "/dev/nvme1"});
  EXPECT_EQ(Field(smart.output, "host_write_commands"), std::to_string(kWriters)) << smart.output;
}

TEST(MachineState, ASelfTestRunsOnInTheNextProcess) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");  // scale 1: the extended test takes ten minutes
  ASSERT_EQ(machine.Run(kNvme, {"device-self-test", "/dev/nvme1", "-s", "2"}).exitCode, 0);
  const ToolRun second = machine.Run(kNvme, {"device-self-test", "/dev/nvme1", "-s", "1"});
  EXPECT_NE(second.exitCode, 0);
  EXPECT_NE(second.output.find("Self-test In Progress"), std::string::npos) << second.output;
  const ToolRun log = machine.Run(kNvme, {"self-test-log", "/dev/nvme1"});
  EXPECT_EQ(Field(log.output, "Current operation"), "0x2") << log.output;
}

TEST(MachineState, ASanitizeEndsInTheNextProcessWithTheDataGone) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  // The block erase's 20 s in 20 real microseconds: over long before the next
  // process can start, however fast the host.
  SetClockScale(machine, 1'000'000);
  const fs::path block = machine.Folder().parent_path() / "block";
  std::ofstream(block, std::ios::binary) << std::string(512, 'S');
  ASSERT_EQ(machine
                .Run(kNvme, {"write", "/dev/nvme1n1", "-s", "7", "-c", "0", "-z", "512", "-d",
                             block.string()})
                .exitCode,
            0);
  ASSERT_EQ(machine.Run(kNvme, {"sanitize", "/dev/nvme1", "-a", "2"}).exitCode, 0);
  const ToolRun log = machine.Run(kNvme, {"sanitize-log", "/dev/nvme1"});
  EXPECT_EQ(Field(log.output, "Sanitize Status                        (SSTAT)"), "0x1")
      << log.output;
  const fs::path readBack = machine.Folder().parent_path() / "read";
  ASSERT_EQ(machine
                .Run(kNvme, {"read", "/dev/nvme1n1", "-s", "7", "-c", "0", "-z", "512", "-d",
                             readBack.string()})
                .exitCode,
            0);
  std::ifstream in(readBack, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            std::string(512, '\0'));
}

TEST(MachineState, TheErrorLogHoldsWhatSmartCountsInTheNextProcess) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  const auto sectors =
      DescriptionNumber(machine.Controller("nvme1").at("model").at("capacityBlocks"));
  const fs::path readBack = machine.Folder().parent_path() / "read";
  EXPECT_NE(machine
                .Run(kNvme, {"read", "/dev/nvme1n1", "-s", std::to_string(sectors), "-c", "0", "-z",
                             "512", "-d", readBack.string()})
                .exitCode,
            0);
  const ToolRun smart = machine.Run(kNvme, {"smart-log", "/dev/nvme1"});
  EXPECT_EQ(Field(smart.output, "num_err_log_entries"), "1") << smart.output;
  const ToolRun log = machine.Run(kNvme, {"error-log", "/dev/nvme1", "-e", "1"});
  EXPECT_EQ(Field(log.output, "error_count"), "1") << log.output;
  EXPECT_NE(Field(log.output, "status_field").value_or("").find("LBA Out of Range"),
            std::string::npos)
      << log.output;
}

TEST(MachineState, ATimeStampAndThePowerOnHoursGoOnInTheNextProcess) {
  SKIP_WITHOUT_TOOL(kNvme, kPackage);
  const ToolMachine machine("default");
  SetClockScale(machine, 36000);  // ten machine hours per real second
  const fs::path stamp = machine.Folder().parent_path() / "stamp";
  constexpr unsigned long long kSet = 0x010203040506ULL;  // ms, a time stamp the host sets
  std::ofstream(stamp, std::ios::binary).write(reinterpret_cast<const char*>(&kSet), sizeof kSet);
  ASSERT_EQ(machine
                .Run(kNvme, {"set-feature", "/dev/nvme1", "-f", "0x0e", "-v", "0", "-l", "8", "-d",
                             stamp.string()})
                .exitCode,
            0);
  const ToolRun firstHours = machine.Run(kNvme, {"smart-log", "/dev/nvme1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // three machine hours
  const ToolRun read = machine.Run(kNvme, {"get-feature", "/dev/nvme1", "-f", "0x0e", "-H"});
  const auto timestamp = Field(read.output, "The timestamp is");
  ASSERT_TRUE(timestamp) << read.output;
  EXPECT_GT(std::stoull(*timestamp), kSet + 3ULL * 3'600'000) << read.output;
  const ToolRun secondHours = machine.Run(kNvme, {"smart-log", "/dev/nvme1"});
  EXPECT_GE(Number(Field(secondHours.output, "power_on_hours").value_or("0")),
            Number(Field(firstHours.output, "power_on_hours").value_or("0")) + 3)
      << firstHours.output << secondHours.output;
}

}  // namespace
}  // namespace conformance
