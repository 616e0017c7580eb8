/*
 * Builds a bridge's identity from its description object and keeps its flash image and settings
 * registers as a StatePart. BridgeStore starts from a formatted flash; Load replaces it with
 * bridge_flash.bin when present, reads bridge_settings.json, and records what it loaded. Changed
 * and Save compare the flash version counter and the settings against the values recorded at the
 * last load or save, so only changed files are rewritten. Flash reads and writes go through
 * FlashOffset, which accepts either window alias and rejects ranges running past the flash's end.
 */
#include "qrx_bridge_state.h"

#include <algorithm>
#include <cstring>

#include "common/byte_order.h"
#include "common/field_reader.h"
#include "common/state_files.h"

namespace sim::bridges::qrx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFlashFile = "bridge_flash.bin";
constexpr const char* kSettingsFile = "bridge_settings.json";
// Byte offsets inside the 96-byte signature record: the three version words start at 76, the build
// date sits at 92, and at 20 Format stores the configuration area's size, 0x4000.
constexpr DWORD kVersionOffset = 76;
constexpr DWORD kBuildDateOffset = 92;
constexpr DWORD kCrcOffsetField = 20;
constexpr DWORD kConfigurationBytes = 0x4000;

// A missing key keeps the fallback. A present key must be a list of exactly three unsigned numbers
// that each fit 32 bits, else the fault is recorded and the fallback returned; [2, 24, 0] fits,
// while [2, -1, 0] and [2, 24] fail.
std::array<DWORD, 3> VersionFrom(FieldReader& d, const char* key, std::array<DWORD, 3> fallback) {
  if (!d.Has(key)) return fallback;
  const json& list = d.List(key);
  const bool fits = list.size() == 3 && std::all_of(list.begin(), list.end(), [](const json& v) {
                      return v.is_number_unsigned() && v.get<ULONGLONG>() <= 0xFFFFFFFF;
                    });
  if (!fits) {
    d.Fail(key, "is not a version of three numbers");
    return fallback;
  }
  return {list[0].get<DWORD>(), list[1].get<DWORD>(), list[2].get<DWORD>()};
}

// Any text other than "high" or "super_plus" gives kLinkSuper.
DWORD LinkFrom(const std::string& text) {
  if (text == "high") return kLinkHigh;
  if (text == "super_plus") return kLinkSuperPlus;
  return kLinkSuper;
}

// Anything other than "golden" or "rom" gives the flash tag, matching the default boot.
DWORD TagOfBoot(const std::string& boot) {
  if (boot == "golden") return kTagGolden;
  if (boot == "rom") return kTagRom;
  return kTagFlash;
}

}  // namespace

// For example, "3.00" has four characters ending in "00" and selects 0xB3500000, while "2.01" and
// the five-character "12.00" select 0xB3700000.
DWORD BridgeIdentity::MiscBase() const {
  // The chips of revisions "x.00" keep their misc registers lower.
  return revision.size() == 4 && revision.substr(2) == "00" ? 0xB3500000 : 0xB3700000;
}

