// The one link between the Reg* functions and the current machine.
#include <mutex>

#include "sim/machine.h"
#include "sim/registry_hive.h"

namespace sim {
namespace {

struct Binding {
  std::mutex mutex;
  RegistryBinding chosen;   // set by SetCurrentRegistry
  RegistryBinding machine;  // the current machine's, made on first use
};

Binding& TheBinding() {
  static Binding* binding = new Binding;  // outlives static destructors
  return *binding;
}

}  // namespace

RegistryBinding CurrentRegistry() {
  Binding& binding = TheBinding();
  std::lock_guard lock(binding.mutex);
  if (binding.chosen.hive != nullptr) return binding.chosen;
  if (binding.machine.hive == nullptr) {
    Machine& machine = Machine::Current();
    binding.machine.hive = std::make_shared<RegistryHive>(machine.Folder() / "registry.json");
    binding.machine.trace = &machine.GetTrace();
    binding.machine.faults = &machine.GetFaults();
  }
  return binding.machine;
}

void SetCurrentRegistry(RegistryBinding binding) {
  Binding& current = TheBinding();
  std::lock_guard lock(current.mutex);
  current.chosen = std::move(binding);
}

}  // namespace sim
