// The main job (scripts/main-job, which scripts/run runs on the release
// tree) run on this build tree as a user runs it: the built program and
// fwsim on machines of the tests' own, made from the default template with
// the machine's clock ten times as fast. What the job prints is held against
// what the drive received (the trace) and what the machine kept (fwsim show).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fwsim_runner.h"
#include "road_trace.h"
#include "sim/trace.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using sim_test::Fwsim;
using sim_test::ToolRun;

constexpr char kDrive[] =
    "QRX QC1200 512GB, serial QC12A0000000001 (nvme1, NVMe on PCIe, "
    "Windows' driver stornvme)";
constexpr char kProgram[] = "C:\\Program Files\\Flashwright\\Flashwright.exe";
constexpr char kBusy[] = "System busy, please close the running program first";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of the stage under `heading` ("== ..."), up to the next heading.
std::vector<std::string> Stage(const std::string& output, const std::string& heading) {
  std::vector<std::string> stage;
  bool inside = false;
  for (const std::string& line : Lines(output)) {
    if (line.rfind("== ", 0) == 0) {
      inside = line.rfind("== " + heading, 0) == 0;
    } else if (inside) {
      stage.push_back(line);
    }
  }
  return stage;
}

// Each of `expected` is part of a line of `lines`, in this order.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& expected) {
  std::size_t at = 0;
  for (const std::string& part : expected) {
    while (at < lines.size() && lines[at].find(part) == std::string::npos) ++at;
    if (at == lines.size())
      return ::testing::AssertionFailure() << "no line with \"" << part << "\"";
    ++at;
  }
  return ::testing::AssertionSuccess();
}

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

class JobMachine {
 public:
  // A machine from the default template with these fwsim inject faults.
  explicit JobMachine(const std::vector<std::vector<std::string>>& faults = {}) {
    dir_ = folder_.Path() / "machine";
    if (Fwsim({"new", dir_.string()}).exitCode != 0) return;
    nlohmann::json description;
    std::ifstream(dir_ / "machine.json") >> description;
    description["clock"]["scale"] = 10.0;
    std::ofstream(dir_ / "machine.json") << description.dump(2);
    for (std::vector<std::string> fault : faults) {
      fault.insert(fault.begin(), {"inject", dir_.string()});
      if (Fwsim(fault).exitCode != 0) return;
    }
    ready_ = true;
  }

  [[nodiscard]] bool Ready() const { return ready_; }
  [[nodiscard]] const fs::path& Dir() const { return dir_; }

  [[nodiscard]] ToolRun Job(const std::vector<std::string>& options = {}) const {
    std::vector<std::string> args = {BUILD_FOLDER};
    args.insert(args.end(), options.begin(), options.end());
    return sim_test::RunProgram(MAIN_JOB, args, {"FLASHWRIGHT_MACHINE=" + dir_.string()});
  }
  [[nodiscard]] ToolRun Show() const { return Fwsim({"show", dir_.string()}); }

  [[nodiscard]] std::vector<std::string> DebugLines() const {
    std::ifstream in(dir_ / "debug.log");
    std::stringstream all;
    all << in.rdbuf();
    return Lines(all.str());
  }
  // The firmware pieces the drive took, from the trace.
  [[nodiscard]] std::vector<road_test::Download> Downloads() const {
    const auto records = sim::Trace::ReadFile(dir_ / "trace.jsonl");
    return road_test::FirmwareDownloads(road_test::NvmeCommands(records, "nvme1"));
  }
  // Whether a process still works in the machine's folders (the program
  // started in its program folder, fwsim logon in the machine's).
  [[nodiscard]] bool ProcessLeft() const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
      const fs::path cwd = fs::read_symlink(entry.path() / "cwd", ec);
      if (!ec && cwd.string().rfind(dir_.string(), 0) == 0) return true;
    }
    return false;
  }

 private:
  test_support::TempFolder folder_;
  fs::path dir_;
  bool ready_ = false;
};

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
// failure text. The job stops the program at the text, which the program
// shows and then waits on, and exits with 1.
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
  // Stopped at the text: the program added nothing after it and is gone.
  const auto debug = machine.DebugLines();
  ASSERT_FALSE(debug.empty());
  EXPECT_EQ(debug.back(), std::string("Label 1004: \"") + kBusy + "\"");
  EXPECT_FALSE(machine.ProcessLeft());
}

// The job stopped at the power-off leaves the machine as the restart finds
// it; the drive is gone when the next run powers on and logs on: the
// program finds no drive, registers its task again and powers off for
// another restart, and the job says the update is not confirmed.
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
  EXPECT_TRUE(InOrder(Stage(second.output, "Summary"),
                      {std::string("drive:    ") + kDrive, "firmware: C1200R10 -> C1200R11",
                       "result:   not confirmed: the program found no drive after the restart"}))
      << second.output;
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

}  // namespace
