// The families as data. Addresses are those the host's flows use for each
// line (LLF response block, flash-ID block, failure words) and the common
// layout of the maker's controllers: registers at 0xFF500000, the SPI NOR seen
// from ROM at 0xBFC40000, from the running SPI code at 0xA0000000 and from
// the full firmware at 0x80000000, RAM around them.
#include <algorithm>
#include <cctype>

#include "qc1400_line.h"
#include "sim/nvme/family.h"
#include "vendor_areas.h"

namespace sim::nvme {

namespace {

constexpr WORD kMakerVendorId = 0x1FAB;
// The QC1500 line keeps its system-block information in SRAM, whatever the
// strap says of DRAM.
constexpr DWORD kQc1500SystemBlock = 0xAD09B000;

// The regions in the order an access looks them up: one listed earlier
// overlays the part of a later one it covers.
std::vector<Region> MakerRegions(bool withDram) {
  std::vector<Region> regions = {
      {RegionKind::Registers, kRegSpiVersionTag, 4},
      {RegionKind::Registers, 0xFF500000, 0x00200000},
      {RegionKind::Registers, 0xBFD40000, 0x00010000},  // SPI controller
      {RegionKind::Nor, 0xBFC40000, kNorSize, 0},
      {RegionKind::Nor, 0xA0000000, kNorSize, 0},
      {RegionKind::Nor, 0x80000000, kNorSize, 0},
      {RegionKind::Ram, 0x80000000 + kNorSize, 0x10000000 - kNorSize},
      {RegionKind::Ram, 0xA0000000 + kNorSize, 0x10000000 - kNorSize},
      // Side bands the vendor commands reach (vendor_areas.h).
      {RegionKind::Ram, vendor_areas::kEmmcBase, vendor_areas::kEmmcBytes},
      {RegionKind::Ram, vendor_areas::kSideBusBase, vendor_areas::kSideBusBytes},
      {RegionKind::Ram, vendor_areas::kQnmBase, vendor_areas::kQnmBytes},
  };
  if (withDram) regions.push_back({RegionKind::Ram, 0x00000000, 0x10000000});
  return regions;
}

// The QC1500: no DRAM, its settings in the OTP, its system-block
// information in SRAM, a device mode register that latches the LLF bits.
FamilyInfo Qc1500Family() {
  return {.name = "QC1500",
          .vendorId = kMakerVendorId,
          .deviceIds = {0x4C25, 0x4C26},
          .subsystemVendorId = kMakerVendorId,
          .modelText = "QUENRIX QC1500 NVMe SSD",
          .vendorTag = "QUENRIX ",
          .identifyText = "QR1500",
          .llfControllerText = "QC1500",
          .chipId = 0x15000000,
          .hasDram = false,
          .vendorCommands = true,
          .imageCheck = ImageCheck::TcrcTrailer,
          .versionOffsetDramLess = 0x33FC0,
          .versionOffsetWithDram = 0xFFFC0,
          .activation = ActivationReset::Controller,
          .firmwareSlots = 2,
          .fuse = FuseKind::Otp,
          .llf = LlfAddresses{.responseBlock = 0xAC00D550,
                              .flashIdBlock = 0xAC00D560,
                              .failCount = 0xAC00D55C,
                              .failInfo = 0xAC00D560,
                              .spiStaging = 0xAD000000,
                              .idCesPerChannel = 4},
          .regions = MakerRegions(false),
          .systemBlockDramLess = kQc1500SystemBlock,
          .systemBlockDram = kQc1500SystemBlock,
          .latchesLlfMode = true};
}

// The QC1700: the QC1500's chip with its own IDs, texts and LLF addresses.
FamilyInfo Qc1700Family() {
  FamilyInfo family = Qc1500Family();
  family.name = "QC1700";
  family.deviceIds = {0x4C31};
  family.modelText = "QUENRIX QC1700 NVMe SSD";
  family.identifyText = "QR1700";
  family.llfControllerText = "QC1000";
  family.chipId = 0x17000000;
  family.llf = LlfAddresses{.responseBlock = 0xA103C010,
                            .flashIdBlock = 0xA103C020,
                            .failCount = 0xA103C01C,
                            .failInfo = 0xA103C020,
                            .spiStaging = 0xA2000000,
                            .idCesPerChannel = 4};
  return family;
}

std::vector<FamilyInfo> BuildFamilies() {
  const LlfAddresses qc1100Llf{0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860};
  const LlfAddresses qc1200Llf{0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860, 0xA8000000};
  return {
      {"QC1100",
       kMakerVendorId,
       {0x4C21, 0x4C20},
       kMakerVendorId,
       "QUENRIX QC1100 NVMe SSD",
       "QUENRIX ",
       "QR1100",
       "QC1100",
       0x11000000,
       true,
       true,
       ImageCheck::RevisionTrailer,
       0,
       0,
       ActivationReset::Controller,
       2,
       FuseKind::EfuseByteSelect,
       qc1100Llf,
       MakerRegions(true)},
      {"QC1200",
       kMakerVendorId,
       {0x4C22, 0x4C23},
       kMakerVendorId,
       "QUENRIX QC1200 NVMe SSD",
       "QUENRIX ",
       "QR1200",
       "QC1200",
       0x12000000,
       true,
       true,
       ImageCheck::TcrcTrailer,
       0x33FC0,
       0xFFFC0,
       ActivationReset::Controller,
       2,
       FuseKind::None,
       qc1200Llf,
       MakerRegions(true),
       0xA80F1000,
       0x00400000},
      Qc1500Family(),
      Qc1700Family(),
      {"foreign",
       0x1E49,
       {0x0021},
       0x1E49,
       "Other Vendor NVMe SSD 512GB",
       "OTHERVND",
       "OV0021",
       "",
       0,
       true,
       false,
       ImageCheck::RevisionTrailer,
       0,
       0,
       ActivationReset::Controller,
       3,
       FuseKind::None,
       LlfAddresses{0, 0, 0, 0},
       {}},
  };
}

// A SATA family: the common map, its chip ID, and whether its strap reports
// DRAM. The update image takes effect at the next power cycle (the ATA front
// end commits it for a conventional reset); it ends in its revision text.
FamilyInfo SataFamily(std::string_view name, std::string_view modelText, DWORD chipId, bool hasDram,
                      FuseKind fuse, DWORD spiStaging) {
  const LlfAddresses llf{0xAFF03850, 0xAFF03860, 0xAFF0385C, 0xAFF03860, spiStaging};
  return {name,
          kMakerVendorId,
          {},
          kMakerVendorId,
          modelText,
          "QUENRIX ",
          name,
          name,
          chipId,
          hasDram,
          true,
          ImageCheck::RevisionTrailer,
          0,
          0,
          ActivationReset::Conventional,
          1,
          fuse,
          llf,
          MakerRegions(hasDram)};
}

// A family of the QC1300 line: the SATA map with the SPI controller's
// registers right after the NOR window, and the NOR released by the unlock
// image's LLF init code (238, 238).
FamilyInfo Qc1300LineFamily(std::string_view name, std::string_view modelText, DWORD chipId,
                            bool hasDram, FuseKind fuse) {
  FamilyInfo family = SataFamily(name, modelText, chipId, hasDram, fuse, 0);
  family.regions.insert(family.regions.begin(), {RegionKind::Registers, kRegSpicControl, 0x10});
  // RAM where the host stages the bank image (0xC0002040) and SPI images.
  family.regions.push_back({RegionKind::Ram, 0xC0000000, 0x01000000});
  family.norReleaseInitCode = 0xEEEE;
  return family;
}

// The QC1600 and QC1800: no DRAM, the LLF response and flash-ID block at
// 0xC0006810 (the full firmware's flash-ID block also at 0x80240420), the
// system block as registers from 0xA0245000, the NOR
// released by the LLF mode with the mode register's bits 5-7 set, the
// system block destroyed by the LLF execute 5. The QC1800's OTP
// is not reached by the host's efuse access.
FamilyInfo WithQc1600LineParts(FamilyInfo family) {
  family.llf.responseBlock = 0xC0006810;
  family.llf.flashIdBlock = 0xC0006820;
  family.llf.failCount = 0xC000681C;
  family.llf.failInfo = 0xC0006820;
  family.llf.firmwareFlashIdBlock = 0x80240420;
  // RAM up to the bank image's 0xCFFF0000 and the SPI staging area.
  family.regions.push_back({RegionKind::Ram, 0xC1000000, 0x0F000000});
  family.regions.push_back({RegionKind::Ram, 0xD0000000, 0x01000000});
  family.sataSystemBlock = 0xA0245000;
  family.norReleaseModeBits = 0xE0;
  family.destroySystemExecute = 5;
  return family;
}

// The QC1200 SATA drive takes its NVMe sibling's image, without the
// system block: the "TCRC" trailer proves it and the version lies inside the
// firmware.
FamilyInfo Qc1200SataFamily() {
  FamilyInfo family =
      SataFamily("QC1200", "QUENRIX QC1200 SATA SSD", 0x12000000, true, FuseKind::None, 0xA8000000);
  family.imageCheck = ImageCheck::TcrcTrailer;
  family.versionOffsetDramLess = 0x33FC0;
  family.versionOffsetWithDram = 0xFFFC0;
  return family;
}

// The QC1300 keeps its LLF response at 0xAFF00410 with the flash-ID block
// overlapping it from 0xAFF00420; its read-ID answer carries 0x202D.
FamilyInfo Qc1300SataFamily() {
  FamilyInfo family = Qc1300LineFamily("QC1300", "QUENRIX QC1300 SATA SSD", 0x13000000, true,
                                       FuseKind::EfuseUnitSelect);
  family.llf = LlfAddresses{0xAFF00410, 0xAFF00420, 0xAFF0041C, 0xAFF00420, 0, 0x202D};
  // Its update image ends in the "TCRC" trailer; the version text lies
  // inside the firmware at 0x31FC0.
  family.imageCheck = ImageCheck::TcrcTrailer;
  family.versionOffsetDramLess = 0x31FC0;
  family.versionOffsetWithDram = 0x31FC0;
  return family;
}

std::vector<FamilyInfo> BuildSataFamilies() {
  return {
      SataFamily("QC1100", "QUENRIX QC1100 SATA SSD", 0x11000000, true, FuseKind::EfuseByteSelect,
                 0),
      Qc1200SataFamily(),
      Qc1300SataFamily(),
      Qc1400Family(Qc1300LineFamily("QC1400", "QUENRIX QC1400 SATA SSD", 0x14000000, true,
                                    FuseKind::EfuseUnitSelect)),
      WithQc1600LineParts(WithQc1400LineParts(Qc1300LineFamily(
          "QC1600", "QUENRIX QC1600 SATA SSD", 0x16000000, false, FuseKind::EfuseWideUnitSelect))),
      WithQc1600LineParts(WithQc1400LineParts(Qc1300LineFamily("QC1800", "QUENRIX QC1800 SATA SSD",
                                                               0x18000000, false, FuseKind::None))),
  };
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<FamilyInfo>& Families() {
  static const std::vector<FamilyInfo> families = BuildFamilies();
  return families;
}

const FamilyInfo* FindFamily(std::string_view name) {
  for (const FamilyInfo& family : Families()) {
    if (EqualsIgnoringCase(family.name, name)) return &family;
  }
  return nullptr;
}

const std::vector<FamilyInfo>& SataFamilies() {
  static const std::vector<FamilyInfo> families = BuildSataFamilies();
  return families;
}

const FamilyInfo* FindSataFamily(std::string_view name) {
  for (const FamilyInfo& family : SataFamilies()) {
    if (EqualsIgnoringCase(family.name, name)) return &family;
  }
  return nullptr;
}

}  // namespace sim::nvme
