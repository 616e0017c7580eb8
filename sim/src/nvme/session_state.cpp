// The controller's volatile state that a host process ending does not touch:
// the firmware image downloaded and not yet committed (download.bin) and the
// current feature values (features.json). A controller reset or a power cycle
// clears them in memory, and the next save removes the files.
#include <nlohmann/json.hpp>

#include <string>
#include <system_error>

#include "command_handlers.h"
#include "common/state_files.h"

namespace sim::nvme {

namespace {

using nlohmann::json;

// Both names are relative to the controller's state folder; SaveSessionState and LoadSessionState
// join them to config.stateFolder.
constexpr const char* kDownloadFile = "download.bin";
constexpr const char* kFeaturesFile = "features.json";

// Each byte becomes two lowercase digits, high nibble first, so the bytes 0x3A 0x07 give "3a07"
// and an empty span gives an empty string.
std::string ToHex(std::span<const BYTE> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (BYTE b : bytes) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  }
  return text;
}

// Fills `out` from hex text of exactly its size; false (and `out` untouched) otherwise.
template <std::size_t N>
bool FromHex(const std::string& text, std::array<BYTE, N>& out) {
  // The length must be exactly two digits per byte; only lowercase hex is accepted, matching what
  // ToHex writes. Decoding into a local copy keeps `out` unchanged when a bad digit turns up
  // halfway.
  if (text.size() != N * 2) return false;
  std::array<BYTE, N> bytes{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int high = nibble(text[2 * i]);
    const int low = nibble(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<BYTE>((high << 4) | low);
  }
  out = bytes;
  return true;
}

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
            {"apstTable", ToHex(f.apstTable)},
            {"lbaRangeCount", f.lbaRangeCount},
            {"lbaRangeTable", ToHex(f.lbaRangeTable)},
            {"timestampSetMs", f.timestampSetMs}};
  // An unset optional is written as null so that loading leaves it unset rather than inventing a
  // value.
  j["numberOfQueues"] = f.numberOfQueues ? json(*f.numberOfQueues) : json(nullptr);
  j["timestampBase"] = f.timestampBase ? json(*f.timestampBase) : json(nullptr);
  return j;
}

FeatureValues FeaturesFromJson(const json& j) {
  FeatureValues f;
  // Each missing key keeps the default that FeatureValues starts with, so an older or partial
  // features.json still loads.
  f.arbitration = j.value("arbitration", f.arbitration);
  f.powerManagement = j.value("powerManagement", f.powerManagement);
  f.temperatureThreshold = j.value("temperatureThreshold", f.temperatureThreshold);
  f.errorRecovery = j.value("errorRecovery", f.errorRecovery);
  f.volatileWriteCache = j.value("volatileWriteCache", f.volatileWriteCache);
  f.interruptCoalescing = j.value("interruptCoalescing", f.interruptCoalescing);
  f.asyncEventConfig = j.value("asyncEventConfig", f.asyncEventConfig);
  f.writeAtomicity = j.value("writeAtomicity", f.writeAtomicity);
  f.apstEnable = j.value("apstEnable", f.apstEnable);
  (void)FromHex(j.value("apstTable", std::string()), f.apstTable);
  f.lbaRangeCount = j.value("lbaRangeCount", f.lbaRangeCount);
  (void)FromHex(j.value("lbaRangeTable", std::string()), f.lbaRangeTable);
  // Null, as written for an unset value, fails is_number_unsigned and leaves the optional empty.
  if (j.contains("numberOfQueues") && j["numberOfQueues"].is_number_unsigned()) {
    f.numberOfQueues = j["numberOfQueues"].get<DWORD>();
  }
  if (j.contains("timestampBase") && j["timestampBase"].is_number_unsigned()) {
    f.timestampBase = j["timestampBase"].get<ULONGLONG>();
    // timestampSetMs only means something alongside a base, so it is taken from the file only when
    // the base is present.
    f.timestampSetMs = j.value("timestampSetMs", ULONGLONG{0});
  }
  return f;
}

bool RemoveIfPresent(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  // A file that is already absent is not an error for std::filesystem::remove, so a missing
  // download.bin counts as success.
  return !ec;
}

}  // namespace

bool SaveSessionState(const ControllerState& state) {
  const auto& folder = state.config.stateFolder;
  // Without a state folder nothing is persisted, and that counts as success.
  if (folder.empty()) return true;
  bool ok = true;
  const auto& download = state.firmware.PendingDownload();
  // The call sits before `&& ok` so every file is attempted even after an earlier one failed; the
  // result is false if any of them failed.
  ok = (download.empty() ? RemoveIfPresent(folder / kDownloadFile)
                         : WriteFileAtomically(folder / kDownloadFile, download)) &&
       ok;
  // Indented by two so the file stays readable by hand.
  const std::string text = FeaturesToJson(state.features).dump(2);
  ok = WriteFileAtomically(folder / kFeaturesFile,
                           std::span(reinterpret_cast<const BYTE*>(text.data()), text.size())) &&
       ok;
  return ok;
}

void LoadSessionState(ControllerState& state) {
  const auto& folder = state.config.stateFolder;
  if (folder.empty()) return;
  if (auto download = ReadWholeFile(folder / kDownloadFile))
    state.firmware.RestoreDownload(std::move(*download));
  const auto text = ReadWholeFile(folder / kFeaturesFile);
  if (!text) return;
  // Parsing with exceptions off turns bad text into a discarded value, which is not an object, so
  // the current features stay as they are.
  const json document = json::parse(text->begin(), text->end(), nullptr, false);
  if (document.is_object()) state.features = FeaturesFromJson(document);
}

}  // namespace sim::nvme
