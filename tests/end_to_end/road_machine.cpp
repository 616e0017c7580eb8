/*
 * Builds a machine folder from a template and reads or changes the files the simulator keeps for
 * that machine. The constructor sets debug capture and a clock a hundred times as fast, applies
 * the caller's edit, writes machine.json and opens the machine once so its drive is laid out. It
 * then links the built program into the program folder. folder_ is set only when every step
 * succeeds, so Ready() is false after any failure. The keep and restore methods copy the drive
 * state, the hive and the tasks to "kept-" copies in the parent temporary folder. Each registry
 * helper opens registry.json afresh and works under HKEY_CURRENT_USER.
 */
#include "road_machine.h"

#include <fstream>
#include <system_error>

#include <windows.h>

#include "platform/text.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "sim/registry_hive.h"
#include "sim/templates.h"
#include "sim/trace.h"

#ifndef FLASHWRIGHT_PROGRAM
#error "FLASHWRIGHT_PROGRAM names the built program"
#endif

namespace road_test {
namespace {

// The program's key under HKEY_CURRENT_USER, used by RegistryDword, RegistryText, their setters
// and RegistryKeyExists.
constexpr wchar_t kFlashwrightKey[] = L"SOFTWARE\\Flashwright";
// The value types as Windows numbers them: REG_SZ, REG_BINARY and REG_DWORD.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

// Returns false when the folder could not be made or the stream failed to open or write; the JSON
// is indented by two spaces.
bool WriteMachineFile(const std::filesystem::path& folder, const nlohmann::json& description) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream file(folder / "machine.json");
  file << description.dump(2);
  return !ec && static_cast<bool>(file);
}

}  // namespace

RoadMachine::RoadMachine(const std::string& templateName, const test_support::MachineEdit& edit) {
  auto description = sim::BuildTemplate(templateName);
  // An empty parent path means the temporary folder was not made; returning here leaves folder_
  // empty, so Ready() reports false.
  if (!description || parent_.Path().empty()) return;
  // The debugger output of every process, the logon's included, lands in
  // debug.log; the machine's clock runs a hundred times as fast, as the flow
  // machines' do, so the program's fixed pauses (seconds of the machine's
  // clock before a power-off, a close, a rescan) hold no test up. No road
  // here bounds the machine time its program may take; a case that races
  // the host sets a slower clock of its own.
  (*description)["capture_debug"] = true;
  (*description)["clock"]["scale"] = 100.0;
  // The edit runs after the defaults above, so a case can set a slower clock or switch off
  // capture.
  if (edit) edit(*description);
  const std::filesystem::path folder = parent_.Path() / "machine";
  if (!WriteMachineFile(folder, *description)) return;
  // The first use creates the drive, the system folder and its tools.
  std::string error;
  // The returned machine is dropped at once; only the drive layout it leaves on disk matters here.
  if (sim::Machine::Open(folder, &error) == nullptr) return;
  const std::filesystem::path program = folder / "drive_c" / "Program Files" / "Flashwright";
  std::error_code ec;
  std::filesystem::create_directories(program, ec);
  // create_symlink resets the shared ec on success, so only the link's outcome decides whether the
  // machine is ready.
  std::filesystem::create_symlink(FLASHWRIGHT_PROGRAM, program / "Flashwright.exe", ec);
  if (ec) return;
  // Set last: it is the only sign that every step above succeeded.
  folder_ = folder;
}

std::filesystem::path RoadMachine::ProgramFolder() const {
  return folder_ / "drive_c" / "Program Files" / "Flashwright";
}

void RoadMachine::WriteSettings(const std::vector<Setting>& settings) const {
  // trunc replaces any earlier settings; binary mode writes the CRLF endings as given.
  std::ofstream file(ProgramFolder() / "setting.ini", std::ios::binary | std::ios::trunc);
  file << "[AP_SECTION]\r\n";
  // For example, {{"Mode","2"}} gives "[AP_SECTION]\r\nMode=2\r\n"; duplicate keys are written as
  // they come.
  for (const auto& [key, value] : settings) file << key << "=" << value << "\r\n";
}

bool RoadMachine::AnswerBoxes(const std::vector<BoxAnswer>& answers,
                              const std::string& fallback) const {
  // The whole message_boxes entry is replaced, so answers set by an earlier call are dropped.
  return Edit([&](nlohmann::json& machine) {
    nlohmann::json rules = nlohmann::json::array();
    for (const BoxAnswer& answer : answers) {
      nlohmann::json rule = {{"answer", answer.answer}};
      // An empty caption or text leaves that key out of the rule, so the rule matches on the other
      // part alone.
      if (!answer.caption.empty()) rule["caption"] = answer.caption;
      if (!answer.text.empty()) rule["text"] = answer.text;
      rules.push_back(rule);
    }
    machine["message_boxes"] = {{"answers", rules}, {"default", fallback}};
  });
}

