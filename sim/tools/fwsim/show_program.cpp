// fwsim show: what the program left on the machine for its next start, the
// values under its registry key and the tasks registered to start it, and
// the object names that running processes hold (a running program's).
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/text.h"
#include "show_sections.h"
#include "sim/machine.h"
#include "sim/programs.h"
#include "sim/registry_hive.h"
#include "winerror.h"
#include "winreg.h"

namespace fwsim {
namespace {

constexpr wchar_t kRoot[] = L"HKEY_CURRENT_USER";
constexpr wchar_t kProgramKey[] = L"SOFTWARE\\Flashwright";

std::string Quoted(std::wstring_view text) { return "\"" + platform::ToUtf8(text) + "\""; }

// A value as a reader of the key wants it: numbers in decimal and hex, text
// quoted (each string of a multi-string), anything else as its bytes.
std::string Readable(const sim::RegistryValue& value) {
  std::ostringstream out;
  const auto& data = value.data;
  if ((value.type == REG_DWORD && data.size() == 4) ||
      (value.type == REG_QWORD && data.size() == 8)) {
    unsigned long long number = 0;
    for (std::size_t i = data.size(); i-- > 0;) number = (number << 8) | data[i];
    out << number << " (0x" << std::uppercase << std::hex << number << ")";
  } else if (value.type == REG_MULTI_SZ) {
    const std::wstring all = platform::machine::DecodeStoredText(data);
    std::size_t start = 0;
    for (std::size_t end; (end = all.find(L'\0', start)) != std::wstring::npos && end > start;
         start = end + 1) {
      out << (start == 0 ? "" : " ") << Quoted(std::wstring_view(all).substr(start, end - start));
    }
  } else if (platform::machine::IsRegistryTextType(value.type)) {
    std::wstring text = platform::machine::DecodeStoredText(data);
    if (const auto end = text.find(L'\0'); end != std::wstring::npos) text.resize(end);
    out << Quoted(text);
  } else {
    out << "type " << value.type << ",";
    if (data.empty()) out << " no data";
    for (BYTE byte : data) out << " " << std::hex << std::setw(2) << std::setfill('0') << int{byte};
  }
  return out.str();
}

void ShowKey(sim::RegistryHive& hive, const std::wstring& path, int depth) {
  sim::RegistryKeySnapshot key;
  if (hive.ReadKey(kRoot, path, &key) != ERROR_SUCCESS) return;
  const std::string indent(2 + 2 * depth, ' ');
  for (const sim::RegistryValue& value : key.values) {
    std::cout << indent << (value.name.empty() ? "(default)" : platform::ToUtf8(value.name))
              << " = " << Readable(value) << "\n";
  }
  for (const std::wstring& subKey : key.subKeys) {
    std::cout << indent << platform::ToUtf8(subKey) << "\\\n";
    std::wstring below = path;
    below.append(L"\\").append(subKey);
    ShowKey(hive, below, depth + 1);
  }
}

}  // namespace

void ShowProgramState(const sim::Machine& machine) {
  std::cout << "\nRegistry " << platform::ToUtf8(kRoot) << "\\" << platform::ToUtf8(kProgramKey)
            << ":";
  sim::RegistryHive hive(machine.Folder() / "registry.json");
  std::wstring full;
  if (hive.OpenKey(kRoot, kProgramKey, &full) != ERROR_SUCCESS) {
    std::cout << " no such key (the program has stored nothing)\n";
  } else {
    std::cout << "\n";
    ShowKey(hive, kProgramKey, 0);
  }

  std::cout << "\nScheduled tasks:";
  const auto tasks = sim::RegisteredTasks(machine.Folder());
  if (tasks.empty()) std::cout << " none";
  std::cout << "\n";
  for (const sim::ScheduledTask& task : tasks) {
    std::cout << "  " << Quoted(task.name) << "  /sc " << platform::ToUtf8(task.schedule);
    if (!task.runLevel.empty()) std::cout << "  /rl " << platform::ToUtf8(task.runLevel);
    std::cout << "\n    runs: " << platform::ToUtf8(task.command) << "\n";
  }

  // A running program holds its name (the program's one-per-PC mutex):
  // what runs on the machine now, without starting anything.
  std::cout << "\nObject names held by running processes:";
  const auto names = sim::HeldObjectNames(machine.Folder());
  if (names.empty()) std::cout << " none";
  std::cout << "\n";
  for (const std::wstring& name : names) std::cout << "  " << platform::ToUtf8(name) << "\n";
}

}  // namespace fwsim
