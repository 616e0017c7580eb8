// fwsim on temp folders: the first case runs it as a process, as a newcomer
// would; the others call its commands in this process and keep process runs
// for what only a process shows (exit codes, exec, a follower).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fwsim_in_process.h"
#include "fwsim_runner.h"
#include "named_mutex_holder.h"
#include "platform/machine/registry_store.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/registry_hive.h"
#include "sim/trace.h"
#include "test_machine.h"
#include "winerror.h"
#include "winreg.h"

namespace {

namespace fs = std::filesystem;
using sim_test::Fwsim;
using sim_test::FwsimInProcess;
using sim_test::FwsimPath;
using sim_test::ToolRun;
using test_support::TempFolder;

bool Has(const ToolRun& run, const std::string& text) {
  return run.output.find(text) != std::string::npos;
}

TEST(Fwsim, NewShowPowerCycleOnAFreshMachine) {
  ASSERT_TRUE(fs::exists(FwsimPath())) << FwsimPath();
  TempFolder folder;
  const std::string dir = (folder.Path() / "m").string();
  ToolRun created = Fwsim({"new", dir});
  ASSERT_EQ(created.exitCode, 0) << created.output;
  EXPECT_TRUE(fs::exists(fs::path(dir) / "machine.json"));

  ToolRun again = Fwsim({"new", dir, "--template", "foreign-only"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(Has(again, "already holds a machine")) << again.output;
  EXPECT_EQ(Fwsim({"new", dir, "--template", "foreign-only", "--force"}).exitCode, 0);
  EXPECT_EQ(Fwsim({"new", dir, "--template", "default", "--force"}).exitCode, 0);

  ToolRun shown = Fwsim({"show", dir});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  for (const char* expected :
       {"Windows 10.0 build 19045", "PCI\\VEN_1FAB&DEV_4C22&SUBSYS_12001FAB&REV_01",
        "SCSI\\Disk&Ven_NVMe&Prod_QRX_QC1200_512GB", "service stornvme", "Disk 1", "(system disk)",
        "D:  disk 1 partition 1", "ECAM base 0xE0000000", "machine.json"}) {
    EXPECT_TRUE(Has(shown, expected)) << "missing \"" << expected << "\" in\n" << shown.output;
  }

  ToolRun cycled = Fwsim({"power-cycle", dir});
  ASSERT_EQ(cycled.exitCode, 0) << cycled.output;
  EXPECT_TRUE(Has(cycled, "power cycle 1"));
  EXPECT_TRUE(Has(Fwsim({"show", dir}), "Power cycles: 1"));
}

// A running driver as the service control manager keeps it in a machine's
// database, the file every process of that machine reads.
fs::path ServiceFile(const fs::path& machine) {
  return machine / "state" / "services" / "services.json";
}

void WriteRunningService(const fs::path& machine) {
  fs::create_directories(ServiceFile(machine).parent_path());
  std::ofstream(ServiceFile(machine))
      << R"({"qrxppx": {"name": "QrxPpx", "display_name": "QrxPpx", "type": 1, "start_type": 3,)"
         R"( "error_control": 0, "binary_path": "C:\\QrxPpx.sys", "load_order_group": "",)"
         R"( "state": 4, "stop_due_ms": 0, "marked_for_delete": false}})";
}

int ServiceState(const fs::path& machine) {
  std::ifstream in(ServiceFile(machine));
  const auto db = nlohmann::json::parse(in, nullptr, false);
  return db.is_discarded() ? -1 : db["qrxppx"].value("state", -1);
}

// fwsim power-cycle run inside another machine's process stops the services
// of the machine it names and leaves the process's own machine running.
TEST(Fwsim, PowerCycleStopsTheNamedMachinesServicesOnly) {
  platform::EnsureMachineLoaded();
  const fs::path own = sim::Machine::Current().Folder();
  TempFolder folder;
  const fs::path named = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", named.string()}).exitCode, 0);
  // The process's own database is put back as it was after the case.
  struct KeptFile {
    fs::path file;
    std::optional<std::string> text;
    ~KeptFile() {
      if (text) {
        std::ofstream(file) << *text;
      } else {
        fs::remove(file);
      }
    }
  } kept{ServiceFile(own), std::nullopt};
  if (std::ifstream in(kept.file); in) {
    kept.text = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  WriteRunningService(own);
  WriteRunningService(named);

  ASSERT_EQ(FwsimInProcess({"power-cycle", named.string()}).exitCode, 0);
  EXPECT_EQ(ServiceState(named), 1);  // SERVICE_STOPPED
  EXPECT_EQ(ServiceState(own), 4);    // SERVICE_RUNNING
}

TEST(Fwsim, TraceShowsOneLinePerRecordAndLastN) {
  TempFolder folder;
  const std::string dir = (folder.Path() / "m").string();
  ASSERT_EQ(FwsimInProcess({"new", dir}).exitCode, 0);
  EXPECT_TRUE(Has(FwsimInProcess({"trace", dir}), "(no requests yet)"));
  {
    sim::Trace trace(fs::path(dir) / "trace.jsonl");
    for (int i = 0; i < 3; ++i) {
      trace.RegistryEvent("query", L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright",
                          L"Value" + std::to_wstring(i), 2);
    }
  }
  ToolRun all = FwsimInProcess({"trace", dir});
  ASSERT_EQ(all.exitCode, 0) << all.output;
  EXPECT_TRUE(Has(all, "registry query HKEY_CURRENT_USER\\SOFTWARE\\Flashwright : Value0 -> 2"));
  ToolRun last = FwsimInProcess({"trace", dir, "--last", "1"});
  EXPECT_FALSE(Has(last, "Value1"));
  EXPECT_TRUE(Has(last, "Value2"));
  EXPECT_EQ(std::count(last.output.begin(), last.output.end(), '\n'), 1);
}

// fwsim show names what the machine's live processes hold (a running
// program holds its one-per-PC name), also a name long enough to be kept
// in folder levels and one of characters a file name cannot hold; a name
// its holder let go, or a holder that ended, is not listed. Looking takes
// no name from anyone.
TEST(Fwsim, ShowListsTheNamesLiveProcessesHold) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  const std::vector<std::string> machine = {"FLASHWRIGHT_MACHINE=" + dir.string()};
  const std::string program = "Global\\Flashwright.OneProgramPerPC";
  const std::string long_name = "Local\\" + std::string(230, 'n') + " \u00e9%2F:*";
  const std::string freed = "Global\\Freed";
  sim_test::NamedMutexHolder first(program, machine);
  sim_test::NamedMutexHolder second(long_name, machine);
  {
    sim_test::NamedMutexHolder gone(freed, machine);
    ASSERT_EQ(gone.Answer(), "handle=1 error=0\n");
  }
  ASSERT_EQ(first.Answer(), "handle=1 error=0\n");
  ASSERT_EQ(second.Answer(), "handle=1 error=0\n");
  const ToolRun shown = Fwsim({"show", dir.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Has(shown, "\nObject names held by running processes:\n  " + program + "\n  " +
                             long_name + "\n\n"))
      << shown.output;
  // The holders keep their names: another process is told they exist.
  sim_test::NamedMutexHolder again(program, machine);
  EXPECT_EQ(again.Answer(), "handle=1 error=183\n");
  again.End();
  first.End();
  second.End();
  EXPECT_TRUE(
      Has(Fwsim({"show", dir.string()}), "\nObject names held by running processes: none\n"));
}

// --last 0 asks for no record: it prints none, and says "(no requests
// yet)" only of a trace that holds none of the records asked for.
TEST(Fwsim, TraceLastZeroPrintsNoRecord) {
  TempFolder folder;
  const std::string dir = (folder.Path() / "m").string();
  ASSERT_EQ(FwsimInProcess({"new", dir}).exitCode, 0);
  const ToolRun empty = FwsimInProcess({"trace", dir, "--last", "0"});
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(empty.output, "(no requests yet)\n");
  {
    sim::Trace trace(fs::path(dir) / "trace.jsonl");
    trace.RegistryEvent("query", L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright", L"Value", 2);
  }
  const struct {
    std::vector<std::string> options;
    std::string output;
  } cases[] = {
      {{"--last", "0"}, ""},
      // Of the devices' requests the trace holds none.
      {{"--requests", "--last", "0"}, "(no requests yet)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"trace", dir};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ToolRun run = FwsimInProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, c.output);
  }
}

// A trace whose last line is not whole (its writer is at it), or holds no
// record: fwsim reads the records before it and leaves it, in every way it
// reads the trace.
TEST(Fwsim, TraceAndShowLeaveALineThatIsNoRecord) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  const fs::path file = dir / "trace.jsonl";
  {
    sim::Trace trace(file);
    for (int i = 0; i < 2; ++i) {
      trace.Event("io",
                  {{"device", "nvme1"}, {"op", "ioctl"}, {"code", "request" + std::to_string(i)}});
    }
  }
  std::ifstream in(file, std::ios::binary);
  const std::string records{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const std::string& tail : {std::string("12"), std::string("\"x\"\n7"),
                                  std::string("{\"seq\":2,\"type\":\"io\",\"dev")}) {
    SCOPED_TRACE(tail);
    std::ofstream(file, std::ios::trunc | std::ios::binary) << records << tail;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--last", "1"}, {"--requests", "--last", "1"}}) {
      std::vector<std::string> args = {"trace", dir.string()};
      args.insert(args.end(), options.begin(), options.end());
      const ToolRun run = Fwsim(args);
      EXPECT_EQ(run.exitCode, 0) << run.output;
      EXPECT_TRUE(Has(run, "nvme1 ioctl request1")) << run.output;
    }
    const ToolRun shown = Fwsim({"show", dir.string()});
    EXPECT_EQ(shown.exitCode, 0) << shown.output;
    EXPECT_TRUE(Has(shown, ", last record #1\n")) << shown.output;
  }
}

// --requests leaves out what is no device's request (the registry's, the
// processes' and the power's records), also when the last N are counted.
TEST(Fwsim, TraceRequestsShowsTheDevicesRequestsOnly) {
  TempFolder folder;
  const std::string dir = (folder.Path() / "m").string();
  ASSERT_EQ(FwsimInProcess({"new", dir}).exitCode, 0);
  {
    sim::Trace trace(fs::path(dir) / "trace.jsonl");
    for (int i = 0; i < 3; ++i) {
      trace.Event("io",
                  {{"device", "nvme1"}, {"op", "ioctl"}, {"code", "request" + std::to_string(i)}});
      trace.RegistryEvent("set", L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright", L"Value", 0);
      trace.Event("process-exit", {{"pid", 4096 + i}, {"exit_code", 0}});
    }
  }
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> requests;
  } cases[] = {
      {{"--requests"}, {"request0", "request1", "request2"}},
      {{"--requests", "--last", "2"}, {"request1", "request2"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"trace", dir};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = FwsimInProcess(args);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), c.requests.size()) << run.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find("nvme1 ioctl " + c.requests[i]), std::string::npos) << lines[i];
    }
  }
}

// fwsim trace --follow reads on into the new file when the trace moves
// aside at its size. The follower is stopped once it printed every record;
// the pipe's deadline only keeps a broken follower from hanging the test.
TEST(Fwsim, TraceFollowGoesOnIntoTheNewFileAfterTheMove) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  const fs::path file = dir / "trace.jsonl";
  sim::Trace trace(file, 400);  // records of about 85 bytes: moves aside after the fifth
  trace.Event("note", {{"i", 0}});
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t follower = ::fork();
  ASSERT_GE(follower, 0);
  if (follower == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::execl(FwsimPath().c_str(), "fwsim", "trace", dir.c_str(), "--follow", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  auto readUntil = [&](int i) {
    while (printed.find("\"i\":" + std::to_string(i) + ",") == std::string::npos) {
      pollfd ready{out[0], POLLIN, 0};
      if (::poll(&ready, 1, 30000) <= 0) return;
      char chunk[4096];
      const ssize_t n = ::read(out[0], chunk, sizeof chunk);
      if (n <= 0) return;
      printed.append(chunk, static_cast<std::size_t>(n));
    }
  };
  readUntil(0);  // the follower has read the file and waits at its end
  constexpr int kRecords = 7;
  for (int i = 1; i < kRecords; ++i) trace.Event("note", {{"i", i}});
  EXPECT_TRUE(fs::exists(sim::Trace::RotatedFile(file)));
  readUntil(kRecords - 1);
  ::kill(follower, SIGTERM);
  ::waitpid(follower, nullptr, 0);
  ::close(out[0]);
  for (int i = 0; i < kRecords; ++i)
    EXPECT_NE(printed.find("\"i\":" + std::to_string(i) + ","), std::string::npos) << i << printed;
}

TEST(Fwsim, InjectWritesFaultsTheNextMachineMeets) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  ASSERT_EQ(FwsimInProcess(
                {"inject", dir.string(), "--fail-nth", "2", "--code", "0x2DD3C0", "--error", "31"})
                .exitCode,
            0);
  ASSERT_EQ(FwsimInProcess({"inject", dir.string(), "--drop", "nvme1"}).exitCode, 0);
  ASSERT_EQ(FwsimInProcess(
                {"inject", dir.string(), "--open-fail", "\\\\.\\PhysicalDrive1", "--error", "5"})
                .exitCode,
            0);
  std::string error;
  auto machine = sim::Machine::Open(dir, &error);
  ASSERT_TRUE(machine) << error;
  const auto rules = machine->GetFaults().Rules();
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].code, 0x2DD3C0u);
  EXPECT_EQ(rules[0].nth, 2u);
  EXPECT_EQ(rules[0].error, 31u);
  EXPECT_TRUE(machine->GetFaults().IsDropped("nvme1"));
  EXPECT_EQ(machine->GetFaults().OnOpen(L"\\\\.\\PhysicalDrive1"), std::optional<DWORD>(5));
  EXPECT_TRUE(Has(FwsimInProcess({"show", dir.string()}), "\"kind\":\"drop\""));

  ASSERT_EQ(FwsimInProcess({"inject", dir.string(), "--clear"}).exitCode, 0);
  auto cleared = sim::Machine::Open(dir, &error);
  ASSERT_TRUE(cleared) << error;
  EXPECT_TRUE(cleared->GetFaults().Rules().empty());
}

