/*
 * Reads and writes state/power.json as a PowerRecord. Parse turns the file into a record, and a
 * missing file gives a fresh one. ToJson turns a record back into the document. PowerFile's Read
 * and Update wrap both in the file's lock, so a whole read-change-write cannot interleave with
 * another process's. PowerSwitch makes the state folder and locks its own file, power_switch.lock,
 * apart from the record's lock.
 */
#include "power_record.h"

#include <nlohmann/json.hpp>

#include "common/field_reader.h"
#include "common/file_lock.h"
#include "common/state_files.h"
#include "platform/clock.h"

namespace sim {
namespace {

using nlohmann::json;

// Parse errors do not throw (allow_exceptions is false). Field problems are only collected in
// `fault` and checked once at the end, so a record comes back only when nothing was reported
// there.
std::optional<PowerRecord> Parse(const std::filesystem::path& file, std::string* error) {
  const auto bytes = ReadWholeFile(file);
  if (!bytes) return PowerRecord{};  // no record yet
  const json document = json::parse(bytes->begin(), bytes->end(), nullptr, false);
  std::string fault;
  FieldReader top(document, "", &fault);
  PowerRecord record;
  // The range 0 to 0xFFFFFFFF keeps the cast to DWORD from losing bits.
  record.cycles = static_cast<DWORD>(top.Number("power_cycles", 0, 0xFFFFFFFF));
  // Without a "clock" object the base stays default with host 0, which ToJson mirrors by writing
  // "clock" only when host is nonzero.
  if (top.Has("clock")) {
    FieldReader clock = top.Child("clock");
    auto& base = record.clock;
    base.host = clock.RequiredNumber("host");
    base.machine = clock.Signed("machine", 0, 0, LLONG_MAX);
    base.scale =
        clock.Positive("scale", 1.0, platform::clock::kMinScale, platform::clock::kMaxScale);
    base.wallOffset = clock.Signed("wall_offset", 0, LLONG_MIN, LLONG_MAX);
    base.boot = clock.Signed("boot", 0, LLONG_MIN, LLONG_MAX);
  }
  // A record from before the machine kept its clock ("boot_utc" alone): the
  // clock starts at the next process.
  for (const json& key : top.List("unpowered")) {
    // A single non-string entry fails the whole record; the set also drops duplicate keys.
    if (!key.is_string()) {
      top.Fail("unpowered", "holds an entry that is no device key");
      break;
    }
    record.unpowered.insert(key.get<std::string>());
  }
  record.off = top.Flag("powered_off", false);
  if (!fault.empty()) {
    if (error != nullptr) *error = file.string() + ": " + fault;
    return std::nullopt;
  }
  return record;
}

json ToJson(const PowerRecord& record) {
  const auto& base = record.clock;
  json document = {{"power_cycles", record.cycles}};
  // An empty unpowered set and a false off are left out, and Parse's defaults bring them back;
  // Parse never reads "boot_utc" back.
  if (!record.unpowered.empty()) document["unpowered"] = record.unpowered;
  if (record.off) document["powered_off"] = true;
  if (base.host != 0) {
    // The wall-clock time of the last power-on, for a person reading the file.
    document["boot_utc"] = base.boot + base.wallOffset;
    document["clock"] = {{"host", base.host},
                         {"machine", base.machine},
                         {"scale", base.scale},
                         {"wall_offset", base.wallOffset},
                         {"boot", base.boot}};
  }
  return document;
}

std::filesystem::path PowerSwitchFile(const std::filesystem::path& machineFolder) {
  std::error_code ec;
  // Errors are ignored here: the lock file goes into the state folder, which may not exist yet.
  std::filesystem::create_directories(machineFolder / "state", ec);
  return machineFolder / "state" / "power_switch.lock";
}

}  // namespace

PowerSwitch::PowerSwitch(const std::filesystem::path& machineFolder)
    : lock_(PowerSwitchFile(machineFolder)) {}

PowerFile::PowerFile(const std::filesystem::path& machineFolder)
    : file_(machineFolder / "state" / "power.json") {}

std::optional<PowerRecord> PowerFile::Read(std::string* error) const {
  FileLock lock(LockFileOf(file_));
  return Parse(file_, error);
}

bool PowerFile::Update(const std::function<void(PowerRecord&)>& change, std::string* error) {
  std::error_code ec;
  // Update may be the first writer, so the folder is made before locking, and any failure shows up
  // as the write error. When Parse fails, `change` is never called and Parse's message stays in
  // *error.
  std::filesystem::create_directories(file_.parent_path(), ec);
  FileLock lock(LockFileOf(file_));
  auto record = Parse(file_, error);
  if (!record) return false;
  change(*record);
  const std::string text = ToJson(*record).dump(2) + "\n";
  if (!WriteFileAtomically(file_,
                           std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()))) {
    if (error != nullptr) *error = "cannot write " + file_.string();
    return false;
  }
  return true;
}

}  // namespace sim