bool RoadMachine::Edit(const test_support::MachineEdit& edit) const {
  return sim::Machine::EditDescription(folder_, edit);
}

bool RoadMachine::KeepDriveState(const std::string& deviceKey) const {
  const std::filesystem::path kept = parent_.Path() / ("kept-" + deviceKey);
  std::error_code ec;
  // The old copy is removed first so files from an earlier keep do not mix into this one; copy
  // resets ec, so only its failure counts.
  std::filesystem::remove_all(kept, ec);
  std::filesystem::copy(folder_ / "state" / deviceKey, kept,
                        std::filesystem::copy_options::recursive, ec);
  return !ec;
}

bool RoadMachine::RestoreDriveState(const std::string& deviceKey) const {
  const std::filesystem::path state = folder_ / "state" / deviceKey;
  std::error_code ec;
  // Removing first means files the drive gained since the keep do not survive the restore.
  std::filesystem::remove_all(state, ec);
  std::filesystem::copy(parent_.Path() / ("kept-" + deviceKey), state,
                        std::filesystem::copy_options::recursive, ec);
  return !ec;
}

namespace {

// The machine's files that KeepRunState keeps beside the drive's state.
constexpr const char* kRegistryFile = "registry.json";
// Relative to the machine folder; KeptCopy keeps only the file name, so this one is kept as
// "kept-tasks.json".
constexpr const char* kTasksFile = "state/tasks.json";

// Copies `from` over `to`, or removes `to` where `from` is missing (no
// task registered, say).
bool CopyOrRemove(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code ec;
  // A missing source means the run had no such file, so the target is removed to match.
  if (!std::filesystem::exists(from, ec)) {
    std::filesystem::remove(to, ec);
    return !ec;
  }
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

std::filesystem::path KeptCopy(const std::filesystem::path& parent, const char* file) {
  // KeptCopy(parent, "state/tasks.json") gives parent/"kept-tasks.json".
  return parent / ("kept-" + std::filesystem::path(file).filename().string());
}

}  // namespace

bool RoadMachine::KeepRunState(const std::string& deviceKey) const {
  // The && chain stops at the first failure, and the files after it are not copied.
  return KeepDriveState(deviceKey) &&
         CopyOrRemove(folder_ / kRegistryFile, KeptCopy(parent_.Path(), kRegistryFile)) &&
         CopyOrRemove(folder_ / kTasksFile, KeptCopy(parent_.Path(), kTasksFile));
}

bool RoadMachine::RestoreRunState(const std::string& deviceKey) const {
  // The same order as KeepRunState: drive state, hive, then tasks.
  return RestoreDriveState(deviceKey) &&
         CopyOrRemove(KeptCopy(parent_.Path(), kRegistryFile), folder_ / kRegistryFile) &&
         RestoreTasks();
}

bool RoadMachine::RestoreTasks() const {
  return CopyOrRemove(KeptCopy(parent_.Path(), kTasksFile), folder_ / kTasksFile);
}

long long RoadMachine::RegistryDword(const std::wstring& name) const {
  return RegistryDwordAt(kFlashwrightKey, name);
}

std::string RoadMachine::RegistryText(const std::wstring& name) const {
  return RegistryTextAt(kFlashwrightKey, name);
}

long long RoadMachine::RegistryDwordAt(const std::wstring& key, const std::wstring& name) const {
  // A fresh hive per call, built from registry.json as it stands at the call.
  sim::RegistryHive hive(folder_ / "registry.json");
  sim::RegistryValue value;
  // Absent, of another type, or not four bytes long: each of these gives -1.
  if (hive.QueryValue(L"HKEY_CURRENT_USER", key, name, &value) != ERROR_SUCCESS ||
      value.type != kRegDword || value.data.size() != 4) {
    return -1;
  }
  // Little-endian: bytes 10 27 00 00 give 10000. The top byte is cast to DWORD before its shift so
  // it cannot reach an int's sign bit, and the result (0 to 4294967295) stays apart from -1.
  return static_cast<long long>(value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                (static_cast<DWORD>(value.data[3]) << 24));
}

std::string RoadMachine::RegistryTextAt(const std::wstring& key, const std::wstring& name) const {
  sim::RegistryHive hive(folder_ / "registry.json");
  sim::RegistryValue value;
  if (hive.QueryValue(L"HKEY_CURRENT_USER", key, name, &value) != ERROR_SUCCESS) {
    return "<absent>";
  }
  // A value of type 4, for example, gives "<type 4>".
  if (value.type != kRegSz) return "<type " + std::to_string(value.type) + ">";
  std::wstring text;
  // Reads UTF-16LE pairs up to the first NUL. Bytes 41 00 42 00 00 00 give "AB"; an odd trailing
  // byte is dropped.
  for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
    const auto ch = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
    if (ch == L'\0') break;
    text += ch;
  }
  return platform::ToUtf8(text);
}