// The command line runs in this process for the table of usage errors: each
// is found before a machine is touched, and the process runs below show that
// the tool's exit code is the command line's.
TEST(Fwsim, UsageErrorsExitWithTwoAndSayWhy) {
  TempFolder folder;
  const std::string dir = (folder.Path() / "m").string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{}, "Usage:"},
      {{"frobnicate"}, "unknown command"},
      {{"new"}, "which folder"},
      {{"new", dir, "--template"}, "--template needs a name"},
      {{"new", dir, "--template", "nope"}, "no template named"},
      {{"show"}, "takes one machine folder"},
      {{"trace", dir, "--last", "x"}, "--last needs a count of 0 or more, not \"x\""},
      {{"trace", dir, "--last", "-1"}, "--last needs a count of 0 or more, not \"-1\""},
      {{"trace", dir, "--last"}, "--last needs a count of 0 or more\n"},
      {{"inject", dir}, "give one fault"},
      {{"inject", dir, "--drop", "nvme1", "--open-fail", "x", "--error", "5"},
       "one fault at a time"},
      {{"inject", dir, "--fail-nth", "0", "--code", "1", "--error", "5"}, "nth >= 1"},
      {{"inject", dir, "--fail-nth", "2", "--nth", "3", "--code", "1", "--error", "5"},
       "repeats a value"},
      {{"inject", dir, "--nvme-status", "0x06"}, "a failing sct (0-7) / sc (0-255)"},
      {{"inject", dir, "--nvme-status", "0x106", "--sc", "2"}, "nvme_opcode (0-255)"},
      {{"inject", dir, "--nvme-status", "0x06", "--sct", "x", "--sc", "2"}, "sct is not a number"},
      {{"inject", dir, "--nvme-status", "0x06", "--sc", "2", "--queue", "sq"}, "queue admin or io"},
      {{"inject", dir, "--nvme-status", "0x06", "--sc", "2", "--error", "5"},
       "--error does not apply"},
      {{"inject", dir, "--drop", "nvme1", "--sct", "1"}, "--sct does not apply to a drop fault"},
      {{"inject", dir, "--download-power-loss", "--nth"}, "--nth needs a value"},
      {{"inject", dir, "--download-power-loss", "--nth", "0"}, "needs nth >= 1"},
      {{"inject", dir, "--download-power-loss", "--nvme-opcode", "0x1FB"},
       "nvme_opcode: \"0x1FB\" is above 0xFF"},
      {{"inject", dir, "--weak-spi-program", "--nvme-opcode", "0xFA"},
       "takes only the vendor write's nvme_opcode 0xFB"},
      {{"inject", dir, "--firmware-info-more-data", "--download-power-loss"},
       "one fault at a time"},
      {{"inject", dir, "--llf-never-finish", "--llf-error", "0x102"}, "either never_finish or"},
      {{"inject", dir, "--llf-error", "0x10000"}, "up to 0xFFFF"},
      // A count or code wider than its field would match nothing, ever.
      {{"inject", dir, "--fail-nth", "1", "--code", "1", "--error", "5", "--nvme-opcode", "0x1000"},
       "nvme_opcode: \"0x1000\" is above 0xFF"},
      {{"inject", dir, "--fail-nth", "1", "--code", "1", "--error", "5", "--scsi-opcode", "256"},
       "scsi_opcode: \"256\" is above 0xFF"},
      {{"inject", dir, "--fail-nth", "0x100000001", "--code", "1", "--error", "5"},
       "nth: \"0x100000001\" is above 0xFFFFFFFF"},
      {{"power-cycle"}, "takes one machine folder"},
  };
  const char* machineBefore = std::getenv("FLASHWRIGHT_MACHINE");
  const std::optional<std::string> machine =
      machineBefore == nullptr ? std::nullopt : std::optional<std::string>(machineBefore);
  for (const auto& c : cases) {
    const sim_test::InProcessRun run = FwsimInProcess(c.args);
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_TRUE(Has(run, c.says)) << "expected \"" << c.says << "\" in\n" << run.output;
    EXPECT_EQ(run.machineChosen, machine) << c.says;  // nor chose a machine
  }
  EXPECT_FALSE(fs::exists(dir));  // no usage error created anything
  for (const char* command : {"new", "show", "trace", "inject", "power-cycle", "templates"}) {
    ToolRun help = FwsimInProcess({command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_TRUE(Has(help, std::string("fwsim ") + command)) << help.output;
  }
  // The tool itself: a usage error exits with 2, help with 0.
  ToolRun none = Fwsim({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_TRUE(Has(none, "Usage:")) << none.output;
  ToolRun usage = Fwsim({"inject", dir, "--fail-nth", "0", "--code", "1", "--error", "5"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_TRUE(Has(usage, "nth >= 1")) << usage.output;
  ToolRun help = Fwsim({"show", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(Has(help, "fwsim show")) << help.output;
  // The default machine's folder, as it is found: in XDG_DATA_HOME, else in
  // ~/.local/share.
  ToolRun tool = Fwsim({"--help"});
  EXPECT_EQ(tool.exitCode, 0);
  EXPECT_TRUE(Has(tool,
                  "default machine in $XDG_DATA_HOME/flashwright/machines/default, which "
                  "is\n~/.local/share/flashwright/machines/default when XDG_DATA_HOME is "
                  "unset or\nempty."))
      << tool.output;
  ToolRun templates = Fwsim({"templates"});
  EXPECT_TRUE(Has(templates, "default") && Has(templates, "foreign-only") &&
              Has(templates, "no-mcfg"));
}

// The tool's usage gives each command's usage as the command's own help
// does, every option of it (the README's commands among them).
TEST(Fwsim, TheUsageGivesEachCommandAsItsHelpDoes) {
  const ToolRun usage = FwsimInProcess({"--help"});
  ASSERT_EQ(usage.exitCode, 0);
  for (const char* command :
       {"templates", "new", "show", "power-cycle", "logon", "trace", "inject", "exec"}) {
    const ToolRun help = FwsimInProcess({command, "--help"});
    const std::string line = help.output.substr(0, help.output.find('\n'));
    ASSERT_EQ(line.rfind(std::string("fwsim ") + command, 0), 0u) << help.output;
    EXPECT_TRUE(Has(usage, "\n  " + line + " ") || Has(usage, "\n  " + line + "\n"))
        << "no \"" << line << "\" in\n"
        << usage.output;
  }
}

// Every command that works on a machine refuses a folder without one, as a
// mistyped folder: exit code 2, the folder named, nothing created there.
// The commands run in this process; exec, which would replace the process,
// and the last case run as the tool.
TEST(Fwsim, CommandsRefuseAFolderWithoutAMachine) {
  TempFolder folder;
  const std::string missing = (folder.Path() / "mistyped").string();
  const std::vector<std::vector<std::string>> commands = {
      {"show", missing},
      {"power-cycle", missing},
      {"logon", missing},
      {"trace", missing},
      {"inject", missing, "--clear"},
      {"inject", missing, "--drop", "nvme1"},
      {"exec", missing, "--", "true"},
  };
  for (const auto& command : commands) {
    const ToolRun run = command[0] == "exec" ? Fwsim(command) : FwsimInProcess(command);
    EXPECT_EQ(run.exitCode, 2) << command[0] << ": " << run.output;
    EXPECT_TRUE(Has(run, "fwsim " + command[0] + ": no machine in " + missing)) << run.output;
    EXPECT_FALSE(fs::exists(missing)) << command[0];
  }
  // An empty folder is no machine either, and stays empty.
  fs::create_directory(missing);
  const ToolRun logon = Fwsim({"logon", missing});
  EXPECT_EQ(logon.exitCode, 2) << logon.output;
  EXPECT_TRUE(fs::is_empty(missing));
}

// fwsim show lists the machine's own files: not those in its drive folders,
// and no link whose target lies outside the machine (the installed program).
TEST(Fwsim, ShowListsOnlyTheFilesOfTheMachine) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  const fs::path outside = folder.Path() / "outside.bin";
  std::ofstream(outside) << "outside";
  const fs::path programFolder = dir / "drive_c" / "Program Files" / "Flashwright";
  fs::create_directories(programFolder);
  fs::create_symlink(outside, programFolder / "Flashwright.exe");
  fs::create_symlink(outside, dir / "linked.bin");
  std::ofstream(dir / "drive_c" / "note.txt") << "on drive C:";
  const ToolRun shown = FwsimInProcess({"show", dir.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  const std::string files = shown.output.substr(shown.output.find("State in "));
  EXPECT_TRUE(Has({0, files}, "  machine.json  (")) << files;
  for (const char* absent : {"outside", "linked.bin", "Flashwright.exe", "note.txt", ".."}) {
    EXPECT_FALSE(Has({0, files}, absent)) << absent << " in\n" << files;
  }
}

// Text as the registry stores it.
std::vector<BYTE> RegistryText(std::wstring_view text) {
  std::vector<BYTE> bytes = platform::machine::EncodeStoredText(text);
  bytes.insert(bytes.end(), {0, 0});  // the terminator a stored text carries
  return bytes;
}

// fwsim show lists the values the program keeps under its key, each in the
// form its type gives it, and the keys below it.
TEST(Fwsim, ShowListsTheProgramsRegistryValues) {
  TempFolder folder;
  const fs::path dir = folder.Path() / "m";
  ASSERT_EQ(FwsimInProcess({"new", dir.string()}).exitCode, 0);
  EXPECT_TRUE(Has(FwsimInProcess({"show", dir.string()}),
                  "Registry HKEY_CURRENT_USER\\SOFTWARE\\Flashwright: no such key"));
  {
    sim::RegistryHive hive(dir / "registry.json");
    const std::wstring root = L"HKEY_CURRENT_USER";
    const std::wstring key = L"SOFTWARE\\Flashwright";
    std::wstring full;
    bool created = false;
    ASSERT_EQ(hive.CreateKey(root, key + L"\\Sub", &full, &created), ERROR_SUCCESS);
    struct Value {
      const wchar_t* name;
      DWORD type;
      std::vector<BYTE> data;
    };
    const std::vector<Value> values = {
        {L"DeviceState", REG_DWORD, {11, 0, 0, 0}},
        {L"PackagePath", REG_SZ, RegistryText(L"C:\\Program Files\\Flashwright\\")},
        {L"SerialNum", REG_SZ, RegistryText(L"")},
        {L"Versions", REG_MULTI_SZ, RegistryText(std::wstring(L"C1200R10\0C1200R11\0", 18))},
        {L"Hours", REG_QWORD, {0, 0, 0, 0, 1, 0, 0, 0}},
        {L"Blob", REG_BINARY, {0x01, 0xAB}},
        {L"Eight", REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}},  // a QWORD's size, not its type
        {L"", REG_SZ, RegistryText(L"default")},
    };
    for (const Value& value : values) {
      ASSERT_EQ(hive.SetValue(root, key, value.name, value.type, value.data), ERROR_SUCCESS);
    }
    ASSERT_EQ(hive.SetValue(root, key + L"\\Sub", L"Inner", REG_DWORD, {1, 0, 0, 0}),
              ERROR_SUCCESS);
  }
  const ToolRun shown = FwsimInProcess({"show", dir.string()});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(Has(shown,
                  "Registry HKEY_CURRENT_USER\\SOFTWARE\\Flashwright:\n"
                  "  DeviceState = 11 (0xB)\n"
                  "  PackagePath = \"C:\\Program Files\\Flashwright\\\"\n"
                  "  SerialNum = \"\"\n"
                  "  Versions = \"C1200R10\" \"C1200R11\"\n"
                  "  Hours = 4294967296 (0x100000000)\n"
                  "  Blob = type 3, 01 ab\n"
                  "  Eight = type 3, 01 02 03 04 05 06 07 08\n"
                  "  (default) = \"default\"\n"
                  "  Sub\\\n"
                  "    Inner = 1 (0x1)\n"))
      << shown.output;
}

}  // namespace
