// What the maker's USB-to-NVMe bridge is and holds: its identity from the
// machine description (product, INQUIRY revision, chip registers, firmware
// version, link, quirks) and its persistent state (the SPI flash with the
// firmware signature record and the golden image, the settings registers).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/drive_model.h"
#include "state/shared_state.h"
#include "win/types.h"

namespace sim::bridges::qrx {

// Boot signature tags of the firmware signature record.
inline constexpr DWORD kTagRom = 0x52417643;
inline constexpr DWORD kTagFlash = 0x97463136;
inline constexpr DWORD kTagGolden = 0x79817981;

// The flash as the bridge's memory window maps it (0x8C... aliases 0xAC...).
inline constexpr DWORD kFlashBase = 0xAC000000;
inline constexpr DWORD kFlashBytes = 0x80000;
inline constexpr DWORD kFlashAliasBase = 0x8C000000;
inline constexpr DWORD kFwsigAddress = 0xAC004000;
inline constexpr DWORD kGoldenAddress = 0xAC013000;
inline constexpr DWORD kGoldenAlias = 0x8C013000;
inline constexpr DWORD kFwsigBytes = 96;
inline constexpr DWORD kGdfwsigBytes = 24;
inline constexpr DWORD kFlashPageBytes = 4096;

// USB 3 link states of the link register (bits 0-2).
inline constexpr DWORD kLinkHigh = 0;  // USB 2 high speed
inline constexpr DWORD kLinkSuper = 4;
inline constexpr DWORD kLinkSuperPlus = 5;

struct BridgeIdentity {
  std::string vendor = "QRX";
  std::string product = "QB2100";  // bridge model; the INQUIRY product is "<model> NVMe"
  std::string revision = "2.01";   // INQUIRY product revision
  DWORD chipId = 0xA001;
  DWORD chipRevision = 2;
  DWORD intId = 0;
  DWORD package = 1;
  std::array<DWORD, 3> version{2, 24, 0};
  DWORD buildDate = 20230615;
  std::array<DWORD, 3> goldenVersion{2, 10, 0};
  DWORD goldenBuildDate = 20220301;
  std::string boot = "flash";  // fresh flash's boot image: flash, golden or rom
  DWORD link = kLinkSuper;     // link state at USB 3
  bool u32Padding = false;     // the firmware reports the short-transfer padding need
  DWORD maxTransfer = 0x10000;
  DWORD flashId = 0x001640EF;
  DWORD restartMs = 1500;    // time off the bus after a restart
  bool stallTunnel = false;  // tunnelled NVMe commands never complete

  // The misc register base this bridge's chip uses.
  [[nodiscard]] DWORD MiscBase() const;
  // The bridge's settings of its model object; a value of the wrong type or
  // range puts the field and its fault in *error.
  [[nodiscard]] static BridgeIdentity FromDescription(const ModelConfig& config,
                                                      std::string* error = nullptr);
};

// Settings registers that survive restarts and power cycles.
struct BridgeSettings {
  DWORD trackId = 0;
  DWORD dummy14 = 0;  // bit 0 force USB 2, bits 1-2 PHY patch, bits 3-5, bit 6
  BYTE hwDma = 1;
  bool operator==(const BridgeSettings&) const = default;
};

// The bridge's SPI flash and settings registers: in the drive's state
// folder as bridge_flash.bin and bridge_settings.json (a part of its
// SharedState), a fresh flash where there are none.
class BridgeStore final : public StatePart {
 public:
  explicit BridgeStore(const BridgeIdentity& identity);

  [[nodiscard]] bool Load(const std::filesystem::path& folder, std::string* error) override;
  [[nodiscard]] bool Changed() override;
  [[nodiscard]] bool Save(const std::filesystem::path& folder, std::string* error) override;

  [[nodiscard]] BridgeSettings& Settings() { return settings_; }
  [[nodiscard]] const BridgeSettings& Settings() const { return settings_; }
  // The flash bytes at [address, address + length) of the memory window, or
  // nullopt when the range is not flash.
  [[nodiscard]] std::optional<std::vector<BYTE>> ReadFlash(DWORD address, DWORD length) const;
  [[nodiscard]] bool WriteFlash(DWORD address, const BYTE* data, DWORD length);
  [[nodiscard]] DWORD FwsigTag() const;
  void SetFwsigTag(DWORD tag);

 private:
  void Format();

  BridgeIdentity identity_;
  std::vector<BYTE> flash_;
  // Counted up by every write of the flash, so that a request tells whether
  // it changed without comparing its bytes.
  std::uint64_t flashVersion_ = 0;
  BridgeSettings settings_;
  std::uint64_t savedFlashVersion_ = 0;
  BridgeSettings savedSettings_;
};

// The flash offset of a window address (either alias), or nullopt.
[[nodiscard]] std::optional<DWORD> FlashOffset(DWORD address, DWORD length);

}  // namespace sim::bridges::qrx
