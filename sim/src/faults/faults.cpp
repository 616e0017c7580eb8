/*
 * Keeps the machine's fault rules in one mutex-guarded list and answers the simulator's hooks for
 * opens, registry changes, I/O requests, NVMe commands and firmware calls by matching them against
 * those rules. Rules come from the machine file's "faults" list through Load, or from Add and its
 * helpers, and fromFile_ runs parallel to rules_ to record which is which. Counting hooks raise a
 * rule's seen count as they match it, and one-shot rules that fire become spent; for rules from
 * the file, PersistSpent writes that flag back into the machine file. Query methods such as
 * IsDropped or LlfFaultFor read rules without counting them.
 */
#include "sim/faults.h"

#include <algorithm>
#include <fstream>

#include "common/json_util.h"
#include "machine/machine_file.h"
#include "platform/text.h"

namespace sim {

using nlohmann::json;

namespace {

// An opcode field of an endpoint's decoded text: a number, or "0x" text.
std::optional<int> DecodedOpcode(const json& decoded, const char* key) {
  // A missing key, a non-object or any value above 0xFF gives nullopt, so an out-of-range opcode
  // never compares equal to a rule's opcode.
  if (!decoded.is_object() || !decoded.contains(key)) return std::nullopt;
  auto value = json_util::ParseNumber(decoded[key]);
  return value && *value <= 0xFF ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

// The operation code of the decoded CDB: its first byte. The CDB is hex text
// always, also when all its digits are decimal ones ("2800...").
std::optional<int> DecodedCdbOpcode(const json& decoded) {
  if (!decoded.is_object() || !decoded.contains("cdb") || !decoded["cdb"].is_string())
    return std::nullopt;
  // Only the first two hex digits are decoded, so "2800..." yields 0x28 (40), not 28; an empty or
  // undecodable prefix gives nullopt.
  auto bytes = json_util::HexToBytes(decoded["cdb"].get<std::string>().substr(0, 2));
  if (!bytes || bytes->empty()) return std::nullopt;
  return static_cast<unsigned char>((*bytes)[0]);
}

// Whether the decoded request carries an NVMe command of this opcode: a
// "nvme_opcode" field, or the routes' decoded commands ("opcode" beside
// "queue"), alone or listed under "commands" (firmware requests) or "nvme"
// (SCSI translation, tunnels).
bool CarriesNvmeOpcode(const json& decoded, int opcode) {
  if (!decoded.is_object()) return false;
  // A nullopt compares unequal to any opcode, so a missing field just falls through to the next
  // check.
  if (DecodedOpcode(decoded, "nvme_opcode") == opcode) return true;
  if (decoded.contains("queue") && DecodedOpcode(decoded, "opcode") == opcode) return true;
  // An object under either name is searched as one command and an array item by item, and the
  // recursion finds commands nested at any depth.
  for (const char* list : {"commands", "nvme"}) {
    if (!decoded.contains(list)) continue;
    const json& inner = decoded[list];
    if (inner.is_object() && CarriesNvmeOpcode(inner, opcode)) return true;
    if (!inner.is_array()) continue;
    for (const json& command : inner) {
      if (CarriesNvmeOpcode(command, opcode)) return true;
    }
  }
  return false;
}

bool DeviceMatches(const FaultRule& rule, const std::string& device) {
  // A rule without a device matches every device.
  return rule.device.empty() || rule.device == device;
}

// Whether `text` holds `part`, letters compared as registry names compare.
bool HoldsNoCase(std::wstring_view text, std::wstring_view part) {
  // Both characters are folded with the platform's name folding, so the rule's key is found
  // anywhere inside the path regardless of letter case.
  const auto folded = [](wchar_t a, wchar_t b) {
    return platform::FoldNameCase(a) == platform::FoldNameCase(b);
  };
  return std::search(text.begin(), text.end(), part.begin(), part.end(), folded) != text.end();
}

// Counts a drive-fault rule that matched; true when this is the one that fires.
bool Fires(FaultRule& rule) {
  ++rule.seen;
  // With nth 0 the rule fires on every match; otherwise only on the match whose count equals nth,
  // e.g. nth 3 fires on the third match and on no later one.
  return rule.nth == 0 || rule.seen == rule.nth;
}

bool Matches(const FaultRule& rule, const std::string& device, const IoRequest& request,
             const json& decoded) {
  // Only FailNth rules take part in request counting.
  if (rule.kind != FaultRule::Kind::FailNth) return false;
  // A nonzero code names an IOCTL, so other request kinds never match it; a code of 0 matches
  // requests of every kind.
  if (request.kind != IoRequest::Kind::Ioctl && rule.code != 0) return false;
  if (rule.code != 0 && rule.code != request.code) return false;
  if (!rule.device.empty() && rule.device != device) return false;
  // When the decoded text was absent or failed to parse, decoded is not an object, so both opcode
  // checks fail and opcode rules do not match.
  if (rule.nvmeOpcode && !CarriesNvmeOpcode(decoded, *rule.nvmeOpcode)) return false;
  if (rule.scsiOpcode && DecodedCdbOpcode(decoded) != rule.scsiOpcode) return false;
  return true;
}

}  // namespace

// The path is stored even when entries is null, so spent flags can still be persisted. On the
// first entry FromJson rejects it returns false, and the entries before it stay loaded.
bool Faults::Load(const json& entries, std::filesystem::path machineJson, std::string* error) {
  std::lock_guard lock(mutex_);
  machineJson_ = std::move(machineJson);
  if (entries.is_null()) return true;
  if (!entries.is_array()) {
    *error = "faults: is not a list";
    return false;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    auto rule = FaultRule::FromJson(entries[i], error, "faults[" + std::to_string(i) + "]");
    if (!rule) return false;
    rules_.push_back(*rule);
    fromFile_.push_back(true);
  }
  return true;
}

// Rules added here are not in the machine file, so their spent state is kept only in memory.
void Faults::Add(FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_.push_back(std::move(rule));
  fromFile_.push_back(false);
}

void Faults::FailNth(DWORD code, DWORD nth, DWORD error) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::FailNth;
  rule.code = code;
  rule.nth = nth;
  rule.error = error;
  Add(rule);
}

void Faults::Drop(const std::string& deviceKey) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::Drop;
  rule.device = deviceKey;
  Add(rule);
}

