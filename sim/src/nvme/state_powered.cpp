// powered.json and features.json: what a controller holds in volatile memory
// but keeps while it stays powered, however many host processes come and go
// (registers, firmware mode, the LLF job, the running self-test, NAND
// feature values, the current features). A power cycle puts it back to what
// a power-on leaves; without the files the drive is as the machine's last
// power-on left it, and the first process to find it so writes that down.
#include <nlohmann/json.hpp>

#include "common/field_reader.h"
#include "common/json_util.h"
#include "common/state_files.h"
#include "state/state_bytes.h"
#include "state_parts.h"

namespace sim::nvme {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The two files are tracked and written separately, so a change to one never rewrites the other.
constexpr const char* kPoweredFile = "powered.json";
constexpr const char* kFeaturesFile = "features.json";

// Accepts only hex that decodes to exactly N bytes. On any mismatch the array is left untouched,
// so the caller's default value stays in place.
template <std::size_t N>
bool FromHex(const std::string& text, std::array<BYTE, N>& out) {
  const auto bytes = json_util::HexToBytes(text);
  if (!bytes || bytes->size() != N) return false;
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return true;
}

// timestampBase is written as null when unset. timestampSetMs is written either way, but it is
// read back only together with a base.
json FeaturesToJson(const FeatureValues& f) {
  json j = {{"arbitration", f.arbitration},
            {"powerManagement", f.powerManagement},
            {"temperatureThreshold", f.temperatureThreshold},
            {"errorRecovery", f.errorRecovery},
            {"volatileWriteCache", f.volatileWriteCache},
            {"interruptCoalescing", f.interruptCoalescing},
            {"asyncEventConfig", f.asyncEventConfig},
            {"writeAtomicity", f.writeAtomicity},
            {"apstEnable", f.apstEnable},
            {"apstTable", json_util::BytesToHex(f.apstTable.data(), f.apstTable.size())},
            {"lbaRangeCount", f.lbaRangeCount},
            {"lbaRangeTable",
             json_util::BytesToHex(f.lbaRangeTable.Bytes().data(), f.lbaRangeTable.Bytes().size())},
            {"timestampSetMs", f.timestampSetMs}};
  j["timestampBase"] = f.timestampBase ? json(*f.timestampBase) : json(nullptr);
  return j;
}

// Starts from a default FeatureValues and passes each field's current value as the default, so a
// key absent from the file keeps its default. Faults go through j.Fail, and the caller checks them
// afterwards.
FeatureValues FeaturesFromJson(FieldReader& j) {
  FeatureValues f;
  f.arbitration = static_cast<DWORD>(j.Number("arbitration", f.arbitration, 0xFFFFFFFF));
  f.powerManagement =
      static_cast<DWORD>(j.Number("powerManagement", f.powerManagement, 0xFFFFFFFF));
  // An absent or empty list keeps the default. Otherwise it must hold exactly two unsigned
  // numbers; three entries, or a negative or fractional one, is a fault.
  const json& thresholds = j.List("temperatureThreshold");
  if (!thresholds.empty()) {
    if (thresholds.size() != 2 || !thresholds[0].is_number_unsigned() ||
        !thresholds[1].is_number_unsigned()) {
      j.Fail("temperatureThreshold", "is not two numbers");
    } else {
      f.temperatureThreshold = {thresholds[0].get<WORD>(), thresholds[1].get<WORD>()};
    }
  }
  f.errorRecovery = static_cast<DWORD>(j.Number("errorRecovery", f.errorRecovery, 0xFFFFFFFF));
  // The limit of 1 keeps this field at 0 or 1, as with writeAtomicity and apstEnable below.
  // lbaRangeCount is limited to 63.
  f.volatileWriteCache =
      static_cast<DWORD>(j.Number("volatileWriteCache", f.volatileWriteCache, 1));
  f.interruptCoalescing =
      static_cast<DWORD>(j.Number("interruptCoalescing", f.interruptCoalescing, 0xFFFFFFFF));
  f.asyncEventConfig =
      static_cast<DWORD>(j.Number("asyncEventConfig", f.asyncEventConfig, 0xFFFFFFFF));
  f.writeAtomicity = static_cast<DWORD>(j.Number("writeAtomicity", f.writeAtomicity, 1));
  f.apstEnable = static_cast<DWORD>(j.Number("apstEnable", f.apstEnable, 1));
  if (j.Has("apstTable") && !FromHex(j.Text("apstTable"), f.apstTable))
    j.Fail("apstTable", "is not 256 bytes of hex");
  f.lbaRangeCount = static_cast<DWORD>(j.Number("lbaRangeCount", f.lbaRangeCount, 63));
  if (j.Has("lbaRangeTable") && !FromHex(j.Text("lbaRangeTable"), f.lbaRangeTable.Change()))
    j.Fail("lbaRangeTable", "is not 4096 bytes of hex");
  // timestampSetMs is read only when a base is present. Without a base, both timestamp values stay
  // at their defaults.
  if (j.Has("timestampBase") && !j.IsNull("timestampBase")) {
    f.timestampBase = j.Number("timestampBase", 0);
    f.timestampSetMs = j.Number("timestampSetMs", 0);
  }
  return f;
}

// No LLF job and a self-test code of 0 are both written as null. NAND features become [position,
// feature, value] triples because their keys are pairs, and JSON object keys must be strings.
std::string PoweredText(const ControllerState& s) {
  json job = nullptr;
  if (const auto& current = s.llf.Current())
    job = {{"sub", current->subCommand},
           {"startMs", current->startMs},
           {"durationMs", current->durationMs},
           {"parameter", current->parameter}};
  json test = nullptr;
  if (s.selfTest.runningCode != 0)
    test = {{"code", s.selfTest.runningCode},
            {"startMs", s.selfTest.startMs},
            {"durationMs", s.selfTest.durationMs},
            {"nsid", s.selfTest.nsid}};
  json nandFeatures = json::array();
  for (const auto& [key, value] : s.nand.Features())
    nandFeatures.push_back({key.first, key.second, value});
  return json{{"poweredOnAtMs", s.poweredOnAtMs},
              {"firmwareMode", s.firmwareMode},
              {"runningCode", static_cast<int>(s.running)},
              {"registers", s.registers.VolatileState()},
              {"llfJob", job},
              {"selfTest", test},
              {"nandFeatures", nandFeatures}}
             .dump(2) +
         "\n";
}

std::string FeaturesText(const ControllerState& s) {
  return FeaturesToJson(s.features).dump(2) + "\n";
}

// The values of powered.json and of features.json as bytes (state_bytes.h).
void LayPowered(const ControllerState& s, StateBytes& out) {
  // This mirrors PoweredText. Optional groups are preceded by a presence flag or the test code,
  // and their fields are laid only when PoweredText writes them, so stale timing of an idle
  // self-test never counts as a change.
  out.Add(s.poweredOnAtMs).Add(s.firmwareMode).Add(static_cast<int>(s.running));
  s.registers.LayVolatileState(out);
  const auto& job = s.llf.Current();
  out.Add(job.has_value());
  if (job) out.Add(job->subCommand).Add(job->startMs).Add(job->durationMs).Add(job->parameter);
  const SelfTest& test = s.selfTest;
  out.Add(test.runningCode);
  if (test.runningCode != 0) out.Add(test.startMs).Add(test.durationMs).Add(test.nsid);
  // The feature count precedes the entries, as in LayMeta, so maps of different sizes cannot lay
  // identical bytes.
  out.Add(static_cast<std::uint64_t>(s.nand.Features().size()));
  for (const auto& [key, value] : s.nand.Features()) out.Add(key.first).Add(key.second).Add(value);
}

void LayFeatures(const ControllerState& s, StateBytes& out) {
  const FeatureValues& f = s.features;
  out.Add(f.arbitration).Add(f.powerManagement);
  out.Add(f.temperatureThreshold[0]).Add(f.temperatureThreshold[1]);
  out.Add(f.errorRecovery).Add(f.volatileWriteCache);
  out.Add(f.interruptCoalescing).Add(f.asyncEventConfig).Add(f.writeAtomicity).Add(f.apstEnable);
  out.Add(std::span<const BYTE>(f.apstTable)).Add(f.lbaRangeCount);
  out.Add(f.lbaRangeTable.Mark()).Add(f.timestampBase).Add(f.timestampSetMs);
}

class PoweredPart final : public StatePart {
 public:
  // Two snapshots exist so that each file is written only when its own values changed.
  explicit PoweredPart(ControllerState& state)
      : s_(state),
        savedPowered_([&state](StateBytes& out) { LayPowered(state, out); }),
        savedFeatures_([&state](StateBytes& out) { LayFeatures(state, out); }) {}