std::vector<std::wstring> RoadMachine::RegistrySubKeys(const std::wstring& key) const {
  sim::RegistryHive hive(folder_ / "registry.json");
  platform::machine::RegistryKeySnapshot snapshot;
  // An absent key gives an empty list, the same as a key with no sub-keys.
  if (hive.ReadKey(L"HKEY_CURRENT_USER", key, &snapshot) != ERROR_SUCCESS) return {};
  return snapshot.subKeys;
}

std::vector<std::vector<BYTE>> RoadMachine::RegistryBinaries(const std::wstring& key) const {
  sim::RegistryHive hive(folder_ / "registry.json");
  platform::machine::RegistryKeySnapshot snapshot;
  std::vector<std::vector<BYTE>> binaries;
  if (hive.ReadKey(L"HKEY_CURRENT_USER", key, &snapshot) != ERROR_SUCCESS) return binaries;
  for (const sim::RegistryValue& value : snapshot.values) {
    // Non-binary values are skipped; the order is the order in which the snapshot lists them.
    if (value.type == kRegBinary) binaries.push_back(value.data);
  }
  return binaries;
}

bool RoadMachine::SetRegistryBinaries(const std::wstring& key,
                                      const std::vector<BYTE>& data) const {
  sim::RegistryHive hive(folder_ / "registry.json");
  platform::machine::RegistryKeySnapshot snapshot;
  if (hive.ReadKey(L"HKEY_CURRENT_USER", key, &snapshot) != ERROR_SUCCESS) return false;
  bool replaced = false;
  // Every binary value gets the same bytes. A failing SetValue returns at once, after the earlier
  // values were already replaced.
  for (const sim::RegistryValue& value : snapshot.values) {
    if (value.type != kRegBinary) continue;
    if (hive.SetValue(L"HKEY_CURRENT_USER", key, value.name, kRegBinary, data) != ERROR_SUCCESS) {
      return false;
    }
    replaced = true;
  }
  return replaced;
}

bool RoadMachine::RegistryKeyExists() const {
  sim::RegistryHive hive(folder_ / "registry.json");
  std::wstring full;
  // Only the status counts; the full name OpenKey returns is not used.
  return hive.OpenKey(L"HKEY_CURRENT_USER", kFlashwrightKey, &full) == ERROR_SUCCESS;
}

bool RoadMachine::RenameRegistryBinary(const std::wstring& key, const std::wstring& name) const {
  sim::RegistryHive hive(folder_ / "registry.json");
  platform::machine::RegistryKeySnapshot snapshot;
  if (hive.ReadKey(L"HKEY_CURRENT_USER", key, &snapshot) != ERROR_SUCCESS) return false;
  const sim::RegistryValue* binary = nullptr;
  for (const sim::RegistryValue& value : snapshot.values) {
    if (value.type != kRegBinary) continue;
    // A second binary value gives false before anything is changed.
    if (binary != nullptr) return false;
    binary = &value;
  }
  // binary points into the snapshot, so its name and data stay readable after DeleteValue removes
  // the value from the hive.
  return binary != nullptr &&
         hive.DeleteValue(L"HKEY_CURRENT_USER", key, binary->name) == ERROR_SUCCESS &&
         hive.SetValue(L"HKEY_CURRENT_USER", key, name, kRegBinary, binary->data) == ERROR_SUCCESS;
}

bool RoadMachine::SetRegistryValue(const std::wstring& key, const std::wstring& name, DWORD type,
                                   std::vector<BYTE> data) const {
  sim::RegistryHive hive(folder_ / "registry.json");
  std::wstring full;
  bool created = false;
  // CreateKey makes the key when it is missing; the created flag and the full name are not used.
  if (hive.CreateKey(L"HKEY_CURRENT_USER", key, &full, &created) != ERROR_SUCCESS) return false;
  return hive.SetValue(L"HKEY_CURRENT_USER", key, name, type, std::move(data)) == ERROR_SUCCESS;
}

bool RoadMachine::SetRegistryDword(const std::wstring& name, DWORD value) const {
  return SetRegistryDwordAt(kFlashwrightKey, name, value);
}

