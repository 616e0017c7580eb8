#include "qrx_bridge_state.h"

#include <cstring>
#include <fstream>

#include "common/byte_order.h"
#include "common/json_util.h"

namespace sim::bridges::qrx {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kFlashFile = "bridge_flash.bin";
constexpr const char* kSettingsFile = "bridge_settings.json";
constexpr DWORD kVersionOffset = 76;
constexpr DWORD kBuildDateOffset = 92;
constexpr DWORD kCrcOffsetField = 20;
constexpr DWORD kConfigurationBytes = 0x4000;

std::array<DWORD, 3> VersionFrom(const json& d, const char* key, std::array<DWORD, 3> fallback) {
  if (!d.contains(key) || !d[key].is_array() || d[key].size() != 3) return fallback;
  return {d[key][0].get<DWORD>(), d[key][1].get<DWORD>(), d[key][2].get<DWORD>()};
}

DWORD LinkFrom(const std::string& text, DWORD fallback) {
  if (text == "high") return kLinkHigh;
  if (text == "super") return kLinkSuper;
  if (text == "super_plus") return kLinkSuperPlus;
  return fallback;
}

DWORD TagOfBoot(const std::string& boot) {
  if (boot == "golden") return kTagGolden;
  if (boot == "rom") return kTagRom;
  return kTagFlash;
}

}  // namespace

DWORD BridgeIdentity::MiscBase() const {
  // The chips of revisions "x.00" keep their misc registers lower.
  return revision.size() == 4 && revision.substr(2) == "00" ? 0xB3500000 : 0xB3700000;
}

BridgeIdentity BridgeIdentity::FromDescription(const json& description) {
  const json& d = description.is_object() ? description : json::object();
  BridgeIdentity id;
  id.vendor = json_util::Text(d, "vendor", id.vendor);
  id.product = json_util::Text(d, "product", id.product);
  id.revision = json_util::Text(d, "revision", id.revision);
  id.chipId = static_cast<DWORD>(json_util::Number(d, "chip", id.chipId));
  id.chipRevision = static_cast<DWORD>(json_util::Number(d, "chip_revision", id.chipRevision));
  id.intId = static_cast<DWORD>(json_util::Number(d, "int_id", id.intId));
  id.package = static_cast<DWORD>(json_util::Number(d, "package", id.package));
  id.version = VersionFrom(d, "firmware_version", id.version);
  id.buildDate = static_cast<DWORD>(json_util::Number(d, "build_date", id.buildDate));
  id.goldenVersion = VersionFrom(d, "golden_version", id.goldenVersion);
  id.goldenBuildDate =
      static_cast<DWORD>(json_util::Number(d, "golden_build_date", id.goldenBuildDate));
  id.boot = json_util::Text(d, "boot", id.boot);
  id.link = LinkFrom(json_util::Text(d, "link"), id.link);
  id.u32Padding = json_util::Flag(d, "u32_padding", id.u32Padding);
  id.maxTransfer = static_cast<DWORD>(json_util::Number(d, "max_transfer", id.maxTransfer));
  id.flashId = static_cast<DWORD>(json_util::Number(d, "flash_id", id.flashId));
  id.restartMs = static_cast<DWORD>(json_util::Number(d, "restart_ms", id.restartMs));
  id.stallTunnel = json_util::Flag(d, "stall_tunnel", id.stallTunnel);
  return id;
}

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

BridgeStore::BridgeStore(fs::path folder, const BridgeIdentity& identity)
    : folder_(std::move(folder)) {
  std::ifstream flash(folder_ / kFlashFile, std::ios::binary);
  if (flash) {
    flash_.assign(std::istreambuf_iterator<char>(flash), std::istreambuf_iterator<char>());
  }
  if (flash_.size() != kFlashBytes) Format(identity);
  std::ifstream settings(folder_ / kSettingsFile);
  const json saved = settings ? json::parse(settings, nullptr, false) : json();
  if (saved.is_object()) {
    settings_.trackId = saved.value("track_id", settings_.trackId);
    settings_.dummy14 = saved.value("dummy14", settings_.dummy14);
    settings_.hwDma = saved.value("hw_dma", settings_.hwDma);
  }
}

// A fresh flash: erased, the configuration area opening with the firmware
// signature record, the golden image opening with its header.
void BridgeStore::Format(const BridgeIdentity& identity) {
  flash_.assign(kFlashBytes, 0xFF);
  const std::span<BYTE> fwsig(flash_.data() + (kFwsigAddress - kFlashBase), kFwsigBytes);
  std::fill(fwsig.begin(), fwsig.end(), BYTE{0});
  PutLe(fwsig, 0, TagOfBoot(identity.boot), 4);
  PutLe(fwsig, kCrcOffsetField, kConfigurationBytes, 4);
  for (DWORD i = 0; i < 3; ++i) PutLe(fwsig, kVersionOffset + 4 * i, identity.version[i], 4);
  PutLe(fwsig, kBuildDateOffset, identity.buildDate, 4);
  const std::span<BYTE> golden(flash_.data() + (kGoldenAddress - kFlashBase), kGdfwsigBytes);
  std::fill(golden.begin(), golden.end(), BYTE{0});
  PutLe(golden, 0, kTagGolden, 4);
  for (DWORD i = 0; i < 3; ++i) PutLe(golden, 4 + 4 * i, identity.goldenVersion[i], 4);
  PutLe(golden, 20, identity.goldenBuildDate, 4);
}

std::optional<std::vector<BYTE>> BridgeStore::ReadFlash(DWORD address, DWORD length) const {
  const auto offset = FlashOffset(address, length);
  if (!offset) return std::nullopt;
  return std::vector<BYTE>(flash_.begin() + *offset, flash_.begin() + *offset + length);
}

bool BridgeStore::WriteFlash(DWORD address, const BYTE* data, DWORD length) {
  const auto offset = FlashOffset(address, length);
  if (!offset) return false;
  std::memcpy(flash_.data() + *offset, data, length);
  return true;
}

DWORD BridgeStore::FwsigTag() const {
  return static_cast<DWORD>(GetLe(flash_, kFwsigAddress - kFlashBase, 4));
}

void BridgeStore::SetFwsigTag(DWORD tag) { PutLe(flash_, kFwsigAddress - kFlashBase, tag, 4); }

void BridgeStore::Save() const {
  if (folder_.empty()) return;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  std::ofstream flash(folder_ / kFlashFile, std::ios::binary | std::ios::trunc);
  flash.write(reinterpret_cast<const char*>(flash_.data()),
              static_cast<std::streamsize>(flash_.size()));
  std::ofstream settings(folder_ / kSettingsFile, std::ios::trunc);
  settings << json{{"track_id", settings_.trackId},
                   {"dummy14", settings_.dummy14},
                   {"hw_dma", settings_.hwDma}}
                  .dump(2);
}

}  // namespace sim::bridges::qrx