// Each field starts at the struct default and is read with that default and an upper bound. When
// error is null, faults go to a local string, so that caller never sees them.
BridgeIdentity BridgeIdentity::FromDescription(const ModelConfig& config, std::string* error) {
  std::string ignored;
  FieldReader d(config.description, config.descriptionPath, error != nullptr ? error : &ignored);
  BridgeIdentity id;
  id.vendor = d.Text("vendor", id.vendor);
  id.product = d.Text("product", id.product);
  id.revision = d.Text("revision", id.revision);
  id.chipId = static_cast<DWORD>(d.Number("chip", id.chipId, 0xFFFF));
  id.chipRevision = static_cast<DWORD>(d.Number("chip_revision", id.chipRevision, 0xFFFF));
  id.intId = static_cast<DWORD>(d.Number("int_id", id.intId, 0xFF));
  id.package = static_cast<DWORD>(d.Number("package", id.package, 3));
  id.version = VersionFrom(d, "firmware_version", id.version);
  id.buildDate = static_cast<DWORD>(d.Number("build_date", id.buildDate, 0xFFFFFFFF));
  id.goldenVersion = VersionFrom(d, "golden_version", id.goldenVersion);
  id.goldenBuildDate =
      static_cast<DWORD>(d.Number("golden_build_date", id.goldenBuildDate, 0xFFFFFFFF));
  id.boot = d.Choice("boot", id.boot, {"flash", "golden", "rom"});
  id.link = LinkFrom(d.Choice("link", "super", {"high", "super", "super_plus"}));
  id.u32Padding = d.Flag("u32_padding", id.u32Padding);
  id.maxTransfer = static_cast<DWORD>(d.Number("max_transfer", id.maxTransfer, 0xFFFFFFFF));
  // A zero maximum transfer is checked only when the earlier fields read cleanly.
  if (d.Ok() && id.maxTransfer == 0) d.Fail("max_transfer", "is 0");
  id.flashId = static_cast<DWORD>(d.Number("flash_id", id.flashId, 0xFFFFFFFF));
  id.restartMs = static_cast<DWORD>(d.Number("restart_ms", id.restartMs, 0xFFFFFFFF));
  id.stallTunnel = d.Flag("stall_tunnel", id.stallTunnel);
  return id;
}

// For example, 0x8C004000 with length 96 lies in the alias and gives offset 0x4000, while a length
// whose end passes 0x80000 gives nullopt. Both tests subtract rather than add, so address + length
// cannot overflow 32 bits.
std::optional<DWORD> FlashOffset(DWORD address, DWORD length) {
  DWORD base = 0;
  if (address >= kFlashBase && address - kFlashBase < kFlashBytes) {
    base = kFlashBase;
  } else if (address >= kFlashAliasBase && address - kFlashAliasBase < kFlashBytes) {
    base = kFlashAliasBase;
  } else {
    return std::nullopt;
  }
  const DWORD offset = address - base;
  if (length > kFlashBytes - offset) return std::nullopt;
  return offset;
}

// Format bumps the version to 1; recording that as saved means a fresh store reports no change
// until something writes it.
BridgeStore::BridgeStore(const BridgeIdentity& identity) : identity_(identity) {
  Format();
  savedFlashVersion_ = flashVersion_;
  savedSettings_ = settings_;
}

bool BridgeStore::Load(const fs::path& folder, std::string* error) {
  const fs::path flashFile = folder / kFlashFile;
  const fs::path settingsFile = folder / kSettingsFile;
  // A flash file of the wrong size is refused outright, and a missing one leaves a fresh format. A
  // loaded image bumps the version, and the saved markers are set at the end.
  if (auto flash = ReadWholeFile(flashFile)) {
    if (flash->size() != kFlashBytes) {
      *error = flashFile.string() + ": " + std::to_string(flash->size()) + " bytes where " +
               std::to_string(kFlashBytes) + " belong";
      return false;
    }
    flash_ = std::move(*flash);
    ++flashVersion_;
  } else {
    Format();
  }
  // Settings are reset first, so absent keys take defaults (hw_dma 1, the rest 0). Parsing does
  // not throw: a malformed file yields a discarded value, reported as not JSON after the reads.
  settings_ = BridgeSettings{};
  if (const auto text = ReadWholeFile(settingsFile)) {
    const json saved = json::parse(text->begin(), text->end(), nullptr, false);
    std::string fault;
    FieldReader settings(saved, "", &fault);
    settings_.trackId = static_cast<DWORD>(settings.Number("track_id", 0, 0xFFFFFFFF));
    settings_.dummy14 = static_cast<DWORD>(settings.Number("dummy14", 0, 0xFFFFFFFF));
    settings_.hwDma = static_cast<BYTE>(settings.Number("hw_dma", 1, 0xFF));
    if (saved.is_discarded() || !fault.empty()) {
      *error = settingsFile.string() + ": " + (saved.is_discarded() ? "not JSON" : fault);
      return false;
    }
  }
  savedFlashVersion_ = flashVersion_;
  savedSettings_ = settings_;
  return true;
}

// True after any flash write since the last load or save, even one of identical bytes, or when any
// settings field differs.
bool BridgeStore::Changed() {
  return flashVersion_ != savedFlashVersion_ || !(settings_ == savedSettings_);
}

