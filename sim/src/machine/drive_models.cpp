// The registry of drive-model factories by kind name.
#include <map>
#include <mutex>

#include "common/json_util.h"
#include "sim/drive_model.h"

namespace sim {
namespace {

struct FactoryRegistry {
  std::mutex mutex;
  std::map<std::string, DriveModelFactory> factories;
};

FactoryRegistry& Registry() {
  static FactoryRegistry* registry = new FactoryRegistry;  // used by static registrars
  return *registry;
}

}  // namespace

DWORD MaxTransferLengthOf(const nlohmann::json& modelDescription) {
  if (!modelDescription.is_object() || !modelDescription.contains("max_transfer_length")) {
    return kDefaultMaxTransferLength;
  }
  const auto value = json_util::ParseNumber(modelDescription["max_transfer_length"]);
  return value && *value != 0 && *value <= 0xFFFFFFFFull ? static_cast<DWORD>(*value)
                                                         : kDefaultMaxTransferLength;
}

void RegisterDriveModel(const std::string& kind, DriveModelFactory factory) {
  FactoryRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  registry.factories[kind] = std::move(factory);
}

std::unique_ptr<DriveModel> CreateDriveModel(const std::string& kind, const ModelConfig& config) {
  DriveModelFactory factory;
  {
    FactoryRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.factories.find(kind);
    if (it == registry.factories.end()) return nullptr;
    factory = it->second;
  }
  try {
    return factory(config);
  } catch (...) {
    return nullptr;  // a model that cannot start leaves the controller with generic answers
  }
}

}  // namespace sim
