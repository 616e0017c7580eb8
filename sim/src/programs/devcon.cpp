// devcon update INF HWID, enable HWID, disable HWID: the device manager's
// command-line tool over the machine's device tree. An update binds every
// present device with a matching ID to the INF's service after a delay on the
// machine clock; a package whose provider is neither Microsoft nor trusted
// (a certificate of that name in TrustedPublisher) is refused.
#include "certificates.h"
#include "common/names.h"
#include "driver_binding.h"
#include "inf_file.h"
#include "platform/path_map.h"
#include "platform/text.h"
#include "sim/machine.h"
#include "sim/pnp.h"
#include "tool_table.h"
#include "tree/device_ids.h"

namespace sim {
namespace {

// How long a driver update keeps the device away, in machine milliseconds.
constexpr ULONGLONG kRebindDelayMs = 3000;

std::vector<std::wstring> Ids(const DevNode& node) {
  std::vector<std::wstring> ids;
  for (DWORD property : {device_ids::kHardwareId, device_ids::kCompatibleIds}) {
    auto it = node.properties.find(property);
    if (it != node.properties.end())
      ids.insert(ids.end(), it->second.strings.begin(), it->second.strings.end());
  }
  return ids;
}

// devcon's ID patterns: a trailing '*' matches any rest; case does not count.
bool Matches(std::wstring_view pattern, std::wstring_view id) {
  const std::wstring p = FoldedName(pattern);
  const std::wstring i = FoldedName(id);
  if (!p.empty() && p.back() == L'*') return i.rfind(p.substr(0, p.size() - 1), 0) == 0;
  return p == i;
}

std::vector<DWORD> MatchingDevices(Machine& machine, std::wstring_view pattern) {
  std::vector<DWORD> found;
  for (DWORD devInst : machine.Devices().PresentInOrder()) {
    const DevNode* node = machine.Devices().Find(devInst);
    for (const std::wstring& id : Ids(*node)) {
      if (Matches(pattern, id)) {
        found.push_back(devInst);
        break;
      }
    }
  }
  return found;
}

bool Trusted(Machine& machine, const InfFile& inf) {
  return platform::NamesEqualNoCase(inf.provider, L"Microsoft") ||
         StoreHolds(machine.Folder(), L"TrustedPublisher", inf.provider);
}

DWORD Update(const ProgramContext& context, const std::wstring& infPath, const std::wstring& id) {
  const std::wstring full = context.FullPath(infPath);
  context.Out("Updating drivers for " + ConsoleText(id) + " from " + ConsoleText(full) + ".\r\n");
  const auto failed = [&] {
    context.Err("devcon failed.\r\n");
    return DWORD{1};
  };
  DWORD ignored = 0;
  const auto host = platform::ToHostPath(full, &ignored);
  const auto inf = host ? ReadInfFile(*host) : std::nullopt;
  if (!inf || inf->service.empty()) return failed();
  Machine& machine = context.GetMachine();
  std::lock_guard lock(machine.Lock());
  ApplyDuePnpEvents(machine, false, machine.Devices().Root());
  std::vector<DWORD> devices;
  for (DWORD devInst : MatchingDevices(machine, id)) {
    if (InfNamesAnyId(*inf, Ids(*machine.Devices().Find(devInst)))) devices.push_back(devInst);
  }
  if (devices.empty() || !Trusted(machine, *inf)) return failed();
  for (DWORD devInst : devices) RebindController(machine, devInst, inf->service, kRebindDelayMs);
  context.Out("Drivers installed successfully.\r\n");
  return 0;
}

DWORD SetEnabled(const ProgramContext& context, const std::wstring& id, bool enable) {
  Machine& machine = context.GetMachine();
  std::lock_guard lock(machine.Lock());
  ApplyDuePnpEvents(machine, false, machine.Devices().Root());
  const std::vector<DWORD> devices = MatchingDevices(machine, id);
  if (devices.empty()) {
    context.Out("No matching devices found.\r\n");
    return 1;
  }
  std::string text;
  for (DWORD devInst : devices) {
    const DevNode* node = machine.Devices().Find(devInst);
    const std::string instance = ConsoleText(node->instanceId);
    if (SetDeviceEnabled(machine, devInst, enable)) {
      text += instance + (enable ? ": Enabled\r\n" : ": Disabled\r\n");
    }
  }
  text += std::to_string(devices.size()) +
          (enable ? " device(s) enabled.\r\n" : " device(s) disabled.\r\n");
  context.Out(text);
  return 0;
}

}  // namespace

DWORD RunDevcon(const ProgramContext& context) {
  std::vector<std::wstring> arguments = context.Arguments();
  if (!arguments.empty() && FoldedName(arguments[0]) == L"-R") arguments.erase(arguments.begin());
  const std::wstring verb = arguments.empty() ? L"" : FoldedName(arguments[0]);
  if (verb == L"UPDATE" && arguments.size() == 3)
    return Update(context, arguments[1], arguments[2]);
  if ((verb == L"ENABLE" || verb == L"DISABLE") && arguments.size() >= 2) {
    DWORD result = 0;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      result |= SetEnabled(context, arguments[i], verb == L"ENABLE");
    }
    return result;
  }
  context.Err("devcon failed.\r\n");
  return 2;  // devcon's exit code for a command it does not know
}

}  // namespace sim