// Each file is written only if its part changed, flash first. If the flash write fails the
// settings are not attempted, and the saved markers move only after both succeed, so a later Save
// retries.
bool BridgeStore::Save(const fs::path& folder, std::string* error) {
  const std::string settings = json{{"track_id", settings_.trackId},
                                    {"dummy14", settings_.dummy14},
                                    {"hw_dma", settings_.hwDma}}
                                   .dump(2) +
                               "\n";
  if (flashVersion_ != savedFlashVersion_ && !WriteFileAtomically(folder / kFlashFile, flash_)) {
    *error = "cannot write " + (folder / kFlashFile).string();
    return false;
  }
  if (!(settings_ == savedSettings_) &&
      !WriteFileAtomically(
          folder / kSettingsFile,
          std::span(reinterpret_cast<const BYTE*>(settings.data()), settings.size()))) {
    *error = "cannot write " + (folder / kSettingsFile).string();
    return false;
  }
  savedFlashVersion_ = flashVersion_;
  savedSettings_ = settings_;
  return true;
}

// A fresh flash: erased, the configuration area opening with the firmware
// signature record, the golden image opening with its header.
void BridgeStore::Format() {
  const BridgeIdentity& identity = identity_;
  // Erased flash reads 0xFF, and the record and golden header are zeroed before their fields are
  // laid in little-endian. With the default identity, the record opens with kTagFlash and holds 2,
  // 24, 0 at offsets 76, 80 and 84.
  flash_.assign(kFlashBytes, 0xFF);
  ++flashVersion_;
  const std::span<BYTE> fwsig(flash_.data() + (kFwsigAddress - kFlashBase), kFwsigBytes);
  std::fill(fwsig.begin(), fwsig.end(), BYTE{0});
  PutLe(fwsig, 0, TagOfBoot(identity.boot), 4);
  PutLe(fwsig, kCrcOffsetField, kConfigurationBytes, 4);
  for (DWORD i = 0; i < 3; ++i) PutLe(fwsig, kVersionOffset + 4 * i, identity.version[i], 4);
  PutLe(fwsig, kBuildDateOffset, identity.buildDate, 4);
  // Golden header layout: tag at 0, version words at 4, 8 and 12, build date at 20.
  const std::span<BYTE> golden(flash_.data() + (kGoldenAddress - kFlashBase), kGdfwsigBytes);
  std::fill(golden.begin(), golden.end(), BYTE{0});
  PutLe(golden, 0, kTagGolden, 4);
  for (DWORD i = 0; i < 3; ++i) PutLe(golden, 4 + 4 * i, identity.goldenVersion[i], 4);
  PutLe(golden, 20, identity.goldenBuildDate, 4);
}

// A range that fails FlashOffset, such as one crossing the flash's end, yields nullopt rather than
// a partial copy.
std::optional<std::vector<BYTE>> BridgeStore::ReadFlash(DWORD address, DWORD length) const {
  const auto offset = FlashOffset(address, length);
  if (!offset) return std::nullopt;
  return std::vector<BYTE>(flash_.begin() + *offset, flash_.begin() + *offset + length);
}

// All or nothing by the same range rule, and data must hold length bytes; each successful write
// bumps the version so that Changed reports it.
bool BridgeStore::WriteFlash(DWORD address, const BYTE* data, DWORD length) {
  const auto offset = FlashOffset(address, length);
  if (!offset) return false;
  std::memcpy(flash_.data() + *offset, data, length);
  ++flashVersion_;
  return true;
}

// The first four bytes of the signature record, little-endian; SetFwsigTag writes them and bumps
// the version so the new boot choice gets saved.
DWORD BridgeStore::FwsigTag() const {
  return static_cast<DWORD>(GetLe(flash_, kFwsigAddress - kFlashBase, 4));
}

void BridgeStore::SetFwsigTag(DWORD tag) {
  PutLe(flash_, kFwsigAddress - kFlashBase, tag, 4);
  ++flashVersion_;
}

}  // namespace sim::bridges::qrx