void Faults::FailOpenOnce(const std::wstring& path, DWORD error) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::OpenFail;
  rule.path = json_util::Narrow(path);
  rule.error = error;
  Add(rule);
}

void Faults::Clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  fromFile_.clear();
}

// Returns a copy taken under the lock, so callers can read it while hooks keep counting.
std::vector<FaultRule> Faults::Rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

std::optional<DWORD> Faults::BeforeRequest(const std::string& device, const IoRequest& request) {
  // Runs before the request is served, so it counts only rules without an opcode filter, since no
  // decoded command exists yet.
  return Count(device, request, {}, false);
}

std::optional<DWORD> Faults::AfterRequest(const std::string& device, const IoRequest& request,
                                          const std::string& decoded) {
  // Counts only rules with an NVMe or SCSI opcode filter, matched against the decoded request
  // text.
  return Count(device, request, decoded, true);
}

std::optional<DWORD> Faults::Count(const std::string& device, const IoRequest& request,
                                   const std::string& decodedText, bool opcodePhase) {
  std::lock_guard lock(mutex_);
  // A machine without faults costs its requests nothing here.
  if (rules_.empty()) return std::nullopt;
  // Parsing without exceptions turns malformed text into a discarded value instead of throwing.
  const json decoded = decodedText.empty() ? json() : json::parse(decodedText, nullptr, false);
  std::optional<DWORD> failure;
  for (auto& rule : rules_) {
    // Splitting rules by whether they filter on an opcode makes each rule count at most once per
    // request across the two phases.
    const bool byOpcode = rule.nvmeOpcode.has_value() || rule.scsiOpcode.has_value();
    if (byOpcode != opcodePhase || !Matches(rule, device, request, decoded)) continue;
    // Every matching rule counts even after an earlier one chose the failure, so each count
    // reflects all requests seen; the first rule reaching its nth supplies the error.
    ++rule.seen;
    if (rule.seen == rule.nth && !failure) failure = rule.error;
  }
  return failure;
}