  // A missing powered.json means the drive is freshly powered, so the power-on volatile state is
  // laid. A faulty powered.json returns before features.json is read.
  bool Load(const fs::path& folder, std::string* error) override {
    const auto powered = ReadWholeFile(folder / kPoweredFile);
    if (!powered) {
      s_.PowerOnVolatileState(s_.PowerOnTime());
    } else if (!ReadPowered(folder / kPoweredFile, *powered, error)) {
      return false;
    }
    if (const auto features = ReadWholeFile(folder / kFeaturesFile)) {
      if (!ReadFeatures(folder / kFeaturesFile, *features, error)) return false;
    } else {
      // A missing features.json gives the default features. These are then marked as saved, so the
      // file is not written until a feature changes.
      s_.features = FeatureValues{};
    }
    // A power-on is written down by the process that found the drive so,
    // with the RAM it laid: the next process finds the drive powered, not
    // powering it on again over what was written since.
    if (powered) {
      savedPowered_.Mark();
    } else {
      savedPowered_.Forget();
    }
    savedFeatures_.Mark();
    return true;
  }

  bool Changed() override { return savedPowered_.Changed() || savedFeatures_.Changed(); }

  // Each file is marked right after its own write. If features.json fails to write, powered.json
  // stays marked as saved, and only features.json is retried on the next Save.
  bool Save(const fs::path& folder, std::string* error) override {
    for (auto [name, text, saved] : {std::tuple{kPoweredFile, &PoweredText, &savedPowered_},
                                     std::tuple{kFeaturesFile, &FeaturesText, &savedFeatures_}}) {
      if (!saved->Changed()) continue;
      const std::string written = text(s_);
      if (!WriteFileAtomically(
              folder / name,
              std::span(reinterpret_cast<const BYTE*>(written.data()), written.size())))
        return FileFault(folder / name, "cannot be written", error);
      saved->Mark();
    }
    return true;
  }

