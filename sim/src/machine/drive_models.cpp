// The registry of drive-model kinds by name: how each is checked and built.
#include <map>
#include <mutex>

#include "common/field_reader.h"
#include "common/json_util.h"
#include "sim/drive_model.h"

namespace sim {
namespace {

// `CheckDriveModel` treats an empty check as passing.
struct Kind {
  DriveModelFactory create;
  DriveModelCheck check;
};

struct KindRegistry {
  std::mutex mutex;
  std::map<std::string, Kind> kinds;
};

KindRegistry& Registry() {
  // The registry is allocated on first use and never freed. Registrars running during static
  // initialization therefore find it whatever the initialization order, and it outlives static
  // teardown.
  static KindRegistry* registry = new KindRegistry;  // used by static registrars
  return *registry;
}

std::optional<Kind> FindKind(const std::string& name) {
  KindRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.kinds.find(name);
  if (it == registry.kinds.end()) return std::nullopt;
  // Returns a copy, so callers use the factory and check after the lock is released.
  return it->second;
}

}  // namespace

DWORD MaxTransferLengthOf(const nlohmann::json& modelDescription) {
  if (!modelDescription.is_object() || !modelDescription.contains("max_transfer_length")) {
    return kDefaultMaxTransferLength;
  }
  const auto value = json_util::ParseNumber(modelDescription["max_transfer_length"]);
  // A non-number, 0 or a value above 32 bits falls back to the default: 65536 is kept, while
  // 0x100000000 gives `kDefaultMaxTransferLength`.
  return value && *value != 0 && *value <= 0xFFFFFFFFull ? static_cast<DWORD>(*value)
                                                         : kDefaultMaxTransferLength;
}

bool CheckMaxTransferLength(const ModelConfig& config, std::string* error) {
  FieldReader model(config.description, config.descriptionPath, error);
  // Where `MaxTransferLengthOf` silently falls back on 0, this check reports an explicit 0 as a
  // fault.
  if (model.Number("max_transfer_length", kDefaultMaxTransferLength, 0xFFFFFFFF) == 0)
    model.Fail("max_transfer_length", "is 0");
  return model.Ok();
}

void RegisterDriveModel(const std::string& kind, DriveModelFactory factory, DriveModelCheck check) {
  KindRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  // Registering the same kind twice replaces the earlier factory and check.
  registry.kinds[kind] = Kind{std::move(factory), std::move(check)};
}

std::vector<std::string> DriveModelKinds() {
  KindRegistry& registry = Registry();
  std::lock_guard lock(registry.mutex);
  std::vector<std::string> names;
  // `std::map` keeps the names sorted, so the list comes out alphabetical.
  for (const auto& [name, kind] : registry.kinds) names.push_back(name);
  return names;
}

bool CheckDriveModel(const ModelConfig& config, std::string* error) {
  FieldReader model(config.description, config.descriptionPath, error);
  const std::string name = model.Text("kind");
  // A failure from reading `kind` is returned before the name itself is judged.
  if (!model.Ok()) return false;
  if (name.empty()) return model.Fail("kind", "is missing");
  const auto kind = FindKind(name);
  if (!kind) {
    std::string known;
    // Lists the known kinds comma-separated in the message, e.g. `(a, b)`.
    for (const std::string& each : DriveModelKinds()) known += (known.empty() ? "" : ", ") + each;
    return model.Fail("kind", "no drive model \"" + name + "\" (" + known + ")");
  }
  // A kind registered without a check passes once its name is found.
  return !kind->check || kind->check(config, error);
}

std::unique_ptr<DriveModel> CreateDriveModel(const std::string& kind, const ModelConfig& config) {
  const auto found = FindKind(kind);
  // An unknown kind yields null; `Machine::Model` then caches nothing and returns null.
  if (!found) return nullptr;
  return found->create(config);
}

}  // namespace sim
