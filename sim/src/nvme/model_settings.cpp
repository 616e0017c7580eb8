// The settings of a "qrx_nvme" or "foreign_nvme" model object (sim/README.md),
// read with their checks into the controller's config.
#include <algorithm>
#include <string>
#include <utility>

#include "common/field_reader.h"
#include "common/json_util.h"
#include "platform/clock.h"
#include "register_file.h"
#include "sim/nvme/nvme_drive_model.h"

namespace sim::nvme {
namespace {

using nlohmann::json;

// These are the length limits for the Identify text fields.
constexpr std::size_t kSerialChars = 20;   // Identify SN
constexpr std::size_t kModelChars = 40;    // Identify MN
constexpr std::size_t kRevisionChars = 8;  // Identify FR
constexpr ULONGLONG kBlockBytes = 512;

// Converts monotonic ticks to milliseconds.
ULONGLONG MachineMilliseconds() {
  return platform::clock::MonotonicTicks() / platform::clock::kTicksPerMillisecond;
}

// The machine's last power-on, when its drives powered on too.
ULONGLONG MachinePowerOnMilliseconds() {
  const ULONGLONG now = MachineMilliseconds();
  // The last power-on is now minus the time since boot, clamped to 0 if the time since boot is
  // larger.
  return now - std::min(now, platform::clock::MillisecondsSinceBoot());
}

// Text that is not one of the three names gives an empty optional.
std::optional<ActivationReset> ActivationFromText(const std::string& text) {
  if (text == "controller") return ActivationReset::Controller;
  if (text == "conventional") return ActivationReset::Conventional;
  if (text == "subsystem") return ActivationReset::Subsystem;
  return std::nullopt;
}

// Text that is too long records a failure and returns the fallback, so the config keeps a value
// that fits.
std::string BoundedText(FieldReader& model, std::string_view key, std::string fallback,
                        std::size_t chars) {
  std::string text = model.Text(key, fallback);
  if (text.size() > chars) {
    model.Fail(key, "\"" + text + "\" is longer than " + std::to_string(chars) + " characters");
    return fallback;
  }
  return text;
}

// Up to 8 ID bytes; the rest are 0.
std::array<BYTE, 8> ReadId(FieldReader& owner) {
  // The array starts zeroed, so a shorter list leaves the remaining bytes at 0.
  std::array<BYTE, 8> bytes{};
  const json& id = owner.List("id");
  // Once a failure is recorded, Ok() is false and the loop below does not run.
  if (id.size() > bytes.size()) owner.Fail("id", "holds more than 8 bytes");
  for (std::size_t i = 0; i < id.size() && i < bytes.size() && owner.Ok(); ++i) {
    const auto value = json_util::ParseNumber(id[i]);
    // Each entry must parse as a number no greater than 0xFF, so 256 fails.
    if (!value || *value > 0xFF) {
      owner.Fail("id", "entry " + std::to_string(i) + " is not a byte");
      break;
    }
    bytes[i] = static_cast<BYTE>(*value);
  }
  return bytes;
}

NandGeometry ReadNand(FieldReader nand) {
  NandGeometry geometry;
  // Each count is read with the NandGeometry default and the upper bound given as the third
  // argument.
  geometry.channels = static_cast<BYTE>(nand.Number("channels", geometry.channels, 8));
  geometry.cesPerChannel =
      static_cast<BYTE>(nand.Number("cesPerChannel", geometry.cesPerChannel, 8));
  geometry.diesPerCe = static_cast<BYTE>(nand.Number("diesPerCe", geometry.diesPerCe, 4));
  geometry.pagesPerBlock =
      static_cast<DWORD>(nand.Number("pagesPerBlock", geometry.pagesPerBlock, 0xFFFF));
  geometry.blocksPerDie =
      static_cast<DWORD>(nand.Number("blocksPerDie", geometry.blocksPerDie, 0xFFFFFF));
  // A drive without a page of NAND is none the maker builds.
  const std::pair<const char*, DWORD> counts[] = {{"channels", geometry.channels},
                                                  {"cesPerChannel", geometry.cesPerChannel},
                                                  {"diesPerCe", geometry.diesPerCe},
                                                  {"pagesPerBlock", geometry.pagesPerBlock},
                                                  {"blocksPerDie", geometry.blocksPerDie}};
  // The check runs only while no failure is recorded, so it stops after the first zero count.
  for (const auto& [key, count] : counts) {
    if (nand.Ok() && count == 0) nand.Fail(key, "is 0");
  }
  // The four-character limit matches the 4 bytes that the firmware slot page holds for the type.
  geometry.typeText = BoundedText(nand, "type", geometry.typeText, 4);
  if (nand.Has("id")) geometry.id = ReadId(nand);
  const json& bad = nand.List("badBlocks");
  for (std::size_t i = 0; i < bad.size() && nand.Ok(); ++i) {
    const json& entry = bad[i];
    // An entry must be exactly four unsigned numbers, each inside the geometry. With blocksPerDie
    // 4, the entry [0,0,0,5] fails.
    const bool fits = entry.is_array() && entry.size() == 4 &&
                      std::all_of(entry.begin(), entry.end(),
                                  [](const json& v) { return v.is_number_unsigned(); });
    if (!fits || entry[0].get<DWORD>() >= geometry.channels ||
        entry[1].get<DWORD>() >= geometry.cesPerChannel ||
        entry[2].get<DWORD>() >= geometry.diesPerCe ||
        entry[3].get<DWORD>() >= geometry.blocksPerDie) {
      nand.Fail("badBlocks",
                "entry " + std::to_string(i) + " is no [channel, CE, die, block] of the geometry");
      // Reading stops at the first entry that does not fit.
      break;
    }
    geometry.badBlocks.push_back({entry[0].get<DWORD>(), entry[1].get<DWORD>(),
                                  entry[2].get<DWORD>(), entry[3].get<DWORD>()});
  }
  const json& chips = nand.List("chips");
  for (std::size_t i = 0; i < chips.size() && nand.Ok(); ++i) {
    FieldReader entry = nand.Entry("chips", chips, i);
    NandChip chip;
    // The bounds are the last valid channel and CE. The geometry counts are nonzero here, because
    // the loop runs only while no failure is recorded.
    chip.channel = static_cast<BYTE>(entry.RequiredNumber("channel", geometry.channels - 1ULL));
    chip.ce = static_cast<BYTE>(entry.RequiredNumber("ce", geometry.cesPerChannel - 1ULL));
    if (entry.Has("id")) chip.id = ReadId(entry);
    chip.x16 = entry.Flag("x16", false);
    // A channel and CE pair named twice records a failure, but the chip is still appended.
    for (const NandChip& earlier : geometry.chips) {
      if (earlier.channel == chip.channel && earlier.ce == chip.ce)
        entry.Fail("ce", "names a position listed before");
    }
    geometry.chips.push_back(chip);
  }
  return geometry;
}

// Factory efuse words: each sets its bits into four bytes from its index on.
std::vector<EfuseWord> ReadEfuse(FieldReader& model) {
  std::vector<EfuseWord> words;
  const json& list = model.List("efuse");
  for (std::size_t i = 0; i < list.size() && model.Ok(); ++i) {
    FieldReader entry = model.Entry("efuse", list, i);
    // The index may be at most kEfuseBytes - 1.
    const auto index = static_cast<BYTE>(entry.RequiredNumber("index", kEfuseBytes - 1));
    const auto value = static_cast<DWORD>(entry.RequiredNumber("value", 0xFFFFFFFF));
    words.push_back({index, value});
  }
  return words;
}

}  // namespace

ControllerConfig ConfigFromDescription(const std::string& kind, const ModelConfig& model,
                                       std::string* error) {
  std::string reason;
  // A missing description reads as an empty object, so every key takes its default.
  static const json kNoSettings = json::object();
  FieldReader d(model.description.is_null() ? kNoSettings : model.description,
                model.descriptionPath, &reason);
  ControllerConfig config;
  // The foreign kind takes its family without the vendorCommands check.
  if (kind == "foreign_nvme") {
    config.family = FindFamily("foreign");
  } else {
    // "qrx_sata" drives pick from the SATA families, the others from NVMe's.
    const bool sata = kind == "qrx_sata";
    const std::vector<FamilyInfo>& families = sata ? SataFamilies() : Families();
    const std::string fallback = sata ? "QC1300" : "QC1200";
    std::string names;
    for (const FamilyInfo& family : families) {
      // Collects the names of the families that have vendor commands, for the error message.
      if (family.vendorCommands) names += (names.empty() ? "" : ", ") + std::string(family.name);
    }
    const std::string family = d.Text("family", fallback);
    config.family = sata ? FindSataFamily(family) : FindFamily(family);
    // An unknown family, or one without vendor commands, records a failure and falls back, so the
    // config always names a family.
    if (config.family == nullptr || !config.family->vendorCommands) {
      d.Fail("family", "\"" + family + "\" is not one of the maker's families (" + names + ")");
      config.family = sata ? FindSataFamily(fallback) : FindFamily(fallback);
    }
  }
  config.serial = BoundedText(d, "serial", config.serial, kSerialChars);
  config.model = BoundedText(d, "model", std::string(), kModelChars);
  config.firmwareRevision =
      BoundedText(d, "firmwareRevision", config.firmwareRevision, kRevisionChars);
  // Bytes become whole blocks, so 1000 bytes fail and leave 1 block. A capacityBlocks key read
  // afterwards overrides this, with the derived value as its default.
  if (d.Has("capacityBytes")) {
    const ULONGLONG bytes = d.Number("capacityBytes", 0);
    if (d.Ok() && bytes % kBlockBytes != 0)
      d.Fail("capacityBytes", std::to_string(bytes) + " is not a whole number of 512-byte blocks");
    config.capacityBlocks = bytes / kBlockBytes;
  }
  // The bound of ~0 / 512 keeps the capacity in bytes within 64 bits.
  config.capacityBlocks = d.Number("capacityBlocks", config.capacityBlocks, ~0ULL / kBlockBytes);
  if (d.Ok() && config.capacityBlocks == 0) d.Fail("capacityBlocks", "is 0");
  // A zero ID in the model keeps the config default.
  if (model.pciVendorId != 0) config.vendorId = model.pciVendorId;
  if (model.pciSubsystemVendorId != 0) config.subsystemVendorId = model.pciSubsystemVendorId;
  if (d.Has("identifyVendorId"))
    config.identifyVendorId = static_cast<WORD>(d.Number("identifyVendorId", 0, 0xFFFF));
  if (d.Has("deviceId")) config.deviceId = static_cast<WORD>(d.Number("deviceId", 0, 0xFFFF));
  config.edition = static_cast<BYTE>(d.Number("edition", config.edition, 0xF));
  // The default follows the family's hasDram, or true when there is no family.
  config.dramLess = d.Flag("dramLess", config.family != nullptr ? !config.family->hasDram : true);
  config.strapExtra = static_cast<DWORD>(d.Number("strap", config.strapExtra, 0xFFFFFFFF));
  config.spiVersionTag = static_cast<BYTE>(d.Number("spiVersionTag", config.spiVersionTag, 0xFF));
  config.thermalSensor =
      static_cast<DWORD>(d.Number("thermalSensor", config.thermalSensor, 0xFFFFFFFF));
  // The efuse list replaces any words the config had before.
  config.efuse = ReadEfuse(d);
  // This defaults to 0, not to the config's earlier value.
  config.firmwareFeatures = static_cast<DWORD>(d.Number("firmwareFeatures", 0, 0xFFFFFFFF));
  config.bootsSpiCode = d.Flag("bootsSpiCode", config.bootsSpiCode);
  config.formatted = d.Flag("formatted", config.formatted);
  config.romBootsSystem = d.Flag("romBootsSystem", config.romBootsSystem);
  config.norLocked = d.Flag("norLocked", config.norLocked);
  config.formatCryptoErase = d.Flag("formatCryptoErase", config.formatCryptoErase);
  if (d.Has("activation")) {
    // Choice allows only the three names, and an absent key leaves the config default unchanged.
    config.activation = ActivationFromText(
        d.Choice("activation", "controller", {"controller", "conventional", "subsystem"}));
  }
  config.nand = ReadNand(d.Child("nand"));
  config.sblkFlashVendor =
      static_cast<DWORD>(d.Number("sblkFlashVendor", config.sblkFlashVendor, 0xFFFFFFFF));
  config.sblkPlanes = static_cast<BYTE>(d.Number("sblkPlanes", config.sblkPlanes, 0xFF));
  config.otpDead = d.Flag("otpDead", config.otpDead);
  if (d.Has("llfJobMs")) config.llfJobMs = static_cast<DWORD>(d.Number("llfJobMs", 0, 0xFFFFFFFF));
  config.stateFolder = model.stateFolder;
  // Functions are stored instead of readings, so each use reads the clock again.
  config.clock = MachineMilliseconds;
  config.powerOnTime = MachinePowerOnMilliseconds;
  config.powerLost = model.loseDevice;
  // The config is returned even after a failure, holding the fallback values. The reason collected
  // by the readers goes to the caller.
  if (error != nullptr) *error = reason;
  return config;
}

}  // namespace sim::nvme
