// A machine for one run of the update road: a folder of its own made from a
// template, the program installed in its program folder (the built program,
// linked, so the task registered at logon starts it again), the package
// beside it, the program's setting.ini, and the machine's answers to the
// program's message boxes. What the road left behind is read back from the
// machine's own files: the registry hive, the scheduled tasks, the trace
// and the debugger output.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_machine.h"
#include "win/types.h"

namespace road_test {

// A key of setting.ini's AP_SECTION and its value as written in the file.
using Setting = std::pair<std::string, std::string>;

// One message box the program asked, as the debugger output reports it.
struct AskedBox {
  std::string caption;
  std::string text;
  std::string answer;
};

class RoadMachine {
 public:
  // `edit` changes the template's machine.json before the machine's first use.
  explicit RoadMachine(const std::string& templateName, const test_support::MachineEdit& edit = {});
  RoadMachine(const RoadMachine&) = delete;
  RoadMachine& operator=(const RoadMachine&) = delete;

  [[nodiscard]] bool Ready() const { return !folder_.empty(); }
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }
  // The Linux folder of C:\Program Files\Flashwright\.
  [[nodiscard]] std::filesystem::path ProgramFolder() const;

  void WriteSettings(const std::vector<Setting>& settings) const;
  // Answers the boxes whose caption and text contain these parts (either may
  // be empty); every other box takes `fallback`.
  struct BoxAnswer {
    std::string caption;
    std::string text;
    std::string answer;
  };
  bool AnswerBoxes(const std::vector<BoxAnswer>& answers, const std::string& fallback) const;
  // Changes machine.json between runs, as `fwsim inject` does.
  bool Edit(const test_support::MachineEdit& edit) const;

  // Keeps the drive's persistent state as it stands, and puts it back: a
  // drive that falls back to the firmware it had when the copy was taken.
  bool KeepDriveState(const std::string& deviceKey) const;
  bool RestoreDriveState(const std::string& deviceKey) const;
  // The same for what the machine carries from one run of the program to
  // the next: the drive's state, the registry hive and the scheduled tasks.
  // The clock, the trace and the debugger output go on.
  bool KeepRunState(const std::string& deviceKey) const;
  bool RestoreRunState(const std::string& deviceKey) const;
  // The scheduled tasks alone, as KeepRunState kept them.
  bool RestoreTasks() const;

  // HKEY_CURRENT_USER\SOFTWARE\Flashwright: a DWORD value (-1 when absent
  // or of another type) and a text value ("<absent>" when absent, "<type N>"
  // when of another type).
  [[nodiscard]] long long RegistryDword(const std::wstring& name) const;
  [[nodiscard]] std::string RegistryText(const std::wstring& name) const;
  [[nodiscard]] bool RegistryKeyExists() const;
  // The same for a value of another key under HKEY_CURRENT_USER.
  [[nodiscard]] long long RegistryDwordAt(const std::wstring& key, const std::wstring& name) const;
  [[nodiscard]] std::string RegistryTextAt(const std::wstring& key, const std::wstring& name) const;
  // The names of a key's sub-keys under HKEY_CURRENT_USER; none when the
  // key is absent.
  [[nodiscard]] std::vector<std::wstring> RegistrySubKeys(const std::wstring& key) const;
  // The bytes of every binary value of a key under HKEY_CURRENT_USER, in
  // the order they were made; none when the key is absent.
  [[nodiscard]] std::vector<std::vector<BYTE>> RegistryBinaries(const std::wstring& key) const;
  // Puts `data` in place of the bytes of every binary value of that key (as
  // a damaged hive would leave them); false when the key holds none.
  bool SetRegistryBinaries(const std::wstring& key, const std::vector<BYTE>& data) const;
  // Gives the one binary value of that key another name (as an earlier
  // version may have named it); false when the key holds not exactly one.
  bool RenameRegistryBinary(const std::wstring& key, const std::wstring& name) const;
  // Leaves a DWORD value as an earlier run of the program would have.
  bool SetRegistryDword(const std::wstring& name, DWORD value) const;
  bool SetRegistryText(const std::wstring& name, const std::string& text) const;
  // The same under another key of HKEY_CURRENT_USER (made when missing).
  bool SetRegistryDwordAt(const std::wstring& key, const std::wstring& name, DWORD value) const;
  bool SetRegistryTextAt(const std::wstring& key, const std::wstring& name,
                         const std::string& text) const;

  // The command lines of every task registered to run at logon.
  [[nodiscard]] std::vector<std::string> LogonTaskCommands() const;

  // Every record of the machine's trace, in order.
  [[nodiscard]] std::vector<nlohmann::json> TraceRecords() const;
  // The files every process of the machine appends to: its trace and its
  // debugger output.
  [[nodiscard]] std::filesystem::path TraceFile() const { return folder_ / "trace.jsonl"; }
  [[nodiscard]] std::filesystem::path DebugFile() const { return folder_ / "debug.log"; }
  // The debugger output of every process of the machine, in order, from
  // byte `from` on.
  [[nodiscard]] std::string DebugOutput(std::size_t from = 0) const;

 private:
  bool SetRegistryValue(const std::wstring& key, const std::wstring& name, DWORD type,
                        std::vector<BYTE> data) const;

  test_support::TempFolder parent_{"fw-road"};
  std::filesystem::path folder_;
};

// The message boxes found in a piece of debugger output, in order.
[[nodiscard]] std::vector<AskedBox> AskedBoxes(const std::string& debugOutput);

// The command lines of the processes the machine started, in order; those
// of one tool ("schtasks", "devcon", "certutil", "cmd") when given.
[[nodiscard]] std::vector<std::string> StartedCommands(const std::vector<nlohmann::json>& records,
                                                       const std::string& tool = "");

}  // namespace road_test
