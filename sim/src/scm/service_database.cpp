/*
 * Keeps the served machine's service records in one JSON document keyed by the folded service
 * name. Each call reads the file afresh or changes it through UpdateStateDocument, so no copy of
 * the database is held between calls. ToJson and FromJson convert between ServiceRecord and the
 * stored object, and absent fields read as defaults. ServedServiceDatabase hands out a single
 * ServiceDatabase whose methods find the file through ServedMachine on every call, while
 * StopServicesAtPowerCycle takes the machine it is given. The stop delay comes from the
 * process-wide override when one is set, otherwise from the machine description.
 */
#include "service_database.h"

#include "common/json_util.h"
#include "common/names.h"
#include "programs/state_document.h"
#include "sim/device_namespace.h"
#include "sim/machine.h"
#include "sim/service_database.h"

namespace sim {
namespace {

// Empty means no override; the description's field is used instead.
std::optional<ULONGLONG> g_stopDelay;

}  // namespace

// Passing nullopt clears the override again.
void OverrideServiceStopDelay(std::optional<ULONGLONG> milliseconds) { g_stopDelay = milliseconds; }

}  // namespace sim

namespace sim::scm {
namespace {

using json_util::Narrow;
using json_util::Widen;
using platform::machine::ServiceRecord;

nlohmann::json ToJson(const ServiceRecord& r) {
  return {{"name", Narrow(r.name)},
          {"display_name", Narrow(r.displayName)},
          {"type", r.type},
          {"start_type", r.startType},
          {"error_control", r.errorControl},
          {"binary_path", Narrow(r.binaryPath)},
          {"load_order_group", Narrow(r.loadOrderGroup)},
          {"state", r.state},
          {"stop_due_ms", r.stopDueMs},
          {"marked_for_delete", r.markedForDelete}};
}

ServiceRecord FromJson(const nlohmann::json& j) {
  ServiceRecord r;
  r.name = json_util::WideText(j, "name");
  r.displayName = json_util::WideText(j, "display_name");
  r.type = static_cast<DWORD>(json_util::Number(j, "type", 0));
  r.startType = static_cast<DWORD>(json_util::Number(j, "start_type", 0));
  r.errorControl = static_cast<DWORD>(json_util::Number(j, "error_control", 0));
  r.binaryPath = json_util::WideText(j, "binary_path");
  r.loadOrderGroup = json_util::WideText(j, "load_order_group");
  // A record without a state reads as 1, the stopped state that StopServicesAtPowerCycle writes.
  r.state = static_cast<DWORD>(json_util::Number(j, "state", 1));
  r.stopDueMs = json_util::Number(j, "stop_due_ms", 0);
  r.markedForDelete = json_util::Flag(j, "marked_for_delete", false);
  return r;
}

std::filesystem::path DatabaseFile(const Machine& machine) {
  return machine.StateFolder("services") / "services.json";
}

class ServiceDatabase final : public platform::machine::ServiceRecords {
 public:
  [[nodiscard]] std::optional<ServiceRecord> Find(std::wstring_view name) override {
    const nlohmann::json db = ReadStateDocument(File());
    // Folding makes differently cased spellings of a name reach the same entry.
    const std::string key = Key(name);
    if (!db.contains(key)) return std::nullopt;
    return FromJson(db[key]);
  }

  [[nodiscard]] std::vector<ServiceRecord> All() override {
    std::vector<ServiceRecord> records;
    const nlohmann::json db = ReadStateDocument(File());
    // Keys are ignored; each record's name comes from its stored value, in the document's key
    // order.
    for (const auto& [key, record] : db.items()) {
      records.push_back(FromJson(record));
    }
    return records;
  }

  [[nodiscard]] bool Update(
      std::wstring_view name,
      const std::function<bool(std::optional<ServiceRecord>&)>& edit) override {
    const std::string key = Key(name);
    return UpdateStateDocument(File(), [&](nlohmann::json& db) {
      // `edit` sees nullopt for an unknown service. Leaving a value creates or replaces the entry,
      // and clearing it deletes the entry. Returning false leaves the document untouched and is
      // passed back to UpdateStateDocument.
      std::optional<ServiceRecord> record;
      if (db.contains(key)) record = FromJson(db[key]);
      if (!edit(record)) return false;
      if (record) {
        // Stored under the folded key, while the record keeps the name's own spelling.
        db[key] = ToJson(*record);
      } else {
        db.erase(key);
      }
      return true;
    });
  }

  [[nodiscard]] ULONGLONG StopDelayMs() override {
    if (g_stopDelay) return *g_stopDelay;
    // 0 when the description has no such field.
    return json_util::Number(ServedMachine().Description(), kServiceStopMsField, 0);
  }

 private:
  static std::filesystem::path File() { return DatabaseFile(ServedMachine()); }
  // Service names compare case-insensitively.
  static std::string Key(std::wstring_view name) { return Narrow(FoldedName(name)); }
};

}  // namespace

void StopServicesAtPowerCycle(const Machine& machine) {
  const std::filesystem::path file = DatabaseFile(machine);
  // Without the file no service was ever recorded, and returning here avoids creating an empty
  // one.
  if (!std::filesystem::exists(file)) return;
  (void)UpdateStateDocument(file, [](nlohmann::json& db) {
    // erase yields the next element, so the iterator advances only past records that are kept.
    for (auto it = db.begin(); it != db.end();) {
      ServiceRecord record = FromJson(*it);
      if (record.markedForDelete) {
        it = db.erase(it);
        continue;
      }
      // The round trip through FromJson and ToJson also writes out defaults for any fields the
      // record lacked.
      record.state = 1;  // SERVICE_STOPPED
      *it = ToJson(record);
      ++it;
    }
    return true;
  });
}

platform::machine::ServiceRecords& ServedServiceDatabase() {
  // Function-local static: built on the first call and shared by every later one.
  static ServiceDatabase database;
  return database;
}

}  // namespace sim::scm
