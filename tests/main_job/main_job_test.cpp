// The main job (scripts/main-job, which scripts/run runs on the release
// tree) run on this build tree as a user runs it: the built program and
// fwsim on machines of the tests' own, made from the default template with
// the machine's clock ten times as fast. What the job prints is held against
// what the drive received (the trace) and what the machine kept (fwsim show).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fwsim_runner.h"
#include "job_fixtures.h"
#include "machine_breakages.h"
#include "named_mutex_holder.h"
#include "road_trace.h"
#include "sim/templates.h"
#include "sim/trace.h"
#include "test_machine.h"

namespace {

using namespace main_job_test;

constexpr char kDrive[] =
    "QRX QC1200 512GB, serial QC12A0000000001 (nvme1, NVMe on PCIe, "
    "Windows' driver stornvme)";
constexpr char kProgram[] = "C:\\Program Files\\Flashwright\\Flashwright.exe";
constexpr char kBusy[] = "System busy, please close the running program first";
// The message with the drive's selection that the window handles; then a
// person at the screen can act on what it shows (WM_SELECT_DEVICE_RESULT).
constexpr unsigned kSelectResult = 0x400 + 37;
// The window's buttons.
constexpr int kUpdateButton = 1005;
constexpr int kQuitButton = 2;

// The job says what happened in its own words: no line of the program's
// debugger output, no library's note, no step twice in a row.
void ExpectPlainWords(const std::string& output) {
  const std::vector<std::string> lines = Lines(output);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const char* raw : {"::", "MessageBox", "Label 10", "dataToTx", " VS ", "XDG_RUNTIME_DIR",
                            "Could NOT find", "QStandardPaths", "[DUT"}) {
      EXPECT_EQ(lines[i].find(raw), std::string::npos) << lines[i];
    }
    if (i > 0 && !lines[i].empty()) {
      EXPECT_NE(lines[i], lines[i - 1]) << "said twice";
    }
  }
}

// The texts a paragraph of the README quotes, in order: as code (`...`) and
// in double quotes outside it. The paragraph is the one that holds `part`;
// its lines are joined with a space, as a reader reads them on.
struct ReadmeQuotes {
  std::vector<std::string> code;
  std::vector<std::string> quoted;
};

ReadmeQuotes ReadmeParagraph(const std::string& part) {
  std::ifstream in(fs::path(MAIN_JOB).parent_path().parent_path() / "README.md");
  std::string paragraph;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      paragraph += (paragraph.empty() ? "" : " ") + line;
      continue;
    }
    if (paragraph.find(part) != std::string::npos) break;
    paragraph.clear();
  }
  ReadmeQuotes quotes;
  if (paragraph.find(part) == std::string::npos) return quotes;
  for (std::size_t at = 0; at < paragraph.size(); ++at) {
    const char mark = paragraph[at];
    if (mark != '`' && mark != '"') continue;
    const std::size_t end = paragraph.find(mark, at + 1);
    if (end == std::string::npos) break;
    (mark == '`' ? quotes.code : quotes.quoted).push_back(paragraph.substr(at + 1, end - at - 1));
    at = end;
  }
  return quotes;
}

// Whether the README's paragraph that holds `part` quotes `line` as code,
// DIR standing there for the machine's folder `dir`.
::testing::AssertionResult ReadmeSays(const std::string& part, const std::string& line,
                                      const fs::path& dir) {
  for (std::string code : ReadmeParagraph(part).code) {
    if (const std::size_t at = code.find("DIR"); at != std::string::npos) {
      code.replace(at, 3, dir.string());
    }
    if (code == line) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "the README's paragraph with \"" << part << "\" does not quote: " << line;
}

// The program started by hand on the machine, as a person starts it:
// offscreen, the window open until it is ended.
class ProgramByHand : public RunningJob {
 public:
  explicit ProgramByHand(const JobMachine& machine)
      : RunningJob({(machine.ProgramFolder() / "Flashwright.exe").string()},
                   {"FLASHWRIGHT_MACHINE=" + machine.Dir().string(), "QT_QPA_PLATFORM=offscreen"},
                   machine.Scratch()) {}
  ~ProgramByHand() { Kill(); }
  ProgramByHand(const ProgramByHand&) = delete;
  ProgramByHand& operator=(const ProgramByHand&) = delete;
};

// What a folder holds, without following links: each entry's file (inode),
// change, size and link target. Equal states: nothing was replaced,
// rewritten or relinked.
std::map<std::string, std::string> FolderState(const fs::path& folder) {
  std::map<std::string, std::string> state;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    std::string entry = std::to_string(info.st_ino) + " " + std::to_string(info.st_mtim.tv_sec) +
                        "." + std::to_string(info.st_mtim.tv_nsec) + " " +
                        std::to_string(info.st_size);
    if (it->is_symlink(ec)) entry += " -> " + fs::read_symlink(it->path(), ec).string();
    state[it->path().lexically_relative(folder).string()] = entry;
  }
  return state;
}

// "sent the image: 9 pieces, 1040 KiB" for the pieces of one attempt.
std::string SentLine(const std::vector<road_test::Download>& downloads, std::size_t attempts) {
  const std::size_t pieces = downloads.size() / attempts;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < pieces; ++i) bytes += downloads[i].bytes;
  return "sent the image: " + std::to_string(pieces) + " pieces, " + std::to_string(bytes / 1024) +
         " KiB";
}