std::optional<DWORD> Faults::OnOpen(std::wstring_view path) {
  std::lock_guard lock(mutex_);
  // Only the first unspent rule whose path equals the opened path is consumed per open; a second
  // rule for the same path waits for the next open.
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    FaultRule& rule = rules_[i];
    if (rule.kind != FaultRule::Kind::OpenFail || rule.spent) continue;
    if (!platform::NamesEqualNoCase(json_util::Widen(rule.path), path)) continue;
    rule.spent = true;
    // PersistSpent runs while mutex_ is still held.
    if (fromFile_[i]) PersistSpent(i);
    return rule.error;
  }
  return std::nullopt;
}

bool Faults::OnRegistryChange(std::wstring_view keyPath) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < rules_.size(); ++i) {
    FaultRule& rule = rules_[i];
    if (rule.kind != FaultRule::Kind::RegistryPowerCut || rule.spent) continue;
    if (!HoldsNoCase(keyPath, json_util::Widen(rule.registryKey))) continue;
    // The nth matching change cuts power once and spends the rule; the loop returns there, so
    // rules after it are not counted for this change.
    if (++rule.seen != rule.nth) continue;
    rule.spent = true;
    if (fromFile_[i]) PersistSpent(i);
    return true;
  }
  return false;
}

NvmeCommandFault Faults::OnNvmeCommand(const std::string& deviceKey, bool ioQueue, BYTE opcode,
                                       BYTE sub) {
  // A DownloadPowerLoss rule without its own opcode targets 0x11, and a WeakSpiProgram rule
  // without one targets opcode 0xFC with sub 0x07.
  constexpr BYTE kFirmwareImageDownload = 0x11;
  constexpr BYTE kVendorControl = 0xFC;
  constexpr BYTE kSpiProgramSub = 0x07;
  std::lock_guard lock(mutex_);
  NvmeCommandFault fault;
  for (auto& rule : rules_) {
    if (!DeviceMatches(rule, deviceKey)) continue;
    if (rule.kind == FaultRule::Kind::NvmeStatus && rule.ioQueue == ioQueue &&
        rule.nvmeOpcode == static_cast<int>(opcode)) {
      // The first firing status rule sets sct and sc; later ones still count but do not replace
      // it.
      if (Fires(rule) && fault.kind == NvmeCommandFault::Kind::None) {
        fault.kind = NvmeCommandFault::Kind::Status;
        fault.sct = rule.sct;
        fault.sc = rule.sc;
      }
    } else if (rule.kind == FaultRule::Kind::DownloadPowerLoss && !ioQueue &&
               static_cast<int>(opcode) == rule.nvmeOpcode.value_or(kFirmwareImageDownload)) {
      if (Fires(rule)) {
        // Power loss replaces whatever an earlier rule chose and clears sct and sc, and no later
        // status or weak-program rule can replace it, since those need kind None.
        fault.kind = NvmeCommandFault::Kind::PowerLoss;
        fault.sct = fault.sc = 0;
      }
    } else if (rule.kind == FaultRule::Kind::WeakSpiProgram && !ioQueue &&
               (rule.nvmeOpcode ? static_cast<int>(opcode) == *rule.nvmeOpcode
                                : opcode == kVendorControl && sub == kSpiProgramSub)) {
      if (Fires(rule) && fault.kind == NvmeCommandFault::Kind::None)
        fault.kind = NvmeCommandFault::Kind::WeakProgram;
    } else if (rule.kind == FaultRule::Kind::BackgroundIo) {
      // The other program runs alongside the drive's first `lasts` commands.
      if (rule.lasts == 0 || rule.seen < rule.lasts) {
        // Applies to commands of either queue and any opcode: with lasts 2 and ioPerCommand 5, the
        // first two commands get 5 each and the third none; lasts 0 never ends.
        ++rule.seen;
        fault.backgroundIo += rule.ioPerCommand;
      }
    }
  }
  return fault;
}

