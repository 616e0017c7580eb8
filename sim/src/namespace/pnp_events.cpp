/*
 * Simulates Plug and Play removal, return and disabling of devices for each machine. A scheduled
 * restart hides a device and its present descendants. A driver restart later turns the same nodes
 * present again. Any other restart rebuilds them as new nodes, with fresh instance IDs and rebound
 * interface endpoints, once a re-enumeration covers the device's parent. Disabling hides a
 * device's present descendants and remembers them, so enabling brings back just those and then
 * re-enumerates below the device. The state lives in a static map keyed by machine address until
 * ForgetPnpState drops it, and the public calls use it under the machine's lock.
 */
#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <setupapi.h>

#include "common/json_util.h"
#include "common/names.h"
#include "platform/clock.h"
#include "sim/device_tree.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/pnp.h"
#include "sim/trace.h"
#include "tree/device_ids.h"

namespace sim {
namespace {

// One scheduled departure and return, in milliseconds of the monotonic clock; left makes sure the
// departure is applied once.
struct PendingRestart {
  DWORD devInst = 0;
  ULONGLONG leaveAtMs = 0;
  ULONGLONG returnAtMs = 0;
  bool left = false;
  bool inPlace = false;      // a driver restart: the same nodes come back
  std::set<DWORD> departed;  // nodes that were present when the device left
};

// changeFlags overrides the fault-based answer of PropertyChangeFlags; hiddenByDisable lets
// enabling restore only what a disable hid; generation feeds each new instance ID.
struct PnpState {
  std::vector<PendingRestart> pending;
  std::map<DWORD, DWORD> changeFlags;
  std::set<DWORD> hiddenByDisable;
  DWORD generation = 0;
};

std::mutex& StatesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Keyed by machine; a machine's entry goes with ForgetPnpState.
std::map<const Machine*, PnpState>& States() {
  static std::map<const Machine*, PnpState> states;
  return states;
}

// Creates an empty state on first use; the states mutex guards only the map lookup, and callers
// use the returned state under the machine's lock.
PnpState& StateOf(Machine& machine) {
  std::lock_guard lock(StatesMutex());
  return States()[&machine];
}

ULONGLONG NowMs() {
  return platform::clock::MonotonicTicks() / platform::clock::kTicksPerMillisecond;
}

// Recurses into a child only when visit returns true, so a visitor can stop at nodes already
// absent and leave their subtrees alone; an unknown devInst visits nothing.
void ForEachDescendant(DeviceTree& tree, DWORD devInst, const auto& visit) {
  const DevNode* node = tree.Find(devInst);
  if (node == nullptr) return;
  for (DWORD child : node->children) {
    if (visit(child)) ForEachDescendant(tree, child, visit);
  }
}

// Walks parent links from devInst itself upwards until it meets subtreeRoot, reaches 0 or cannot
// find a node.
bool IsInSubtree(DeviceTree& tree, DWORD devInst, DWORD subtreeRoot) {
  for (DWORD at = devInst; at != 0;) {
    if (at == subtreeRoot) return true;
    const DevNode* node = tree.Find(at);
    at = node == nullptr ? 0 : node->parent;
  }
  return false;
}

// Windows cannot run without the disk of its system volume: that disk, and
// every device it hangs under, cannot be disabled.
bool HoldsTheSystem(Machine& machine, DWORD devInst) {
  for (const DiskInfo& disk : machine.GetTopology().disks) {
    if (disk.system && IsInSubtree(machine.Devices(), disk.devInst, devInst)) return true;
  }
  return false;
}

// A returning device gets a new uniquifier in the last part of its ID
// ("5&1a2b3c4d&0&000000" -> "5&<new>&0&000000"); IDs without one get a
// generation suffix.
std::wstring NewInstanceId(const std::wstring& old, DWORD generation) {
  // The uniquifier is the text between the first two '&' after the last backslash, and it is
  // replaced only when it is exactly eight characters long. Its replacement is a 32-bit hash of
  // the whole old ID mixed with the generation, printed as eight hex digits. With generation 3, an
  // ID whose last part is "ABC" becomes "...\ABC&3".
  const std::size_t slash = old.rfind(L'\\');
  const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
  const std::size_t firstAmp = old.find(L'&', start);
  const std::size_t secondAmp =
      firstAmp == std::wstring::npos ? firstAmp : old.find(L'&', firstAmp + 1);
  std::uint32_t hash = 2166136261u;
  for (wchar_t c : old) hash = (hash ^ static_cast<std::uint32_t>(c)) * 16777619u;
  hash ^= generation * 0x9E3779B9u;
  wchar_t text[9];
  std::swprintf(text, 9, L"%08x", hash);
  if (secondAmp != std::wstring::npos && secondAmp - firstAmp - 1 == 8) {
    return old.substr(0, firstAmp + 1) + text + old.substr(secondAmp);
  }
  return old + L"&" + std::to_wstring(generation);
}

// The old node stays in the tree, absent; the copy takes its properties, drivers and interfaces,
// with each interface path rewritten to the new link form and any bound endpoint moved to it. Only
// children that departed with it are recreated, under the fresh node.
void Recreate(DeviceTree& tree, DWORD oldDevInst, DWORD newParent, const std::set<DWORD>& departed,
              DWORD generation) {
  const DevNode old = *tree.Find(oldDevInst);  // copy: Add may touch the tree's storage
  DevNode& fresh =
      tree.Add(newParent, NewInstanceId(old.instanceId, generation), old.classGuid, old.deviceKey);
  fresh.properties = old.properties;
  fresh.compatibleDrivers = old.compatibleDrivers;
  const std::wstring oldLink = device_ids::LinkForm(old.instanceId);
  const std::wstring newLink = device_ids::LinkForm(fresh.instanceId);
  for (DeviceInterface iface : old.interfaces) {
    std::shared_ptr<Endpoint> endpoint = tree.EndpointForPath(iface.path);
    const std::size_t at = LowerCase(iface.path).find(oldLink);
    if (at != std::wstring::npos) iface.path.replace(at, oldLink.size(), newLink);
    if (endpoint != nullptr) tree.BindEndpoint(iface.path, std::move(endpoint));
    tree.AddInterface(fresh, std::move(iface));
  }
  const DWORD freshDevInst = fresh.devInst;
  for (DWORD child : old.children) {
    if (departed.count(child) != 0) Recreate(tree, child, freshDevInst, departed, generation);
  }
}

}  // namespace

// The device leaves at the first ApplyDuePnpEvents past leaveAfterMs, and comes back as new nodes
// only when a later call re-enumerates a subtree holding its parent.
void ScheduleDeviceRestart(Machine& machine, DWORD devInst, ULONGLONG leaveAfterMs,
                           ULONGLONG returnAfterMs) {
  std::lock_guard lock(machine.Lock());
  const ULONGLONG now = NowMs();
  StateOf(machine).pending.push_back(
      PendingRestart{devInst, now + leaveAfterMs, now + returnAfterMs, false, false, {}});
}

// The same nodes turn present again at the first ApplyDuePnpEvents past returnAfterMs, whether or
// not that call re-enumerates.
void ScheduleDriverRestart(Machine& machine, DWORD devInst, ULONGLONG returnAfterMs) {
  std::lock_guard lock(machine.Lock());
  const ULONGLONG now = NowMs();
  StateOf(machine).pending.push_back(
      PendingRestart{devInst, now, now + returnAfterMs, false, true, {}});
  ApplyDuePnpEvents(machine, false, machine.Devices().Root());  // it leaves at once
}

void ApplyDuePnpEvents(Machine& machine, bool reenumerate, DWORD subtreeRoot) {
  std::lock_guard lock(machine.Lock());
  PnpState& state = StateOf(machine);
  DeviceTree& tree = machine.Devices();
  const ULONGLONG now = NowMs();
  // An entry whose leave and return times have both passed can leave and return in one pass;
  // entries whose device is gone from the tree are dropped.
  for (auto it = state.pending.begin(); it != state.pending.end();) {
    const DevNode* node = tree.Find(it->devInst);
    if (node == nullptr) {
      it = state.pending.erase(it);
      continue;
    }
    if (!it->left && now >= it->leaveAtMs) {
      it->left = true;
      // A device already absent when it leaves records nothing in departed, so its return changes
      // nothing.
      if (node->present) {
        tree.Change(it->devInst)->present = false;
        it->departed.insert(it->devInst);
        ForEachDescendant(tree, it->devInst, [&](DWORD child) {
          const DevNode* c = tree.Find(child);
          if (c == nullptr || !c->present) return false;
          tree.Change(child)->present = false;
          it->departed.insert(child);
          return true;
        });
      }
    }
    if (it->inPlace && it->left && now >= it->returnAtMs) {
      for (DWORD back : it->departed) {
        if (DevNode* returning = tree.Change(back)) returning->present = true;
      }
      it = state.pending.erase(it);
      continue;
    }
    // An ordinary restart waits, even past its return time, until a re-enumeration covers its
    // parent: enabling a bridge passes the bridge as subtreeRoot, so a drive below it returns
    // then.
    if (!it->inPlace && reenumerate && it->left && now >= it->returnAtMs &&
        IsInSubtree(tree, node->parent, subtreeRoot)) {
      if (!it->departed.empty()) {
        Recreate(tree, it->devInst, node->parent, it->departed, ++state.generation);
      }
      it = state.pending.erase(it);
      continue;
    }
    ++it;
  }
}

bool SetDeviceEnabled(Machine& machine, DWORD devInst, bool enabled) {
  std::lock_guard lock(machine.Lock());
  DeviceTree& tree = machine.Devices();
  const DevNode* node = tree.Find(devInst);
  // Unknown or absent devices, and a disable of anything the system disk hangs under, return false
  // with nothing changed or traced.
  if (node == nullptr || !node->present) return false;
  PnpState& state = StateOf(machine);
  if (!enabled && HoldsTheSystem(machine, devInst)) return false;
  // The trace keeps each change, as a device request, under the device's key.
  machine.GetTrace().Event("device-enable", {{"device", node->deviceKey},
                                             {"instance", json_util::Narrow(node->instanceId)},
                                             {"enabled", enabled}});
  if (!enabled) {
    tree.Change(devInst)->disabled = true;
    ForEachDescendant(tree, devInst, [&](DWORD child) {
      const DevNode* c = tree.Find(child);
      if (c == nullptr || !c->present) return false;
      tree.Change(child)->present = false;
      state.hiddenByDisable.insert(child);
      return true;
    });
    return true;
  }
  tree.Change(devInst)->disabled = false;
  // Only children this machine hid by a disable come back; one absent for another reason, such as
  // a pending restart, stays absent.
  ForEachDescendant(tree, devInst, [&](DWORD child) {
    if (tree.Find(child) == nullptr || state.hiddenByDisable.erase(child) == 0) return false;
    DevNode* c = tree.Change(child);
    c->present = true;
    return !c->disabled;  // a device disabled on its own keeps its children away
  });
  // A device that starts again enumerates its bus: the arrivals due below
  // it come in (a bridge re-reads the drive behind it).
  ApplyDuePnpEvents(machine, true, devInst);
  return true;
}

void SetPropertyChangeFlags(Machine& machine, DWORD devInst, DWORD diFlags) {
  std::lock_guard lock(machine.Lock());
  StateOf(machine).changeFlags[devInst] = diFlags;
}

DWORD PropertyChangeFlags(Machine& machine, DWORD devInst) {
  std::lock_guard lock(machine.Lock());
  const auto& flags = StateOf(machine).changeFlags;
  auto it = flags.find(devInst);
  if (it != flags.end()) return it->second;
  // A need_reboot fault names the device by its key, whatever instance it is.
  const DevNode* node = machine.Devices().Find(devInst);
  return node != nullptr && machine.GetFaults().NeedsReboot(node->deviceKey) ? DI_NEEDREBOOT : 0;
}

// A later call on the same machine starts again from empty state, with no pending restarts.
void ForgetPnpState(Machine& machine) {
  std::lock_guard lock(StatesMutex());
  States().erase(&machine);
}

}  // namespace sim
