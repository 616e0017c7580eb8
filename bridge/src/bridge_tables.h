// The bridge facts the library keeps as tables: product revisions and the
// miscellaneous register base they imply, boot signature tags, link speeds,
// and the bridge chips by their identification registers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Boot signature tags (first word of the firmware signature record).
inline constexpr uint32_t kTagRom = 0x52417643;
inline constexpr uint32_t kTagFlash = 0x97463136;
inline constexpr uint32_t kTagGolden = 0x79817981;

// Four ASCII characters of an INQUIRY product revision as one little-endian value.
[[nodiscard]] constexpr uint32_t revision_value(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

[[nodiscard]] bool is_supported_revision(uint32_t revision);
// 0xB3500000 or 0xB3700000; nullopt for a revision the library does not know.
[[nodiscard]] std::optional<uint32_t> misc_reg_base_of(uint32_t revision);

// Boot kinds 0..3 (Unknown, Rom, Flash, Golden) and their tags; an unlisted
// value converts to 0 either way.
[[nodiscard]] uint32_t boot_kind_to_tag(int kind);
[[nodiscard]] int boot_tag_to_kind(uint32_t tag);
[[nodiscard]] const char* boot_kind_text(int kind);

// USB 3 link state (bits 0-2) to link speed code, and the code's text
// (nullptr for a code outside the table).
[[nodiscard]] int link_speed_of_state(uint32_t linkState);
[[nodiscard]] const char* link_speed_text(int code);

struct ICSeriesInfo {
  virtual ~ICSeriesInfo() = default;
  uint32_t chip = 0;
  uint32_t rev = 0;
  uint32_t intID = 0;
  uint32_t pkg = 0;
  uint32_t series = 0;  // 1..21; 0 = not identified
  std::string model;
  std::string interface;
};

// The first chip-table row whose chip, rev, intID and pkg equal the query's.
[[nodiscard]] std::optional<ICSeriesInfo> find_ic_series(uint32_t chip, uint32_t rev,
                                                         uint32_t intID, uint32_t pkg);

// A rule of five value lists (chip, rev, intID, pkg, series); an empty list
// accepts any value.
struct ICSeriesRule {
  std::vector<uint32_t> chip, rev, intID, pkg, series;
};
[[nodiscard]] bool ic_series_matches(const ICSeriesInfo& info, const ICSeriesRule& rule);