bool Faults::OnFirmwareInformation(const std::string& deviceKey) {
  std::lock_guard lock(mutex_);
  bool fires = false;
  for (auto& rule : rules_) {
    if (rule.kind == FaultRule::Kind::FirmwareInfoMoreData && DeviceMatches(rule, deviceKey)) {
      // Fires is called before the ||, so every matching rule counts on each call even after one
      // has fired.
      fires = Fires(rule) || fires;
    }
  }
  return fires;
}

std::optional<DWORD> Faults::OnFirmwareRequest(const std::string& deviceKey, DWORD function) {
  std::lock_guard lock(mutex_);
  std::optional<DWORD> code;
  for (auto& rule : rules_) {
    // Fires sits before !code in the chain, so matching rules are still counted after a code was
    // chosen; the first firing rule's code is returned.
    if (rule.kind == FaultRule::Kind::FirmwareReturnCode && rule.function == function &&
        DeviceMatches(rule, deviceKey) && Fires(rule) && !code) {
      code = rule.returnCode;
    }
  }
  return code;
}

std::optional<LlfFaultSetting> Faults::LlfFaultFor(const std::string& deviceKey) const {
  std::lock_guard lock(mutex_);
  for (const auto& rule : rules_) {
    // The first matching rule wins and nothing is counted, so every call for the device gets the
    // same setting.
    if (rule.kind == FaultRule::Kind::LlfFault && DeviceMatches(rule, deviceKey)) {
      return LlfFaultSetting{rule.neverFinish, rule.llfError, rule.llfFailWords};
    }
  }
  return std::nullopt;
}

std::map<DWORD, DWORD> Faults::StuckRegisterBitsFor(const std::string& deviceKey) const {
  std::lock_guard lock(mutex_);
  std::map<DWORD, DWORD> stuck;
  for (const auto& rule : rules_) {
    if (rule.kind == FaultRule::Kind::StuckRegisterBits && DeviceMatches(rule, deviceKey))
      stuck[rule.address] |= rule.mask;
  }
  return stuck;
}

bool Faults::NeedsReboot(std::string_view deviceKey) const {
  std::lock_guard lock(mutex_);
  for (const auto& rule : rules_) {
    // The device is compared exactly, so a rule without a device matches only an empty key here.
    if (rule.kind == FaultRule::Kind::NeedReboot && rule.device == deviceKey) return true;
  }
  return false;
}

bool Faults::ZeroesMaxTransfer(std::string_view deviceKey) const {
  std::lock_guard lock(mutex_);
  for (const auto& rule : rules_) {
    // A controller's fault reaches the disks under it ("nvme1.disk0").
    if (rule.kind == FaultRule::Kind::ZeroMaxTransfer && IsKeyUnder(deviceKey, rule.device)) {
      return true;
    }
  }
  return false;
}

bool Faults::IsDropped(std::string_view deviceKey) const {
  std::lock_guard lock(mutex_);
  for (const auto& rule : rules_) {
    if (rule.kind != FaultRule::Kind::Drop) continue;
    // A dropped controller takes the devices under it ("nvme1.disk0") along.
    if (IsKeyUnder(deviceKey, rule.device)) return true;
  }
  return false;
}

std::vector<std::string> Faults::DroppedKeys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (const auto& rule : rules_) {
    // One key per Drop rule in rule order, so a device dropped twice appears twice.
    if (rule.kind == FaultRule::Kind::Drop) keys.push_back(rule.device);
  }
  return keys;
}

void Faults::PersistSpent(std::size_t index) {
  // With no machine file path the spent flag stays in memory only.
  if (machineJson_.empty()) return;
  // The index-th file rule is the n-th entry of "faults".
  std::size_t fileIndex = 0;
  // rules_ can mix added and loaded rules, so the entry's place in the file is the count of file
  // rules before index; e.g. rules from file, added, file make index 2 entry 1.
  for (std::size_t i = 0; i < index; ++i) fileIndex += fromFile_[i] ? 1 : 0;
  UpdateMachineFile(machineJson_, [&](json& machine) {
    json& entries = machine["faults"];
    // A "faults" value that is not a list, or too short, is left unchanged.
    if (entries.is_array() && fileIndex < entries.size()) entries[fileIndex]["spent"] = true;
  });
}

}  // namespace sim
