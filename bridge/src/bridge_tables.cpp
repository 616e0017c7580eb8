/*
 * Keeps the bridge facts as constexpr arrays searched front to back, each lookup returning the
 * first matching row. Product revisions map to the misc register base, and boot kinds map to and
 * from signature tags and texts. USB link states map to speed codes and texts, and the four
 * identification readings map to a chip row with its series, model and interface. A rule matches
 * identification data when each of its five lists accepts the matching value.
 */
#include "bridge_tables.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t kMiscBaseLow = 0xB3500000;
constexpr uint32_t kMiscBaseHigh = 0xB3700000;

struct RevisionRow {
  uint32_t revision;
  uint32_t miscBase;
};
// Revisions are stored as revision_value words, so they compare with the four INQUIRY revision
// bytes read little-endian.
constexpr std::array kRevisions = {
    RevisionRow{revision_value("1.00"), kMiscBaseLow},
    RevisionRow{revision_value("1.01"), kMiscBaseHigh},
    RevisionRow{revision_value("2.00"), kMiscBaseLow},
    RevisionRow{revision_value("2.01"), kMiscBaseHigh},
};

struct BootKindRow {
  int kind;
  uint32_t tag;
  const char* text;
};
// Row 0 pairs kind 0 with tag 0. An unknown tag therefore gives kind 0, an unknown kind gives tag
// 0, and boot_kind_text falls back to "Unknown".
constexpr std::array kBootKinds = {
    BootKindRow{0, 0, "Unknown"},
    BootKindRow{1, kTagRom, "Rom"},
    BootKindRow{2, kTagFlash, "Flash"},
    BootKindRow{3, kTagGolden, "Golden"},
};

// Indexed by link state 0-7; each entry is an index into kLinkSpeedTexts. For example, state 4
// gives 5, "SUPER", and states 6 and 7 give 0, "UNKNOWN".
constexpr std::array<int, 8> kLinkSpeedOfState = {3, 2, 1, 2, 5, 6, 0, 0};
constexpr std::array<const char*, 7> kLinkSpeedTexts = {"UNKNOWN",  "LOW",   "FULL",      "HIGH",
                                                        "VARIABLE", "SUPER", "SUPER_PLUS"};

struct ChipRow {
  uint32_t chip, rev, intID, pkg, series;
  const char* model;
  const char* interface;
};
// Each chip, rev, intID and pkg combination appears in one row only, so the first-match rule never
// hides a row. Several rows share one series number, such as 20 for all five QE1020 rows.
constexpr std::array kChips = {
    ChipRow{0xA001, 0, 0, 1, 1, "QE1010", "PCIE"},
    ChipRow{0xA001, 1, 1, 1, 8, "QE1030_VA", "PCIE(LC)"},
    ChipRow{0xA001, 1, 0, 1, 2, "QB2100_VA", "PCIE"},
    ChipRow{0xA001, 1, 0, 2, 3, "QB2100_VA", "PCIE_PD"},
    ChipRow{0xA001, 2, 0, 1, 4, "QB2100_VB", "PCIE"},
    ChipRow{0xA001, 2, 0, 2, 5, "QB2100_VB", "PCIE_PD"},
    ChipRow{0xA001, 2, 0, 0, 11, "QB2000_VB", "SATA"},
    ChipRow{0xA001, 2, 2, 1, 13, "QB2100B-GX", "PCIE_SATA"},
    ChipRow{0xA001, 2, 2, 2, 14, "QB2100B-GX", "PCIE_SATA_PD"},
    ChipRow{0xA001, 2, 3, 1, 17, "QB2100AMB-VBS-GX", "PCIE_SATA(LC)"},
    ChipRow{0xA001, 2, 4, 1, 18, "QB2110DS-VB-GX", "PCIE"},
    ChipRow{0xA001, 3, 0, 1, 6, "QB2100_VC", "PCIE"},
    ChipRow{0xA001, 3, 0, 2, 7, "QB2100_VC", "PCIE_PD"},
    ChipRow{0xA001, 3, 0, 0, 12, "QB2000_VC", "SATA"},
    ChipRow{0xA001, 3, 2, 1, 15, "QB2100C-GX", "PCIE_SATA"},
    ChipRow{0xA001, 3, 2, 2, 16, "QB2100C-GX", "PCIE_SATA_PD"},
    ChipRow{0xA001, 3, 4, 1, 19, "QB2110DS-VC-GX", "PCIE"},
    ChipRow{0xA002, 0, 0, 1, 20, "QE1020", "PCIE"},
    ChipRow{0xA002, 0, 0, 2, 20, "QE1020", "PCIE_PD"},
    ChipRow{0xA002, 0, 0, 0, 20, "QE1020", "SATA"},
    ChipRow{0xA002, 0, 2, 1, 20, "QE1020", "PCIE_SATA"},
    ChipRow{0xA002, 0, 2, 2, 20, "QE1020", "PCIE_SATA_PD"},
    ChipRow{0xA002, 1, 0, 1, 21, "QB2200_VA", "PCIE"},
    ChipRow{0xA002, 1, 0, 2, 21, "QB2200_VA", "PCIE_PD"},
    ChipRow{0xA002, 1, 0, 0, 21, "QB2200_VA", "SATA"},
    ChipRow{0xA002, 1, 2, 1, 21, "QB2200_VA", "PCIE_SATA"},
    ChipRow{0xA002, 1, 2, 2, 21, "QB2200_VA", "PCIE_SATA_PD"},
};
// Guards the row count when the table is edited.
static_assert(kChips.size() == 27);