 private:
  // Values are read into locals and committed only after the fault check and the register restore
  // both pass.
  bool ReadPowered(const fs::path& file, const std::vector<BYTE>& bytes, std::string* error) {
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return FileFault(file, "not JSON", error);
    std::string fault;
    FieldReader top(document, "", &fault);
    const ULONGLONG poweredOnAt = top.Number("poweredOnAtMs", 0);
    // firmwareMode is limited to 0 or 1. runningCode defaults to the Firmware value, and that
    // value is also its upper limit.
    const auto mode = static_cast<BYTE>(top.Number("firmwareMode", 0, 1));
    const auto running =
        static_cast<RunningCode>(top.Number("runningCode", static_cast<int>(RunningCode::Firmware),
                                            static_cast<int>(RunningCode::Firmware)));
    std::optional<LlfJobs::Job> job;
    if (top.Has("llfJob") && !top.IsNull("llfJob")) {
      FieldReader j = top.Child("llfJob");
      job = LlfJobs::Job{static_cast<BYTE>(j.Number("sub", 0, 0xFF)), j.Number("startMs", 0),
                         static_cast<DWORD>(j.Number("durationMs", 0, 0xFFFFFFFF)),
                         static_cast<WORD>(j.Number("parameter", 0, 0xFFFF))};
    }
    SelfTest test;
    if (top.Has("selfTest") && !top.IsNull("selfTest")) {
      FieldReader t = top.Child("selfTest");
      // An absent or null selfTest leaves the code at 0, which PoweredText and LayPowered treat as
      // no test running.
      test.runningCode = static_cast<BYTE>(t.Number("code", 0, 0xF));
      test.startMs = t.Number("startMs", 0);
      test.durationMs = static_cast<DWORD>(t.Number("durationMs", 0, 0xFFFFFFFF));
      test.nsid = static_cast<DWORD>(t.Number("nsid", 0, 0xFFFFFFFF));
    }
    std::map<std::pair<BYTE, BYTE>, DWORD> nandFeatures;
    // The first entry that is not a triple of unsigned numbers fails the field and ends the scan.
    // When two entries share a position and feature, the later value wins.
    for (const json& entry : top.List("nandFeatures")) {
      if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_unsigned() ||
          !entry[1].is_number_unsigned() || !entry[2].is_number_unsigned()) {
        top.Fail("nandFeatures", "holds an entry that is no [position, feature, value]");
        break;
      }
      nandFeatures[{entry[0].get<BYTE>(), entry[1].get<BYTE>()}] = entry[2].get<DWORD>();
    }
    const json& registers = top.Object("registers");
    // Field faults are checked before the registers are restored. A register state that
    // RestoreVolatileState rejects also returns before any other field is assigned.
    if (!fault.empty()) return FileFault(file, fault, error);
    if (!s_.registers.RestoreVolatileState(registers))
      return FileFault(file, "registers: not the registers' state", error);
    s_.poweredOnAtMs = poweredOnAt;
    s_.firmwareMode = mode;
    s_.running = running;
    s_.llf.Restore(job);
    // Only the running-test fields are assigned. selfTest.results belong to state.json and the
    // meta part, so they keep whatever was loaded there.
    s_.selfTest.runningCode = test.runningCode;
    s_.selfTest.startMs = test.startMs;
    s_.selfTest.durationMs = test.durationMs;
    s_.selfTest.nsid = test.nsid;
    s_.nand.RestoreFeatures(std::move(nandFeatures));
    return true;
  }

  // Parsing is all-or-nothing: s_.features changes only when no field faulted.
  bool ReadFeatures(const fs::path& file, const std::vector<BYTE>& bytes, std::string* error) {
    const json document = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (document.is_discarded()) return FileFault(file, "not JSON", error);
    std::string fault;
    FieldReader top(document, "", &fault);
    FeatureValues features = FeaturesFromJson(top);
    if (!fault.empty()) return FileFault(file, fault, error);
    s_.features = features;
    return true;
  }

  ControllerState& s_;
  SavedStateBytes savedPowered_;
  SavedStateBytes savedFeatures_;
};

}  // namespace

// The part keeps a reference to the state it is given.
std::unique_ptr<StatePart> MakePoweredPart(ControllerState& state) {
  return std::make_unique<PoweredPart>(state);
}

}  // namespace sim::nvme