bool RoadMachine::SetRegistryText(const std::wstring& name, const std::string& text) const {
  return SetRegistryTextAt(kFlashwrightKey, name, text);
}

bool RoadMachine::SetRegistryDwordAt(const std::wstring& key, const std::wstring& name,
                                     DWORD value) const {
  std::vector<BYTE> data(4);
  // Little-endian: 10000 becomes 10 27 00 00, which RegistryDwordAt reads back as 10000.
  for (int i = 0; i < 4; ++i) data[i] = static_cast<BYTE>(value >> (8 * i));
  return SetRegistryValue(key, name, kRegDword, std::move(data));
}

bool RoadMachine::SetRegistryTextAt(const std::wstring& key, const std::wstring& name,
                                    const std::string& text) const {
  // UTF-8 to wide to UTF-16LE bytes: "AB" becomes 41 00 42 00, and the line below appends 00 00.
  std::vector<BYTE> data = platform::ToUtf16Le(platform::FromUtf8(text));
  data.insert(data.end(), {0, 0});  // the terminator a REG_SZ carries
  return SetRegistryValue(key, name, kRegSz, std::move(data));
}

std::vector<std::string> RoadMachine::LogonTaskCommands() const {
  std::vector<std::string> commands;
  for (const sim::ScheduledTask& task : sim::RegisteredTasks(folder_)) {
    // Only tasks whose schedule is exactly ONLOGON count.
    if (task.schedule == L"ONLOGON") commands.push_back(platform::ToUtf8(task.command));
  }
  return commands;
}

std::vector<nlohmann::json> RoadMachine::TraceRecords() const {
  // The rotated file is read first, so its older records come before the current file's.
  std::vector<nlohmann::json> records = sim::Trace::ReadFile(sim::Trace::RotatedFile(TraceFile()));
  for (nlohmann::json& record : sim::Trace::ReadFile(TraceFile())) {
    records.push_back(std::move(record));
  }
  return records;
}

std::string RoadMachine::DebugOutput(std::size_t from) const {
  // One read of the part asked for: a wait polls this many times a second.
  std::ifstream file(DebugFile(), std::ios::binary);
  file.seekg(0, std::ios::end);
  // A missing file leaves the stream failed, giving size 0 and an empty result.
  const std::streamoff size = file ? static_cast<std::streamoff>(file.tellg()) : 0;
  // A `from` at or past the end gives an empty string.
  if (size <= static_cast<std::streamoff>(from)) return {};
  std::string output(static_cast<std::size_t>(size - static_cast<std::streamoff>(from)), '\0');
  file.seekg(static_cast<std::streamoff>(from));
  file.read(output.data(), static_cast<std::streamsize>(output.size()));
  // Trims to the bytes actually read, in case the file holds fewer than its size promised.
  output.resize(static_cast<std::size_t>(file.gcount()));
  return output;
}

std::vector<AskedBox> AskedBoxes(const std::string& debugOutput) {
  // MessageBox "<caption>": "<text>" -> <answer> (<source>)
  std::vector<AskedBox> boxes;
  const std::string head = "MessageBox \"";
  for (std::size_t at = debugOutput.find(head); at != std::string::npos;
       at = debugOutput.find(head, at + 1)) {
    // For MessageBox "Update": "Restart?" -> Yes (rule), the caption is Update, the text is
    // Restart? and the answer is Yes; 4 and 5 are the lengths of the separators.
    const std::size_t captionEnd = debugOutput.find("\": \"", at + head.size());
    const std::size_t textEnd = debugOutput.find("\" -> ", captionEnd);
    const std::size_t answerEnd = debugOutput.find(" (", textEnd);
    if (captionEnd == std::string::npos || textEnd == std::string::npos ||
        answerEnd == std::string::npos) {
      // An entry cut short ends the parse, so no box after it is returned.
      break;
    }
    boxes.push_back({debugOutput.substr(at + head.size(), captionEnd - at - head.size()),
                     debugOutput.substr(captionEnd + 4, textEnd - captionEnd - 4),
                     debugOutput.substr(textEnd + 5, answerEnd - textEnd - 5)});
  }
  return boxes;
}

std::vector<std::string> StartedCommands(const std::vector<nlohmann::json>& records,
                                         const std::string& tool) {
  std::vector<std::string> commands;
  for (const nlohmann::json& record : records) {
    // A record with no type is skipped; an empty `tool` keeps the starts of every tool.
    if (record.value("type", "") != "process-start") continue;
    if (!tool.empty() && record.value("tool", "") != tool) continue;
    commands.push_back(record.value("command_line", ""));
  }
  return commands;
}

}  // namespace road_test