// An empty list is a wildcard.
bool InList(const std::vector<uint32_t>& list, uint32_t value) {
  return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

bool is_supported_revision(uint32_t revision) { return misc_reg_base_of(revision).has_value(); }

std::optional<uint32_t> misc_reg_base_of(uint32_t revision) {
  for (const auto& row : kRevisions) {
    if (row.revision == revision) return row.miscBase;
  }
  return std::nullopt;
}

uint32_t boot_kind_to_tag(int kind) {
  for (const auto& row : kBootKinds) {
    if (row.kind == kind) return row.tag;
  }
  return 0;
}

int boot_tag_to_kind(uint32_t tag) {
  for (const auto& row : kBootKinds) {
    if (row.tag == tag) return row.kind;
  }
  return 0;
}

const char* boot_kind_text(int kind) {
  for (const auto& row : kBootKinds) {
    if (row.kind == kind) return row.text;
  }
  return kBootKinds[0].text;
}

// Masking keeps the index inside the eight entries.
int link_speed_of_state(uint32_t linkState) { return kLinkSpeedOfState[linkState & 7]; }

const char* link_speed_text(int code) {
  // Codes outside 0-6 give nullptr.
  if (code < 0 || static_cast<std::size_t>(code) >= kLinkSpeedTexts.size()) return nullptr;
  return kLinkSpeedTexts[static_cast<std::size_t>(code)];
}

std::optional<ICSeriesInfo> find_ic_series(uint32_t chip, uint32_t rev, uint32_t intID,
                                           uint32_t pkg) {
  for (const auto& row : kChips) {
    if (row.chip == chip && row.rev == rev && row.intID == intID && row.pkg == pkg) {
      ICSeriesInfo info;
      info.chip = row.chip;
      info.rev = row.rev;
      info.intID = row.intID;
      info.pkg = row.pkg;
      info.series = row.series;
      info.model = row.model;
      info.interface = row.interface;
      return info;
    }
  }
  return std::nullopt;
}

// All five lists must accept their value, so a rule with every list empty accepts any chip.
bool ic_series_matches(const ICSeriesInfo& info, const ICSeriesRule& rule) {
  return InList(rule.chip, info.chip) && InList(rule.rev, info.rev) &&
         InList(rule.intID, info.intID) && InList(rule.pkg, info.pkg) &&
         InList(rule.series, info.series);
}