TEST(MainJob, GoodUpdateIsConfirmedAtLogonAndSummarised) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.Job();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectPlainWords(run.output);
  const auto downloads = machine.Downloads();
  ASSERT_FALSE(downloads.empty());
  EXPECT_TRUE(
      InOrder(Stage(run.output, "The program"),
              {"scanning for drives", "found the drive QRX QC1200 512GB QC12A0000000001",
               "selected it: it runs C1200R10; the package maps it to its folder C1200R11\\",
               "the package's firmware for it: C1200R11",
               "checked the package's image against the drive and built the update (CRC 0x",
               SentLine(downloads, 1), "the drive took the new firmware",
               "stored its state for the check after the restart",
               "registered the task \"flashwright_autorun\"", "the program powered the PC off"}))
      << run.output;
  EXPECT_TRUE(InOrder(
      Stage(run.output, "Power on and log on"),
      {"the PC powers on (power cycle 1)",
       std::string("the user logs on: the task \"flashwright_autorun\" starts ") + kProgram,
       "confirmed: after the restart the drive runs C1200R11",
       "removed its logon task \"flashwright_autorun\"", "the program says: Fw Update Done"}))
      << run.output;
  const std::string machineLine = "machine:  " + machine.Dir().string();
  EXPECT_TRUE(
      InOrder(Stage(run.output, "Summary"),
              {std::string("drive:    ") + kDrive, "firmware: C1200R10 -> C1200R11",
               "result:   confirmed at logon: the drive runs C1200R11", "elapsed:  ", machineLine,
               "fwsim show " + machine.Dir().string(), "fwsim trace " + machine.Dir().string()}))
      << run.output;

  // The machine after the run: the new firmware runs from the slot it
  // replaced, the program cleared its state and removed its task.
  const ToolRun shown = machine.Show();
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_NE(
      shown.output.find("\nDrive firmware (firmware slot log):\n"
                        "  nvme0  runs 5M2QEXF7 from slot 1; nothing pending for the next reset\n"
                        "    slots:  1 5M2QEXF7\n"
                        "  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset\n"
                        "    slots:  1 C1200R11\n\n"),
      std::string::npos)
      << shown.output;
  EXPECT_TRUE(
      InOrder(Lines(shown.output),
              {"  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset",
               "    slots:  1 C1200R11", "  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
}

// A drive that refuses every activation: three attempts, then the program's
// failure text. The program shows the text and then waits on a person; the
// job stops it once it has been quiet a while and exits with 1.
TEST(MainJob, RefusedUpdateEndsAtTheProgramsFailureText) {
  JobMachine machine(
      {{"--nvme-status", "0x10", "--sct", "1", "--sc", "0x07", "--device", "nvme1"}});
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.Job();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  const auto downloads = machine.Downloads();
  ASSERT_EQ(downloads.size() % 3, 0u);
  const std::string sent = SentLine(downloads, 3);
  const std::string refused = "the drive refused the activation: invalid firmware image";
  EXPECT_TRUE(InOrder(Stage(run.output, "The program"),
                      {sent, refused, "attempt 2: sending the image again", sent, refused,
                       "attempt 3: sending the image again", sent, refused,
                       std::string("the program reports a failure: ") + kBusy}))
      << run.output;
  EXPECT_TRUE(InOrder(Stage(run.output, "Summary"),
                      {std::string("drive:    ") + kDrive, "firmware: C1200R10 -> C1200R10",
                       std::string("result:   failed: ") + kBusy}))
      << run.output;
  EXPECT_EQ(run.output.find("== Power on"), std::string::npos) << run.output;
  // Stopped while it waited: it added nothing after the text and is gone.
  const auto debug = machine.DebugLines();
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(debug.back(), std::string("Label 1004: \"") + kBusy + "\"");
  EXPECT_FALSE(machine.ProcessLeft());
}

// A drive the program could not read (its identify data, its system
// block): the program names that failure (it once said "up to date" for
// it) and sends nothing; the summary follows the window's text.
struct UnreadDriveRow {
  const char* name;
  std::vector<std::string> fault;  // fwsim inject's options
  const char* failure;
  friend void PrintTo(const UnreadDriveRow& row, std::ostream* out) { *out << row.name; }
};

class SelectionOfAnUnreadDrive : public ::testing::TestWithParam<UnreadDriveRow> {};

TEST_P(SelectionOfAnUnreadDrive, IsAFailureNotUpToDate) {
  const UnreadDriveRow& row = GetParam();
  JobMachine machine({row.fault});
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.Job();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  const std::string failure = row.failure;
  EXPECT_TRUE(InOrder(Lines(run.output), {"the program reports a failure: " + failure,
                                          "result:   failed: " + failure}))
      << run.output;
  EXPECT_EQ(run.output.find("up to date"), std::string::npos) << run.output;
  EXPECT_TRUE(machine.Downloads().empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, SelectionOfAnUnreadDrive,
                         ::testing::Values(
                             // The selection's first vendor read, of the system block (the scan's
                             // three register reads answered).
                             UnreadDriveRow{"SystemBlock",
                                            {"--nvme-status", "0xFA", "--sct", "0", "--sc", "0x06",
                                             "--nth", "4", "--device", "nvme1"},
                                            "Get nand type Info from Sblk fail!"},
                             // Every vendor read: the scan reads no edition of the drive.
                             UnreadDriveRow{"EveryVendorRead",
                                            {"--nvme-status", "0xFA", "--sct", "0", "--sc", "0x06",
                                             "--device", "nvme1"},
                                            "Read device information fail!"},
                             // The scan's Identify Namespace (the drive's sixth Identify): no
                             // flash type, no LLF information of its own.
                             UnreadDriveRow{"IdentifyNamespace",
                                            {"--nvme-status", "0x06", "--sct", "0", "--sc", "0x06",
                                             "--nth", "6", "--device", "nvme1"},
                                            "Read device information fail!"}),
                         [](const ::testing::TestParamInfo<UnreadDriveRow>& row) {
                           return std::string(row.param.name);
                         });

// The job stopped at the power-off leaves the machine as the restart finds
// it; the drive is gone when the next run powers on and logs on: the
// program finds no drive, registers its task again and powers off for
// another restart, and the job says the update is not confirmed. So do two
// more runs, the last of which the program gives up on; the firmware "after"
// is never what fwsim show still lists of the gone drive (its new firmware,
// once a restart activated it), nor is the firmware "before".
TEST(MainJob, DriveGoneAtLogonIsNotConfirmed) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const ToolRun first = machine.Job({"--until-power-off"});
  EXPECT_EQ(first.exitCode, 0) << first.output;
  constexpr char kWaiting[] = "firmware: C1200R10 -> C1200R10 (C1200R11 waits for the next reset)";
  EXPECT_TRUE(InOrder(Lines(first.output), {"the program powered the PC off", kWaiting,
                                            "result:   waits for the restart"}))
      << first.output;
  EXPECT_EQ(first.output.find("== Power on"), std::string::npos) << first.output;

  // What the restart finds: the old firmware running, the new one in its
  // slot for the next reset, the state and the task.
  constexpr char kPending[] =
      "  nvme1  runs C1200R10 from slot 1; the next reset activates slot 1 (C1200R11)";
  const ToolRun shown = machine.Show();
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(InOrder(
      Lines(shown.output),
      {kPending, "    slots:  1 C1200R11",
       "Registry HKEY_CURRENT_USER\\SOFTWARE\\Flashwright:", "  DeviceState = 11 (0xB)",
       "  FwVerFile = \"C1200R11\"", "Scheduled tasks:", "  \"flashwright_autorun\"  /sc ONLOGON",
       std::string("    runs: ") + kProgram, "Power: off"}))
      << shown.output;

  ASSERT_EQ(Fwsim({"inject", machine.Dir().string(), "--drop", "nvme1"}).exitCode, 0);
  const ToolRun second = machine.Job();
  EXPECT_EQ(second.exitCode, 1) << second.output;
  ExpectPlainWords(second.output);
  EXPECT_TRUE(
      InOrder(Stage(second.output, "The PC is off after an earlier run"),
              {"the PC powers on (power cycle 1)", "the user logs on", "scanning for drives",
               "registered the task \"flashwright_autorun\"", "the program powered the PC off"}))
      << second.output;
  EXPECT_EQ(second.output.find("found the drive"), std::string::npos) << second.output;
  // The PC saw no drive after the restart: no firmware is told for it then.
  constexpr char kNotRead[] =
      "firmware: C1200R10 -> not read: the program found no drive after the restart";
  EXPECT_TRUE(InOrder(Stage(second.output, "Summary"),
                      {std::string("drive:    ") + kDrive, kNotRead,
                       "result:   not confirmed: the program found no drive after the restart"}))
      << second.output;

  for (const char* result : {"result:   not confirmed: the program found no drive after the "
                             "restart",
                             "result:   failed at logon: Fw Update Fail"}) {
    const ToolRun later = machine.Job();
    EXPECT_EQ(later.exitCode, 1) << later.output;
    EXPECT_TRUE(InOrder(Stage(later.output, "Summary"),
                        {std::string("drive:    ") + kDrive, kNotRead, result}))
        << later.output;
  }
  // What fwsim show lists of the gone drive, which no run read.
  EXPECT_NE(machine.Show().output.find("  nvme1  runs C1200R11 from slot 1"), std::string::npos);
}

// The program's registry values as the machine keeps them (registry.json).
json& ProgramValues(json& registry) {
  return registry["HKEY_CURRENT_USER"]["keys"]["SOFTWARE"]["keys"]["Flashwright"]["values"];
}

// Sets the program's DWORD value `name` in the machine's registry.
void SetProgramValue(const fs::path& machineFolder, const std::string& name, unsigned value) {
  json registry;
  std::ifstream(machineFolder / "registry.json") >> registry;
  json& values = ProgramValues(registry);
  for (auto it = values.begin(); it != values.end();) {
    it = (*it)["name"] == name ? values.erase(it) : it + 1;
  }
  values.push_back({{"name", name}, {"type", "REG_DWORD"}, {"value", value}});
  std::ofstream(machineFolder / "registry.json") << registry.dump();
}

// The last unconfirmed check the program allows: after this logon's it
// gives the update up.
void CountChecksUpToTheLimit(const fs::path& machineFolder) {
  SetProgramValue(machineFolder, "RebootTimes", 2);
}

// A check at logon that fails for the last time: the program clears its
// state and removes its logon task, then says "Fw Update Fail". The job
// lets it finish, so no later logon starts the program (and, unattended,
// flashes the drive again).
TEST(MainJob, FailedCheckAtLogonLeavesNoTaskBehind) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
  CountChecksUpToTheLimit(machine.Dir());
  ASSERT_EQ(Fwsim({"inject", machine.Dir().string(), "--drop", "nvme1"}).exitCode, 0);

  const ToolRun run = machine.Job();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  EXPECT_TRUE(InOrder(Stage(run.output, "The PC is off after an earlier run"),
                      {"the user logs on", "removed its logon task \"flashwright_autorun\"",
                       "the program reports a failure: Fw Update Fail"}))
      << run.output;
  EXPECT_TRUE(InOrder(Stage(run.output, "Summary"), {"result:   failed at logon: Fw Update Fail"}))
      << run.output;
  // Nothing waits any more: the summary tells of no state.
  EXPECT_EQ(run.output.find("state:"), std::string::npos) << run.output;
  const ToolRun shown = machine.Show();
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_TRUE(InOrder(Lines(shown.output), {"  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
  EXPECT_FALSE(machine.ProcessLeft());
}

// The program's "FW on device is already up to date!" comes when it sends
// nothing, whatever the reason: the summary says what the drive runs and
// what the package's mapping gives for it, and only a drive that runs the
// package's firmware is done.
TEST(MainJob, NothingSentIsSummarisedByWhatTheDriveRuns) {
  struct Case {
    const char* firmware;  // what the drive runs
    int exitCode;
    std::vector<std::string> said;  // in the program's stage, then the summary
  };
  const Case cases[] = {
      {"C1200R11",
       0,
       {"selected it: it runs C1200R11; the package maps C1200R11\\R74B to no folder",
        "firmware: C1200R11 -> C1200R11",
        "result:   nothing to do: the drive already runs the package's firmware C1200R11"}},
      {"C1200R09",
       1,
       {"selected it: it runs C1200R09; the package maps C1200R09\\R74B to no folder",
        "firmware: C1200R09 -> C1200R09",
        "result:   not updated: the drive runs C1200R09 and the package maps C1200R09\\R74B to "
        "no folder (the package holds C1200R11; its mapping sends C1200R10\\R74B to "
        "C1200R11)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    JobMachine machine({}, [&](json& description) {
      for (json& controller : description["pci"]) {
        if (controller["key"] == "nvme1") controller["model"]["firmwareRevision"] = c.firmware;
      }
    });
    ASSERT_TRUE(machine.Ready());
    const ToolRun run = machine.Job();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    ExpectPlainWords(run.output);
    EXPECT_TRUE(InOrder(Lines(run.output), c.said)) << run.output;
    EXPECT_TRUE(machine.Downloads().empty());
  }
}

// A package whose mapping sends the drive's firmware to a folder the package
// does not have: the program has nothing to send and says the drive is up to
// date, and the summary says the folder is missing (it once read as a
// mapping to firmware other than the package's).
TEST(MainJob, AFirmwareFolderMissingFromThePackageIsSaidToBeMissing) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const BuildCopy build([](const fs::path& res) { fs::remove_all(res / "C1200R11"); });
  const ToolRun run = machine.JobWith(build.Path());
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  EXPECT_TRUE(InOrder(
      Lines(run.output),
      {"selected it: it runs C1200R10; the package maps it to its folder C1200R11\\",
       "the window says: FW on device is already up to date!", "firmware: C1200R10 -> C1200R10",
       "result:   not updated: the drive runs C1200R10 and the package maps C1200R10\\R74B to "
       "its folder C1200R11\\, which is missing from the package (the package holds no "
       "firmware; its mapping sends C1200R10\\R74B to C1200R11)"}))
      << run.output;
  EXPECT_TRUE(machine.Downloads().empty());
}

// A drive behind a USB bridge through which no Identify gets an answer:
// the program lists it without a name and says it could not read the drive
// (it once said "up to date"), selecting nothing on it. No update was done,
// and the job says it failed, in the words the README gives.
TEST(MainJob, DriveThatCannotBeReadIsAFailure) {
  JobMachine machine(
      {{"--nvme-status", "0x06", "--sct", "0", "--sc", "0x06", "--device", "usb0.port1"}}, {},
      "usb-qrx");
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.Job();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  EXPECT_TRUE(InOrder(
      Lines(run.output),
      {"found a drive it read no model or serial from (it lists it as \"Quenrix Disk\")",
       "the program reports a failure: Read device information fail!",
       "drive:    a drive the program read no model or serial from (listed as \"Quenrix Disk\")",
       "firmware: not read from the drive", "result:   failed: Read device information fail!"}))
      << run.output;
  EXPECT_EQ(run.output.find("up to date"), std::string::npos) << run.output;
  // What the README says of such a drive: the window's text, then the
  // summary's lines, each as the job prints it.
  const ReadmeQuotes readme = ReadmeParagraph("answers none of its Identify commands");
  ASSERT_FALSE(readme.quoted.empty());
  ASSERT_FALSE(readme.code.empty());
  for (const std::string& text : readme.quoted) {
    EXPECT_NE(run.output.find("the program reports a failure: " + text), std::string::npos) << text;
  }
  const std::vector<std::string> summary = Stage(run.output, "Summary");
  for (const std::string& text : readme.code) {
    EXPECT_TRUE(std::any_of(summary.begin(), summary.end(), [&](const std::string& line) {
      return line.ends_with(" " + text);
    })) << text;
  }
}

// Ctrl-C once the program has stored its state and registered its task,
// before any restart (the user holds no right to shut the PC down, so the
// program cannot power it off): the job tells what the machine waits for
// and what to do. The next run restarts the PC before the check, so the
// check never counts a run without a power cycle as a restart.
TEST(MainJob, InterruptedRunIsResumedWithARestart) {
  JobMachine machine({}, [](json& description) {
    description["os"]["denied_privileges"] = json::array({"SeShutdownPrivilege"});
  });
  ASSERT_TRUE(machine.Ready());
  const ToolRun first = machine.JobInterruptedAt("registered the task");
  EXPECT_EQ(first.exitCode, 130) << first.output;
  const std::string folder = machine.Dir().string();
  EXPECT_TRUE(
      InOrder(Stage(first.output, "Summary"),
              {"firmware: C1200R10 -> C1200R10 (C1200R11 waits for the next reset)",
               "result:   interrupted",
               "state:    the PC is on; the program's check of the update waits for a restart "
               "(DeviceState 11, logon task \"flashwright_autorun\"); nvme1 holds C1200R11 for its "
               "next reset",
               "next:     run again to restart the PC and log on, or do it yourself: "}))
      << first.output;
  // The commands it names, on that line: the machine's power cycle, then the logon.
  const std::vector<std::string> summary = Stage(first.output, "Summary");
  const auto next = std::find_if(summary.begin(), summary.end(), [](const std::string& line) {
    return line.rfind("  next:", 0) == 0;
  });
  ASSERT_NE(next, summary.end()) << first.output;
  const std::size_t cycle = next->find("fwsim power-cycle " + folder + ", then ");
  EXPECT_NE(cycle, std::string::npos) << *next;
  EXPECT_TRUE(next->ends_with("fwsim logon " + folder)) << *next;
  EXPECT_FALSE(machine.ProcessLeft());

  machine.Edit([](json& description) { description["os"].erase("denied_privileges"); });
  const ToolRun second = machine.Job();
  EXPECT_EQ(second.exitCode, 0) << second.output;
  ExpectPlainWords(second.output);
  EXPECT_TRUE(InOrder(
      Stage(second.output, "An earlier run left the update waiting for a restart"),
      {"the PC restarts (power cycle 1)", "the user logs on: the task \"flashwright_autorun\"",
       "confirmed: after the restart the drive runs C1200R11", "removed its logon task"}))
      << second.output;
  EXPECT_EQ(second.output.find("== The program"), std::string::npos) << second.output;
  EXPECT_TRUE(InOrder(
      Stage(second.output, "Summary"),
      {"firmware: C1200R10 -> C1200R11", "result:   confirmed at logon: the drive runs C1200R11"}))
      << second.output;
  const ToolRun shown = machine.Show();
  EXPECT_TRUE(InOrder(Lines(shown.output),
                      {"  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset",
                       "  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
}

// Ctrl-C while the image goes out: the job stops the program and tells the
// pieces it sent, every one the program logged, also those it logged after
// the job's last look at its output. The job is held still while the program
// logs one more piece, so that its last look comes before that piece.
TEST(MainJob, InterruptedSendCountsEveryPieceTheProgramSent) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const auto logged = [&] {
    const std::vector<std::string> lines = machine.DebugLines();
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(),
        [](const std::string& line) { return line.find("dataToTx: ") != std::string::npos; }));
  };
  RunningJob job(machine);
  ASSERT_TRUE(job.Until([&] { return logged() >= 1; })) << job.Output();
  job.Signal(SIGSTOP);
  const std::size_t seen = logged();
  const bool more = job.Until([&] { return logged() > seen; });
  job.Signal(SIGINT);
  job.Signal(SIGCONT);
  const ToolRun run = job.Finish();
  ASSERT_TRUE(more) << run.output;
  EXPECT_EQ(run.exitCode, 130) << run.output;
  const std::size_t pieces = logged();
  // The program logs a piece once the drive has taken it: a stop between the
  // two leaves one more in the trace.
  const auto downloads = machine.Downloads();
  ASSERT_GE(downloads.size(), pieces);
  ASSERT_LE(downloads.size(), pieces + 1);
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < pieces; ++i) bytes += downloads[i].bytes;
  EXPECT_TRUE(
      InOrder(Stage(run.output, "The program"),
              {"sent part of the image: " + std::to_string(pieces) + " pieces, " +
               std::to_string(bytes / 1024) + " KiB (the send stopped before the activation)"}))
      << run.output;
  EXPECT_TRUE(InOrder(Stage(run.output, "Summary"), {"result:   interrupted"})) << run.output;
}

// SIGTERM (kill, timeout, a cancelled CI job) and SIGHUP (sent by kill here;
// a terminal that closes sends it too, stop_signals_test.cpp) are taken as
// Ctrl-C is, once the program has registered its task (the user holds no
// right to shut the PC down, so the program cannot power it off meanwhile):
// the job stops its program, says what is left, takes its own file of the
// programs' debugger output away (from the temporary folder TMPDIR names) and
// tells the signal in its exit code. `timeout`, sent SIGTERM itself, sends it
// on to the job and then to the job's whole process group; its time (a day)
// is never reached here.
TEST(MainJob, SigtermAndSighupAreTakenAsCtrlCIs) {
  const struct {
    const char* row;
    std::vector<std::string> startedBy;
    int signal;
    int exitCode;
    const char* result;
  } cases[] = {
      {"kill", {}, SIGTERM, 143, "result:   interrupted by SIGTERM"},
      {"timeout", {"/usr/bin/timeout", "1d"}, SIGTERM, 143, "result:   interrupted by SIGTERM"},
      {"kill -HUP", {}, SIGHUP, 129, "result:   interrupted by SIGHUP"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.row);
    JobMachine machine({}, [](json& description) {
      description["os"]["denied_privileges"] = json::array({"SeShutdownPrivilege"});
    });
    ASSERT_TRUE(machine.Ready());
    const fs::path temp = machine.Scratch() / "tmp";
    fs::create_directories(temp);
    std::vector<std::string> words = each.startedBy;
    words.insert(words.end(), {MAIN_JOB, BUILD_FOLDER});
    RunningJob job(words,
                   {"FLASHWRIGHT_MACHINE=" + machine.Dir().string(), "TMPDIR=" + temp.string()},
                   machine.Scratch());
    if (job.Until([&] { return job.Output().find("registered the task") != std::string::npos; })) {
      job.Signal(each.signal);
    }
    const ToolRun run = job.Finish();
    EXPECT_EQ(run.exitCode, each.exitCode) << run.output;
    EXPECT_TRUE(
        InOrder(Stage(run.output, "Summary"),
                {each.result,
                 "state:    the PC is on; the program's check of the update waits for a restart "
                 "(DeviceState 11, logon task \"flashwright_autorun\")",
                 "next:     run again to restart the PC and log on"}))
        << run.output;
    EXPECT_FALSE(machine.ProcessLeft());
    machine.EndProcessesLeft();
    EXPECT_EQ(JobFilesIn(temp), std::vector<fs::path>{});
  }
}

// The commands under "to look further:", each on its line.
std::vector<std::string> LookFurther(const std::string& output) {
  std::vector<std::string> commands;
  bool inside = false;
  for (const std::string& line : Lines(output)) {
    if (line == "  to look further:") {
      inside = true;
    } else if (inside && line.rfind("    ", 0) == 0 && line.rfind("        ", 0) != 0) {
      commands.push_back(line.substr(4));
    }
  }
  return commands;
}

// FLASHWRIGHT_MACHINE relative to the folder the user stands in, which is
// not the repository: the job takes that machine, and the commands its
// summary gives work from there.
TEST(MainJob, RelativeMachineFolderIsTakenFromWhereTheUserStands) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const fs::path here = BUILD_FOLDER;
  const ToolRun run = machine.JobInShell("$JOB", here, fs::relative(machine.Dir(), here).string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::vector<std::string> summary = Stage(run.output, "Summary");
  EXPECT_TRUE(InOrder(
      summary, {"result:   confirmed at logon", "    sim/fwsim show " + machine.Dir().string()}))
      << run.output;
  EXPECT_NE(std::find(summary.begin(), summary.end(), "  machine:  " + machine.Dir().string()),
            summary.end())
      << run.output;
  const std::vector<std::string> commands = LookFurther(run.output);
  ASSERT_EQ(commands.size(), 3u) << run.output;
  for (const std::string& command : commands) {
    const ToolRun looked = sim_test::RunProgram(
        "/bin/bash", {"-c", "cd " + ShellQuote(here.string()) + " && " + command});
    EXPECT_EQ(looked.exitCode, 0) << command << "\n" << looked.output;
    // The trace's lines are what the summary says: the drives' last
    // requests, not the registry's and the processes' records that follow
    // them at the end of a run.
    if (command.find(" trace ") == std::string::npos) continue;
    const std::vector<std::string> lines = Lines(looked.output);
    EXPECT_EQ(lines.size(), 40u) << looked.output;
    for (const std::string& line : lines) {
      EXPECT_NE(line.find(" nvme"), std::string::npos) << line;
      EXPECT_EQ(line.find(" registry "), std::string::npos) << line;
      EXPECT_EQ(line.find(" process-"), std::string::npos) << line;
    }
  }
}

// The output piped into a reader that stops after a few lines: the job
// still carries the update through, says nothing of a broken pipe and
// exits with the update's result.
TEST(MainJob, ReaderThatGoesAwayStopsTheLinesNotTheUpdate) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.JobInShell("$JOB | head -n 3; exit ${PIPESTATUS[0]}",
                                         machine.Dir().parent_path(), machine.Dir().string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(Lines(run.output).size(), 3u) << run.output;
  for (const char* broken : {"Traceback", "BrokenPipe", "Exception"}) {
    EXPECT_EQ(run.output.find(broken), std::string::npos) << run.output;
  }
  const ToolRun shown = machine.Show();
  EXPECT_TRUE(InOrder(Lines(shown.output),
                      {"  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset",
                       "  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
}

// scripts/run piped into a reader that takes its first line only: the
// wrapper's later lines fail quietly, the update goes through and the exit
// code is the job's. (The wrapper's set-up and build are stand-ins here that
// go on once the reader has gone; the job is this tree's.)
TEST(MainJob, RunIntoAReaderThatStopsAtOnceCarriesTheUpdateThrough) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  test_support::TempFolder folder;
  const fs::path& repo = folder.Path();
  fs::create_directories(repo / "scripts");
  fs::create_directories(repo / "bin");
  fs::create_directories(repo / "build");
  fs::copy_file(fs::path(MAIN_JOB).parent_path() / "run", repo / "scripts" / "run");
  fs::create_symlink(MAIN_JOB, repo / "scripts" / "main-job");
  fs::create_symlink(BUILD_FOLDER, repo / "build" / "release");
  const auto script = [](const fs::path& file, const std::string& text) {
    std::ofstream(file) << "#!/bin/sh\n" << text;
    fs::permissions(file, fs::perms::owner_all);
  };
  script(repo / "scripts" / "setup", "while [ ! -e reader-gone ]; do sleep 0.01; done\n");
  script(repo / "bin" / "cmake", "exit 0\n");
  const ToolRun run =
      machine.JobInShell("PATH=" + ShellQuote((repo / "bin").string()) +
                             ":$PATH scripts/run | { head -n 1; exec 0<&-; touch reader-gone; }; "
                             "exit ${PIPESTATUS[0]}",
                         repo, machine.Dir().string());
  EXPECT_EQ(run.exitCode, 0) << run.output;
  // The first line, and nothing of a broken pipe.
  EXPECT_EQ(Lines(run.output),
            std::vector<std::string>{"Setting up and building the release configuration (log: " +
                                     (repo / "build" / "run-build.log").string() + ")"})
      << run.output;
  const ToolRun shown = machine.Show();
  EXPECT_TRUE(InOrder(Lines(shown.output),
                      {"  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset",
                       "  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
}

TEST(MainJob, RefusesAFolderWithoutAMachine) {
  test_support::TempFolder folder;
  const fs::path missing = folder.Path() / "mistyped";
  const ToolRun run =
      sim_test::RunProgram(MAIN_JOB, {BUILD_FOLDER}, {"FLASHWRIGHT_MACHINE=" + missing.string()});
  EXPECT_EQ(run.exitCode, 2) << run.output;
  EXPECT_NE(run.output.find("no machine in " + missing.string()), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(missing));
}

// A machine.json the machine's loader refuses (not JSON, no object, not
// UTF-8, not a machine, a person's setting of the wrong kind): the job says
// why in one line, fwsim show's refusal with the file's whole path and the
// field, exits with 2 and changes nothing of the machine.
TEST(MainJob, MachineItCannotUseIsRefusedInOneLine) {
  struct Case {
    const char* name;
    std::string content;
    std::string says;  // after the file's name
  };
  const Case cases[] = {
      {"not JSON", "{\"pci\": [", ": not JSON"},
      {"an array", "[]", ": the document is not a JSON object"},
      {"not UTF-8", "{\"format\": 1, \"template\": \"d\xff\xfe\"}", ""},
      {"JSON that is no machine", "{\"pci\": 5}", ": pci: 5 is not a list"},
      // Deeper than any reader that recurses can walk.
      {"a field nested 2000 deep", test_support::NestedMachineText("deep", 2000, false),
       ": " + test_support::TooDeepMessage("deep", false)},
      {"a field nested 100000 deep", test_support::NestedMachineText("deep", 100000, false),
       ": " + test_support::TooDeepMessage("deep", false)},
      {"faults nested 100000 deep", test_support::NestedMachineText("faults", 100000, true),
       ": " + test_support::TooDeepMessage("faults", true)},
      {"message_boxes of the wrong kind",
       [] {
         json description = *sim::BuildTemplate("default");
         description["message_boxes"] = json::array({"yes"});
         return description.dump(2);
       }(),
       ": message_boxes: not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    const fs::path file = machine.Dir() / "machine.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.content;
    const ToolRun run = machine.Job();
    ExpectRefusedInOneLine(
        run, "main job: the machine cannot be used: fwsim show: " + file.string() + c.says);
    EXPECT_EQ(machine.File("machine.json"), c.content);
    EXPECT_FALSE(fs::exists(machine.Dir() / "drive_c" / "Program Files" / "Flashwright"));
  }
}

// A run's FLASHWRIGHT_CLOCK_SCALE that the clock cannot take (a blank before
// the number too) is refused in one line before the job installs anything.
TEST(MainJob, AClockScaleItCannotTakeIsRefusedInOneLine) {
  for (const char* value : {"abc", " 2"}) {
    SCOPED_TRACE(value);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    const std::string setting = std::string("FLASHWRIGHT_CLOCK_SCALE=") + value;
    ExpectRefusedInOneLine(machine.JobWith(BUILD_FOLDER, {setting}),
                           "main job: the machine cannot be used: fwsim show: " + setting +
                               ": not a clock scale (a number from 1e-06 to 1e+09)");
    EXPECT_FALSE(fs::exists(machine.ProgramFolder()));
  }
}

// Two jobs on one machine: the second, started while the first one's program
// works on the drive, says in one line that the machine is in use and exits
// with 2. It starts no program and touches neither the machine nor its logs:
// the first job carries its update through as it would alone. (The first job
// is held still meanwhile, so that it is still at its update however slowly a
// loaded host starts the second; its program works on.)
TEST(MainJob, ASecondJobWhileTheFirstRunsTouchesNothing) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  RunningJob first(machine);
  ASSERT_TRUE(first.Until([&] {
    return first.Output().find("checked the package's image") != std::string::npos;
  })) << first.Output();
  first.Signal(SIGSTOP);
  const ToolRun second = machine.Job();
  first.Signal(SIGCONT);
  ExpectRefusedInOneLine(second, "the machine " + machine.Dir().string() +
                                     " is in use by another job: run again once that job "
                                     "has ended");
  const ToolRun run = first.Finish();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectPlainWords(run.output);
  EXPECT_TRUE(InOrder(Lines(run.output),
                      {SentLine(machine.Downloads(), 1), "registered the task",
                       "the program powered the PC off", "the program says: Fw Update Done",
                       "result:   confirmed at logon: the drive runs C1200R11"}))
      << run.output;
  EXPECT_EQ(run.output.find("another Flashwright"), std::string::npos) << run.output;
  // One program ran at a time, and the log of their output is the first
  // job's alone, whole from its start.
  for (const std::string& line : machine.DebugLines()) {
    EXPECT_EQ(line.find("Another Flashwright is running"), std::string::npos) << line;
  }
  const std::string output = machine.File("program-output.log");
  EXPECT_EQ(output.find('\0'), std::string::npos);
  EXPECT_EQ(output.rfind("Powered on (power cycle 1)"), output.find("Powered on")) << output;
}

// A package the program cannot use: the job refuses it in one line before
// the program runs, and says what is wrong with it.
TEST(MainJob, PackageItCannotUseIsRefusedInOneLine) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string says;  // after the package's folder
  };
  const Case cases[] = {
      // Without it the program would say "up to date" for every drive.
      {"no mapping file", [](const fs::path& res) { fs::remove(res / "fwversion_mapping.ini"); },
       "the package has no mapping file: {RES}/fwversion_mapping.ini is missing"},
      {"a link to nothing",
       [](const fs::path& res) { fs::create_symlink("/nonexistent/fw.bin", res / "gone.bin"); },
       "cannot install the package in {MACHINE}/drive_c/Program Files/Flashwright: "
       "{RES}/gone.bin: a link to /nonexistent/fw.bin, which does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    const BuildCopy build(c.change);
    std::string says = c.says;
    for (const auto& [mark, path] :
         {std::pair<std::string, fs::path>{"{RES}", build.Path() / "package" / "Res"},
          {"{MACHINE}", machine.Dir()}}) {
      if (const std::size_t at = says.find(mark); at != std::string::npos) {
        says.replace(at, mark.size(), path.string());
      }
    }
    const ToolRun run = machine.JobWith(build.Path());
    ExpectRefusedInOneLine(run, says);
    EXPECT_TRUE(machine.Downloads().empty());
  }
}

// The name the program holds while it runs on the PC.
constexpr char kOneProgramName[] = "Global\\Flashwright.OneProgramPerPC";

// A stand-in for fwsim in `build` that runs the real one and starts a
// process of the machine that holds the program's name until `release`
// closes: another Flashwright that started after the job looked (once the
// job's first fwsim show has answered), or before the job's logon (someone
// powered the PC on and started it; the logon then finds the PC on).
class LateOtherProgram {
 public:
  enum class When { kAfterTheJobLooked, kBeforeTheLogon };

  LateOtherProgram(const BuildCopy& build, When when) {
    const fs::path fwsim = build.Path() / "sim" / "fwsim";
    const std::string real = ShellQuote(fs::read_symlink(fwsim).string());
    fs::remove(fwsim);
    const fs::path input = build.Path() / "holder-input";
    const fs::path answer = build.Path() / "holder-answer";
    ::mkfifo(input.c_str(), 0600);
    ::mkfifo(answer.c_str(), 0600);
    // Held open here, so the holder's input stays open until this ends.
    release_ = ::open(input.c_str(), O_RDWR | O_CLOEXEC);
    const fs::path started = build.Path() / "holder-started";
    const std::string hold = ShellQuote(sim_test::TestProgramPath("named_mutex_probe").string()) +
                             " " + ShellQuote(kOneProgramName) + " hold < " +
                             ShellQuote(input.string()) + " > " + ShellQuote(answer.string()) +
                             " 2>/dev/null &\nread held < " + ShellQuote(answer.string()) +
                             "\ntouch " + ShellQuote(started.string()) + "\n";
    std::ofstream script(fwsim);
    script << "#!/bin/sh\n"
           << "[ -e " << ShellQuote(started.string()) << " ] && exec " << real << " \"$@\"\n";
    if (when == When::kAfterTheJobLooked) {
      script << "[ \"$1\" = show ] || exec " << real << " \"$@\"\n"
             << real << " \"$@\" || exit $?\n"
             << hold;
    } else {
      script << "[ \"$1\" = logon ] || exec " << real << " \"$@\"\n"
             << real << " power-cycle \"$2\" > /dev/null || exit $?\n"
             << hold << "exec " << real << " \"$@\"\n";
    }
    script.close();
    fs::permissions(fwsim, fs::perms::owner_all);
  }
  ~LateOtherProgram() {
    if (release_ >= 0) ::close(release_);
  }
  LateOtherProgram(const LateOtherProgram&) = delete;
  LateOtherProgram& operator=(const LateOtherProgram&) = delete;

 private:
  int release_ = -1;
};

// The program ends at once with 183 when another Flashwright started on the
// PC after the job looked (the job finds one that runs before): the job
// says so where it meets it, in the program's run and in the check at
// logon, tells nothing of the other program's work as this run's and
// leaves the machine as it was. Met at logon after a whole run (someone
// powered the PC on and started the other before the job's logon), the
// drive was restarted and read by no program since.
TEST(MainJob, AProgramThatEndsBecauseAnotherRunsIsReportedAsSuch) {
  constexpr char kEnded[] =
      "another Flashwright runs on this PC: the program ended at once (exit code 183) and "
      "touched no drive";
  const struct {
    const char* row;
    bool untilPowerOff;  // a first run leaves the check at logon waiting, the PC back on
    LateOtherProgram::When when;
    std::string result;
    const char* firmware;  // in the summary; empty: not checked
  } cases[] = {
      {"the program's run", false, LateOtherProgram::When::kAfterTheJobLooked,
       std::string("result:   failed: ") + kEnded, ""},
      {"the check at logon", true, LateOtherProgram::When::kAfterTheJobLooked,
       std::string("result:   failed at logon: ") + kEnded, "firmware: C1200R10 -> not read"},
      {"the check at logon after the run", false, LateOtherProgram::When::kBeforeTheLogon,
       std::string("result:   failed at logon: ") + kEnded, "firmware: C1200R10 -> not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    if (c.untilPowerOff) {
      ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
      // The other program starts on a PC that is on: one that is off runs none.
      ASSERT_EQ(Fwsim({"power-cycle", machine.Dir().string()}).exitCode, 0);
    }
    const BuildCopy build([](const fs::path&) {});
    const LateOtherProgram other(build, c.when);
    // The job's program runs before the other starts.
    const bool whole = c.when == LateOtherProgram::When::kBeforeTheLogon;
    const std::size_t sent = machine.Downloads().size();
    const std::string registry = machine.File("registry.json");
    const ToolRun run = machine.JobWith(build.Path());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    ExpectPlainWords(run.output);
    std::vector<std::string> said = {
        "the program ended at once: another Flashwright runs on this PC (exit code 183); it "
        "touched no drive",
        c.result, "state:    another Flashwright runs on this PC; the job left the machine to it",
        "next:     run again once it has ended"};
    if (*c.firmware != '\0') said.insert(said.begin() + 1, c.firmware);
    EXPECT_TRUE(InOrder(Lines(run.output), said)) << run.output;
    EXPECT_EQ(run.output.find("Another Flashwright is running"), std::string::npos) << run.output;
    if (whole) {
      EXPECT_TRUE(InOrder(Stage(run.output, "The program"), {"the program powered the PC off"}))
          << run.output;
      continue;
    }
    EXPECT_EQ(run.output.find("power-cycle"), std::string::npos) << run.output;
    EXPECT_EQ(machine.Downloads().size(), sent);
    EXPECT_EQ(machine.File("registry.json"), registry);
  }
}

// Another Flashwright runs on the PC when the job starts: a program
// started by hand with its window open, or a process that holds the
// program's name while the check after the restart waits (the PC on again:
// one that is off runs no program). The job finds it before it
// installs anything and leaves the machine to it in one line: the program's
// folder as it was (its Res\, its Flashwright.exe, its setting.ini), no
// restart, no logon, no request, no value of the program's changed.
TEST(MainJob, AProgramRunningOnThePcIsFoundBeforeTheJobInstallsAnything) {
  for (const bool byHand : {true, false}) {
    SCOPED_TRACE(byHand ? "a program started by hand" : "the name held, the check waiting");
    // A drive on the package's firmware has nothing to send: a first job
    // installs the program and is done.
    JobMachine machine({}, [&](json& description) {
      if (!byHand) return;
      for (json& controller : description["pci"]) {
        if (controller["key"] == "nvme1") controller["model"]["firmwareRevision"] = "C1200R11";
      }
    });
    ASSERT_TRUE(machine.Ready());
    ASSERT_EQ(machine
                  .Job(byHand ? std::vector<std::string>{}
                              : std::vector<std::string>{"--until-power-off"})
                  .exitCode,
              0);
    if (!byHand) {
      ASSERT_EQ(Fwsim({"power-cycle", machine.Dir().string()}).exitCode, 0);
    }
    std::unique_ptr<ProgramByHand> program;
    std::unique_ptr<sim_test::NamedMutexHolder> holder;
    if (byHand) {
      // Without its unattended settings it waits on the person.
      ASSERT_TRUE(fs::remove(machine.ProgramFolder() / "setting.ini"));
      program = std::make_unique<ProgramByHand>(machine);
      ASSERT_TRUE(program->Until([&] {
        return machine.Show().output.find(std::string("\n  ") + kOneProgramName + "\n") !=
               std::string::npos;
      })) << program->Output();
    } else {
      holder = std::make_unique<sim_test::NamedMutexHolder>(
          kOneProgramName,
          std::vector<std::string>{"FLASHWRIGHT_MACHINE=" + machine.Dir().string()});
      ASSERT_EQ(holder->Answer(), "handle=1 error=0\n");
    }
    const auto folder = FolderState(machine.ProgramFolder());
    const std::string registry = machine.File("registry.json");
    const std::size_t sent = machine.Downloads().size();
    const std::size_t records = sim::Trace::ReadFile(machine.Dir() / "trace.jsonl").size();
    const ToolRun run = machine.Job();
    const auto after = sim::Trace::ReadFile(machine.Dir() / "trace.jsonl");
    const std::string line = "main job: another Flashwright runs on the machine " +
                             machine.Dir().string() + ": run again once it has ended";
    ExpectRefusedInOneLine(run, line);
    EXPECT_EQ(Lines(run.output), std::vector<std::string>{line});
    EXPECT_TRUE(ReadmeSays("main job: another Flashwright", line, machine.Dir()));
    EXPECT_EQ(FolderState(machine.ProgramFolder()), folder);
    EXPECT_EQ(machine.File("registry.json"), registry);
    EXPECT_EQ(machine.Downloads().size(), sent);
    // Only the records of the processes that looked: no power-on, no logon.
    for (std::size_t i = records; i < after.size(); ++i) {
      EXPECT_NE(after[i].value("type", ""), "power-cycle") << after[i].dump();
      EXPECT_NE(after[i].value("type", ""), "logon-task") << after[i].dump();
    }
    // The other program runs on.
    EXPECT_NE(machine.Show().output.find(std::string("\n  ") + kOneProgramName + "\n"),
              std::string::npos);
  }
}

// Under a display, while the job's program waits on its power-off question
// (nobody answers it), someone logs on by hand, so that the task the program
// registered starts a second program, and starts the program by hand: each
// ends at once with 183, its box answered. The job tells of its own program
// alone (no box of theirs, no end at once), and once the person has ended
// that program at its question, of what it did.
TEST(MainJob, AnotherFlashwrightsRecordsAreNotTheJobsProgramsOwn) {
  JobMachine machine({}, [](json& description) {
    description["message_boxes"] = {
        {"answers", json::array({{{"text", "Another Flashwright"}, {"answer", "ok"}}})}};
    description["user_actions"] =
        json::array({{{"after_message", kSelectResult}, {"click", kUpdateButton}}});
  });
  ASSERT_TRUE(machine.Ready());
  RunningJob job(machine, {}, true);
  const auto registered = [&] {
    for (const std::string& line : machine.DebugLines()) {
      if (line.find("has successfully been created") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(job.Until(registered)) << job.Output();
  const ToolRun logon = Fwsim({"logon", machine.Dir().string()});
  EXPECT_NE(logon.output.find("task \"flashwright_autorun\": exit code 183"), std::string::npos)
      << logon.output;
  const ToolRun byHand = sim_test::RunProgram(
      machine.ProgramFolder() / "Flashwright.exe", {},
      {"FLASHWRIGHT_MACHINE=" + machine.Dir().string(), "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(byHand.exitCode, 183) << byHand.output;
  const std::vector<pid_t> programs = machine.Programs();
  EXPECT_EQ(programs.size(), 1u);
  for (const pid_t program : programs) ::kill(program, SIGKILL);
  const ToolRun run = job.Finish();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  for (const char* other : {"Another Flashwright", "another Flashwright", "ended at once"}) {
    EXPECT_EQ(run.output.find(other), std::string::npos) << run.output;
  }
  EXPECT_TRUE(InOrder(
      Stage(run.output, "The program"),
      {"found the drive QRX QC1200 512GB QC12A0000000001", SentLine(machine.Downloads(), 1),
       "the drive took the new firmware", "stored its state for the check after the restart",
       "registered the task \"flashwright_autorun\""}))
      << run.output;
  EXPECT_TRUE(InOrder(
      Stage(run.output, "Summary"),
      {"firmware: C1200R10 -> C1200R10 (C1200R11 waits for the next reset)",
       "result:   not confirmed: the update waits for a restart the program did not start"}))
      << run.output;
  EXPECT_TRUE(InOrder(Lines(machine.Show().output),
                      {"  DeviceState = 11 (0xB)", "  \"flashwright_autorun\"  /sc ONLOGON"}));
}

// The default machine, which XDG_DATA_HOME places, held by a job: a second
// job says so in one line before it reads anything of the machine (fwsim
// show would load its drives and save their state): not a file of it
// changes.
TEST(MainJob, ASecondJobOnTheDefaultMachineTakesTheLockFirst) {
  test_support::TempFolder data;
  const fs::path dir = data.Path() / "flashwright" / "machines" / "default";
  ASSERT_EQ(Fwsim({"new", dir.string(), "--template", "default"}).exitCode, 0);
  ASSERT_EQ(Fwsim({"show", dir.string()}).exitCode, 0);  // the drives' state files are there
  const auto files = FolderState(dir);
  const int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const ToolRun run = sim_test::RunProgram(
      MAIN_JOB, {BUILD_FOLDER}, {"FLASHWRIGHT_MACHINE=", "XDG_DATA_HOME=" + data.Path().string()});
  ::close(held);
  ExpectRefusedInOneLine(run, "the machine " + dir.string() +
                                  " is in use by another job: run again once that job has "
                                  "ended");
  EXPECT_EQ(FolderState(dir), files);
}

// A display named but not there: the program's window could not open. The
// job says so in one line, as the README has it, before it installs or
// starts anything.
TEST(MainJob, ADisplayThatCannotBeOpenedIsRefusedInOneLine) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X12345"));
  const std::string description = machine.File("machine.json");
  const ToolRun run =
      machine.JobWith(BUILD_FOLDER, {"DISPLAY=:12345", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="});
  const std::string line =
      "main job: the display DISPLAY=:12345 cannot be opened: no X server at "
      "/tmp/.X11-unix/X12345 (No such file or directory); without DISPLAY and WAYLAND_DISPLAY "
      "the program runs offscreen and unattended";
  ExpectRefusedInOneLine(run, line);
  EXPECT_EQ(Lines(run.output), std::vector<std::string>{line});
  EXPECT_TRUE(ReadmeSays("DISPLAY=:12345", line, machine.Dir()));
  EXPECT_FALSE(fs::exists(machine.ProgramFolder()));
  EXPECT_EQ(machine.File("machine.json"), description);
}

// The update button pressed by the person at the screen, the power-off
// question answered No, then the quit button, which removes the logon task
// while the check after the restart still waits: not confirmed. The next
// run restarts the PC and starts the program as the user would, and the
// check confirms the update; so do the commands the summary gives.
TEST(MainJob, CheckLeftWithoutALogonTaskIsStartedByTheUser) {
  JobMachine machine({}, [](json& description) {
    description["message_boxes"] = {
        {"answers", json::array({{{"text", "Shutdown the host"}, {"answer", "no"}},
                                 {{"text", "Fw Update Done"}, {"answer", "ok"}}})}};
    description["user_actions"] = json::array(
        {{{"after_message", kSelectResult}, {"click", kUpdateButton}},
         {{"after_debug_output", "Shutdown the host and restart"}, {"click", kQuitButton}}});
  });
  ASSERT_TRUE(machine.Ready());
  const ToolRun first = machine.JobOnDisplay();
  EXPECT_EQ(first.exitCode, 1) << first.output;
  ExpectPlainWords(first.output);
  const std::string folder = machine.Dir().string();
  EXPECT_TRUE(InOrder(
      Lines(first.output),
      {"A window opens: click the button with the upward arrow", "the drive took the new firmware",
       "stored its state for the check after the restart",
       "the program asks: \"Device power must be cutted before the next step.",
       "removed its logon task \"flashwright_autorun\"",
       "result:   not confirmed: the update waits for a restart the program did not start",
       std::string("state:    the PC is on; the program's check of the update waits for a "
                   "restart (DeviceState 11; no logon task starts the program); nvme1 holds "
                   "C1200R11 for its next reset"),
       "next:     run again to restart the PC and start the program, or do it yourself: "}))
      << first.output;
  EXPECT_EQ(first.output.find("== Power on"), std::string::npos) << first.output;
  ASSERT_TRUE(
      InOrder(Lines(machine.Show().output), {"  DeviceState = 11 (0xB)", "Scheduled tasks: none"}));

  // The same machine twice: one follows the summary's commands, the other
  // runs the job again.
  test_support::TempFolder twinFolder;
  const fs::path twin = twinFolder.Path() / "machine";
  fs::copy(machine.Dir(), twin, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

  const std::vector<std::string> summary = Stage(first.output, "Summary");
  const auto next = std::find_if(summary.begin(), summary.end(), [](const std::string& line) {
    return line.rfind("  next:", 0) == 0;
  });
  ASSERT_NE(next, summary.end());
  const std::string commands = next->substr(next->find("do it yourself: ") + 16);
  const std::size_t then = commands.find(", then ");
  ASSERT_NE(then, std::string::npos) << commands;
  // From where the job ran, as the summary writes them for. (The program's
  // exit code tells nothing: what it did is in the machine.)
  const ToolRun restarted = sim_test::RunProgram("/bin/bash", {"-c", commands.substr(0, then)});
  EXPECT_EQ(restarted.exitCode, 0) << commands << "\n" << restarted.output;
  const ToolRun started = sim_test::RunProgram("/bin/bash", {"-c", commands.substr(then + 7)});
  const auto debug = machine.DebugLines();
  EXPECT_NE(std::find_if(debug.begin(), debug.end(),
                         [](const std::string& line) {
                           return line.find("CheckFwVerAfterUpdate -> C1200R11 VS") !=
                                  std::string::npos;
                         }),
            debug.end())
      << started.output;
  EXPECT_TRUE(InOrder(Lines(machine.Show().output),
                      {"  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset",
                       "  DeviceState = 0 (0x0)"}));

  const ToolRun again =
      sim_test::RunProgram(MAIN_JOB, {BUILD_FOLDER}, {"FLASHWRIGHT_MACHINE=" + twin.string()});
  EXPECT_EQ(again.exitCode, 0) << again.output;
  ExpectPlainWords(again.output);
  EXPECT_TRUE(InOrder(
      Lines(again.output),
      {std::string("== An earlier run left the update waiting for a restart: restart the PC, "
                   "log on and start the program (no logon task starts it)"),
       "the PC restarts (power cycle 1)",
       std::string("the user logs on and starts ") + kProgram + " (no task starts it at logon)",
       "confirmed: after the restart the drive runs C1200R11",
       "result:   confirmed at logon: the drive runs C1200R11"}))
      << again.output;
  EXPECT_EQ(again.output.find("state:"), std::string::npos) << again.output;
}

// The program powered the PC off, but no task starts it at logon (as when
// its registration failed): the next run powers the PC on and the user
// starts the program, whose check confirms the update. The job reads that
// program's lines as they come, as it does the first program's: with the
// drive gone, the program searches, registers its task again and powers the
// PC off, in that order.
TEST(MainJob, PcOffWithoutALogonTaskIsPoweredOnBeforeTheUserStartsTheProgram) {
  const struct {
    const char* row;
    bool dropped;  // the drive is gone at the restart
    int exitCode;
    std::vector<std::string> said;  // after the program's start
  } cases[] = {
      {"the drive is there",
       false,
       0,
       {"found the drive QRX QC1200 512GB QC12A0000000001",
        "confirmed: after the restart the drive runs C1200R11",
        "result:   confirmed at logon: the drive runs C1200R11"}},
      {"the drive is gone",
       true,
       1,
       {"scanning for drives", "registered the task \"flashwright_autorun\"",
        "the program powered the PC off",
        "result:   not confirmed: the program found no drive after the restart"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    JobMachine machine;
    ASSERT_TRUE(machine.Ready());
    ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
    ASSERT_TRUE(fs::remove(machine.Dir() / "state" / "tasks.json"));
    if (c.dropped) {
      ASSERT_EQ(Fwsim({"inject", machine.Dir().string(), "--drop", "nvme1"}).exitCode, 0);
    }
    const ToolRun run = machine.Job();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    ExpectPlainWords(run.output);
    std::vector<std::string> said = {
        "== The PC is off after an earlier run: power on, log on and start the program (no "
        "logon task starts it)",
        "the PC powers on (power cycle 1)",
        std::string("the user logs on and starts ") + kProgram + " (no task starts it at logon)"};
    said.insert(said.end(), c.said.begin(), c.said.end());
    EXPECT_TRUE(InOrder(Lines(run.output), said)) << run.output;
    EXPECT_EQ(run.output.find("the PC restarts"), std::string::npos) << run.output;
  }
}

// With a display the job reads the window's result as it does offscreen:
// a drive that already runs the package's firmware is nothing to do.
TEST(MainJob, WithADisplayTheWindowsResultIsRead) {
  JobMachine machine({}, [](json& description) {
    for (json& controller : description["pci"]) {
      if (controller["key"] == "nvme1") controller["model"]["firmwareRevision"] = "C1200R11";
    }
    // The person closes the window once it shows its result.
    description["user_actions"] =
        json::array({{{"after_message", kSelectResult}, {"click", kQuitButton}}});
  });
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.JobOnDisplay();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectPlainWords(run.output);
  EXPECT_TRUE(
      InOrder(Lines(run.output),
              {"A window opens", "selected it: it runs C1200R11",
               "the window says: FW on device is already up to date!",
               "result:   nothing to do: the drive already runs the package's firmware C1200R11"}))
      << run.output;
}

// FLASHWRIGHT_DEBUG and FLASHWRIGHT_CLOCK_SCALE reach both stages: the
// program's notes of the logon's stage are in program-output.log beside the
// first's, and the job counts its limits at the scale the machine's clock
// runs at for the run (here ten times machine.json's).
TEST(MainJob, TheRunsSettingsReachEveryStage) {
  JobMachine machine({}, [](json& description) { description["clock"]["scale"] = 1.0; });
  ASSERT_TRUE(machine.Ready());
  const ToolRun run =
      machine.JobWith(BUILD_FOLDER, {"FLASHWRIGHT_DEBUG=1", "FLASHWRIGHT_CLOCK_SCALE=10"});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(
      InOrder(Stage(run.output, "Summary"),
              {"result:   confirmed at logon", "(the machine's clock runs 10 times as fast)"}))
      << run.output;
  // Each in the order it happened: the logon's notes around its program's.
  // (The task's exit code is not the point: under the sanitizers a library's
  // leak report at the program's end makes it 1.)
  const std::string output = machine.File("program-output.log");
  EXPECT_TRUE(
      InOrder(Lines(output),
              {"OnSelectDevice -> FW Version C1200R10", "Powered on (power cycle 1)",
               "CheckFwVerAfterUpdate -> C1200R11 VS", "task \"flashwright_autorun\": exit code "}))
      << output;
}

// A piece the drive refuses: the job tells the part sent as a part, and the
// next attempt sends the whole image.
TEST(MainJob, ARefusedPieceIsPartOfTheImage) {
  JobMachine machine({}, [](json& description) {
    description["faults"] = json::array({{{"kind", "nvme_status"},
                                          {"device", "nvme1"},
                                          {"nvme_opcode", "0x11"},
                                          {"sct", 0},
                                          {"sc", "0x06"},
                                          {"nth", 2}}});
  });
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.Job();
  ExpectPlainWords(run.output);
  const auto downloads = machine.Downloads();
  ASSERT_GT(downloads.size(), 2u);
  EXPECT_TRUE(InOrder(
      Stage(run.output, "The program"),
      {"sent part of the image: 1 piece, " + std::to_string(downloads[0].bytes / 1024) +
           " KiB (the send stopped before the activation)",
       "attempt 2: sending the image again", SentLine({downloads.begin() + 2, downloads.end()}, 1),
       "the drive took the new firmware"}))
      << run.output;
}

// scripts/run takes its options before the set-up and the build, which take
// minutes: --help is its usage at once, an unknown option a usage error.
TEST(MainJob, RunTakesItsOptionsBeforeItBuilds) {
  test_support::TempFolder folder;
  const fs::path scripts = folder.Path() / "scripts";
  fs::create_directories(scripts);
  fs::copy_file(fs::path(MAIN_JOB).parent_path() / "run", scripts / "run");
  // A set-up that leaves a mark: the build would start after it.
  std::ofstream(scripts / "setup") << "#!/bin/sh\ntouch \"$(dirname \"$0\")/../set-up\"\nexit 1\n";
  fs::permissions(scripts / "setup", fs::perms::owner_all);
  const struct {
    const char* option;
    int exitCode;
    std::string said;  // before the usage
  } cases[] = {{"--help", 0, ""},
               {"-h", 0, ""},
               {"--until-power-of", 2, "scripts/run: unknown option --until-power-of\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const ToolRun run = sim_test::RunProgram("/bin/bash", {(scripts / "run").string(), c.option});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(run.output.rfind(c.said + "usage: scripts/run [--until-power-off]", 0), 0u)
        << run.output;
    EXPECT_FALSE(fs::exists(folder.Path() / "set-up")) << run.output;
  }
}

// scripts/main-job says what is wrong with its command line before its
// usage, and looks at no machine.
TEST(MainJob, MainJobSaysWhatIsWrongWithItsCommandLine) {
  test_support::TempFolder folder;
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{BUILD_FOLDER, "--until-power-of"}, "unknown option --until-power-of"},
      {{BUILD_FOLDER, "extra"},
       std::string("takes one build folder, not 2: ") + BUILD_FOLDER + " extra"},
      {{}, "no build folder given"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const ToolRun run =
        sim_test::RunProgram(MAIN_JOB, c.args, {"FLASHWRIGHT_MACHINE=" + folder.Path().string()});
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_EQ(run.output.rfind("scripts/main-job: " + c.says +
                                   "\nusage: scripts/main-job BUILD_FOLDER [--until-power-off]",
                               0),
              0u)
        << run.output;
    EXPECT_TRUE(fs::is_empty(folder.Path()));
  }
}

// A restart someone starts by hand while the job's program is at its check
// after the restart (here waiting on a person at its "Fw Update Done") is
// not the job's: the job tells its own power-on alone.
TEST(MainJob, ARestartByHandIsNotTheJobsPowerOn) {
  JobMachine machine({}, [](json& description) {
    description["message_boxes"] = {
        {"answers", json::array({{{"text", "Shutdown the host"}, {"answer", "yes"}}})}};
    description["user_actions"] =
        json::array({{{"after_message", kSelectResult}, {"click", kUpdateButton}}});
  });
  ASSERT_TRUE(machine.Ready());
  RunningJob job(machine, {}, true);
  ASSERT_TRUE(job.Until([&] {
    return job.Output().find("removed its logon task") != std::string::npos;
  })) << job.Output();
  const ToolRun restart = Fwsim({"power-cycle", machine.Dir().string()});
  EXPECT_NE(restart.output.find("(power cycle 2)"), std::string::npos) << restart.output;
  for (const pid_t program : machine.Programs()) ::kill(program, SIGKILL);
  const ToolRun run = job.Finish();
  ExpectPlainWords(run.output);
  EXPECT_TRUE(InOrder(Stage(run.output, "Power on and log on"),
                      {"the PC powers on (power cycle 1)", "the user logs on",
                       "confirmed: after the restart the drive runs C1200R11"}))
      << run.output;
  EXPECT_EQ(run.output.find("(power cycle 2)"), std::string::npos) << run.output;
}

// A program started by hand while the PC is off (the job stopped at the
// power-off) does not run: it says so in one line and reaches no drive and
// no value of the registry, so it counts no check after a restart. A logon
// by hand then powers the PC on and its task's program confirms the update,
// with nothing of the program's toolkit on the logon's output, though the
// environment names no session runtime folder.
TEST(MainJob, AProgramStartedWhileThePcIsOffDoesNotRun) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
  const std::string registry = machine.File("registry.json");
  const std::string trace = machine.File("trace.jsonl");
  const std::string folder = machine.Dir().string();
  const ToolRun byHand = ProgramByHand(machine).Finish();
  EXPECT_EQ(byHand.exitCode, 1) << byHand.output;
  EXPECT_NE(byHand.output.find("flashwright: cannot load the machine: " + folder +
                               ": the PC is off: no program runs on it (fwsim power-cycle " +
                               folder + " or fwsim logon " + folder + " powers it on)\n"),
            std::string::npos)
      << byHand.output;
  EXPECT_EQ(machine.File("registry.json"), registry);
  EXPECT_EQ(machine.File("trace.jsonl"), trace);

  const ToolRun logon =
      sim_test::RunProgram(sim_test::FwsimPath(), {"logon", folder}, {"XDG_RUNTIME_DIR="});
  // (The task's exit code is not the point: under the sanitizers a
  // library's leak report at the program's end makes it 1.)
  EXPECT_TRUE(InOrder(Lines(logon.output),
                      {"Powered on (power cycle 1)", "task \"flashwright_autorun\": exit code "}))
      << logon.output;
  for (const char* note : {"QStandardPaths", "XDG_RUNTIME_DIR"}) {
    EXPECT_EQ(logon.output.find(note), std::string::npos) << logon.output;
  }
  const ToolRun shown = machine.Show();
  EXPECT_TRUE(InOrder(Lines(shown.output),
                      {"  nvme1  runs C1200R11 from slot 1; nothing pending for the next reset",
                       "  DeviceState = 0 (0x0)", "Scheduled tasks: none"}))
      << shown.output;
}

// A fresh machine whose drive is gone: the program finds no drive of the
// maker's, and with none read nor kept the summary tells no firmware ("not
// read", as the README has it).
TEST(MainJob, NoDriveOnAFreshMachineHasNoFirmwareToTell) {
  const std::vector<std::vector<std::string>> dropped = {{"--drop", "nvme1"}};
  JobMachine machine(dropped);
  ASSERT_TRUE(machine.Ready());
  const ToolRun run = machine.Job();
  EXPECT_EQ(run.exitCode, 1) << run.output;
  ExpectPlainWords(run.output);
  const std::vector<std::string> summary = Stage(run.output, "Summary");
  EXPECT_TRUE(InOrder(
      summary, {"drive:    no drive was selected", "firmware: ", "result:   failed: No Device"}))
      << run.output;
  EXPECT_NE(std::find(summary.begin(), summary.end(), "  firmware: not read"), summary.end())
      << run.output;
}

// A person's own FLASHWRIGHT_DEBUG_COPY, whose place the job's setting takes
// for its programs, still gets their debugger output, of both stages: the
// job copies it on as it reads it. (Only the job's programs ran on this
// machine: its debug.log holds the same.)
TEST(MainJob, APersonsDebugCopyGetsTheJobsProgramsOutput) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  const fs::path copy = machine.Scratch() / "mine.log";
  const ToolRun run = machine.JobWith(BUILD_FOLDER, {"FLASHWRIGHT_DEBUG_COPY=" + copy.string()});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string debug = machine.File("debug.log");
  EXPECT_TRUE(InOrder(Lines(debug), {"OnSelectDevice -> FW Version C1200R10",
                                     "CheckFwVerAfterUpdate -> C1200R11 VS"}))
      << debug;
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            debug);
}

// Ctrl-C while the program scans, with a logon task found with no work
// waiting (the program removes its task before it clears its state, so one
// of an older build, here made by hand): the summary says what is left, as
// the README has it.
TEST(MainJob, InterruptedRunSaysWhatTheProgramLeft) {
  JobMachine machine;
  ASSERT_TRUE(machine.Ready());
  ASSERT_EQ(machine.Job({"--until-power-off"}).exitCode, 0);
  ASSERT_EQ(Fwsim({"power-cycle", machine.Dir().string()}).exitCode, 0);
  SetProgramValue(machine.Dir(), "DeviceState", 0);
  // No drive to select: the program stays at its scan's end.
  ASSERT_EQ(Fwsim({"inject", machine.Dir().string(), "--drop", "nvme1"}).exitCode, 0);
  const ToolRun run = machine.JobInterruptedAt("scanning for drives");
  EXPECT_EQ(run.exitCode, 130) << run.output;
  const std::string state =
      "state:    the PC is on; the program left its logon task \"flashwright_autorun\" with no "
      "work waiting (DeviceState 0): the next logon starts the program";
  EXPECT_TRUE(InOrder(Stage(run.output, "Summary"), {"result:   interrupted", state}))
      << run.output;
  EXPECT_EQ(run.output.find("next:"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadmeSays("with no work waiting", state, machine.Dir()));
}

}  // namespace
