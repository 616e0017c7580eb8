// Telling the controller families apart and composing the register words.
#include "ControllerFamily.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ControllerFamily;

// A record of `bytes` zero bytes with `text` at `at` (no terminator added).
std::vector<BYTE> Record(size_t bytes, size_t at, const std::string& text) {
  // The vector starts as all zeros, so every byte except the copied text reads as NUL. Callers
  // must keep at + text.size() within bytes, because memcpy is not bounds-checked.
  std::vector<BYTE> record(bytes);
  std::memcpy(record.data() + at, text.data(), text.size());
  return record;
}

// One row of the device-ID table. deviceId is tried first, llfText is placed at llfAt in a
// 512-byte record, and code is the expected family or nullopt when no family should be found.
struct IdsCase {
  const wchar_t* deviceId;
  size_t llfAt;
  const char* llfText;
  std::optional<int> code;
  NvmeDecision by;
};

TEST(ControllerFamily, NvmeByDeviceIdOrLlfText) {
  // A row with a device ID is decided by that ID alone, in either letter case, even when the text
  // names another family. An empty ID falls back to the LLF text, which must be upper case and lie
  // wholly inside its field.
  const IdsCase cases[] = {
      {L"4C20", 80, "", kQc1100Nvme, NvmeDecision::kDeviceId},
      {L"4c21", 80, "", kQc1100Nvme, NvmeDecision::kDeviceId},
      {L"4C22", 80, "QC1500", kQc1200Nvme, NvmeDecision::kDeviceId},  // the ID decides
      {L"4C23", 80, "", kQc1200Nvme, NvmeDecision::kDeviceId},
      {L"4C25", 80, "", kQc1500Nvme, NvmeDecision::kDeviceId},
      {L"4c26", 80, "", kQc1500Nvme, NvmeDecision::kDeviceId},
      {L"4C31", 80, "", kQc1700Nvme, NvmeDecision::kDeviceId},
      {L"5009", 80, "QC1200", std::nullopt, NvmeDecision::kDeviceId},
      {L"", 80, "QRX QC1200 ctl", kQc1200Nvme, NvmeDecision::kLlfText},
      {L"", 100, "QC1500", kQc1500Nvme, NvmeDecision::kLlfText},
      {L"", 138, "QC1000", kQc1700Nvme, NvmeDecision::kLlfText},  // ends on the field's last byte
      {L"", 80, "qc1200", std::nullopt, NvmeDecision::kLlfText},  // case counts
      {L"", 80, "QC1", std::nullopt, NvmeDecision::kLlfText},
      {L"", 140, "QC1200", std::nullopt, NvmeDecision::kLlfText},  // runs past the field
      {L"", 80, "QC1700", std::nullopt, NvmeDecision::kLlfText},
  };
  for (const IdsCase& c : cases) {
    // The controller text fills its 64 bytes; the firmware version follows it.
    std::vector<BYTE> llf(512);
    // Dashes rather than zeros fill bytes 80 to 143, so no terminator follows a placed text and
    // the lookup must stop at the field's end. A six-byte text at 138 ends on byte 143, while one
    // at 140 reaches byte 145 and must not match.
    std::memset(llf.data() + 80, '-', 64);
    std::memcpy(llf.data() + 144, "FW000000", 8);
    // The text is copied after the dashes and firmware bytes, so a text at 140 overwrites the
    // start of the firmware version.
    std::memcpy(llf.data() + c.llfAt, c.llfText, std::strlen(c.llfText));
    const std::optional<NvmeFamily> family = NvmeFamilyFromIds(c.deviceId, llf.data());
    const std::string label = std::string(c.llfText) + " @" + std::to_string(c.llfAt);
    // ASSERT ends the test on a mismatch, because the lines below dereference both optionals.
    ASSERT_EQ(family.has_value(), c.code.has_value()) << label;
    if (!family) continue;
    EXPECT_EQ(family->code, *c.code) << label;
    EXPECT_EQ(family->by, c.by) << label;
  }
}

struct IdentifyCase {
  const char* controllerText;
  const char* namespaceText;
  DWORD chipId;
  int code;
};

TEST(ControllerFamily, NvmeByIdentifyTextsAndChip) {
  const IdentifyCase cases[] = {
      {" 1200 ", "", 0, kQc1200Nvme},
      {"", "1500  ", 0, kQc1500Nvme},
      {"QX1700", "", 0, kQc1700Nvme},
      {"1500", "1200", 0, kQc1200Nvme},  // "1200" in either text comes first
      {"1700", "1500", 0, kQc1500Nvme},
      {"", "", 0, kQc1100Nvme},
      {"1200", "", 0x15000000, kQc1500Nvme},  // the chip overrides the texts
      {"", "", 0x17000000, kQc1700Nvme},
      {"1500", "", 0x12000000, kQc1200Nvme},
      {"1500", "", 0x13000000, kQc1500Nvme},  // a SATA chip ID decides nothing here
      {"  1120", "", 0, kQc1100Nvme},         // the seventh byte ('0') is not part of the text
  };
  for (const IdentifyCase& c : cases) {
    // The controller text goes at byte 3080 of its 4096-byte record and the namespace text at byte
    // 392 of its own.
    std::vector<BYTE> controller = Record(4096, 3080, c.controllerText);
    // A digit is placed right after the six text bytes (3080 to 3085) so that reading one byte too
    // far would change the result: "  1120" followed by this '0' would contain "1200".
    controller[3086] = '0';
    const std::vector<BYTE> ns = Record(4096, 392, c.namespaceText);
    // The rows show the order of decisions. A chip ID with top byte 0x12, 0x15 or 0x17 decides
    // first. Next comes "1200" in either text, then "1500", then "1700", and kQc1100Nvme when
    // nothing matches.
    EXPECT_EQ(NvmeFamilyFromIdentify(controller.data(), ns.data(), c.chipId), c.code)
        << c.controllerText << "|" << c.namespaceText << "|" << std::hex << c.chipId;
  }
}

struct SataCase {
  const wchar_t* model;
  const wchar_t* vendor;
  DWORD chipId;
  int code;
};

// The rows show the rules. Matching ignores case ("qc1400"), the model is searched before the
// vendor, and qc1400 is tested before qc1200. "Generic SSD" with no vendor falls back to
// kQc1100Sata. SATA chip IDs with top byte 0x12, 0x13, 0x14, 0x16 or 0x18 override both texts.
TEST(ControllerFamily, SataByModelVendorAndChip) {
  const SataCase cases[] = {
      {L"QRX QC1100 256GB", L"", 0, kQc1100Sata},
      {L"QC1300", L"", 0, kQc1300Sata},
      {L"qc1400", L"", 0, kQc1400Sata},
      {L"QC1200", L"", 0, kQc1200Sata},
      {L"QC1600", L"", 0, kQc1600Sata},
      {L"QC1800", L"", 0, kQc1800Sata},
      {L"QC1200 QC1400", L"", 0, kQc1400Sata},  // qc1400 is tested before qc1200
      {L"Generic SSD", L"QRX qc1600", 0, kQc1600Sata},
      {L"QC1300", L"QC1800", 0, kQc1300Sata},  // the model decides before the vendor
      {L"Generic SSD", L"", 0, kQc1100Sata},
      {L"QC1300", L"", 0x12000000, kQc1200Sata},
      {L"QC1300", L"", 0x14000000, kQc1400Sata},
      {L"QC1300", L"", 0x16000000, kQc1600Sata},
      {L"QC1300", L"", 0x18000000, kQc1800Sata},
      {L"QC1800", L"", 0x13000000, kQc1300Sata},
      {L"QC1800", L"", 0x15000000, kQc1800Sata},  // an NVMe chip ID decides nothing here
  };
  for (const SataCase& c : cases) {
    EXPECT_EQ(SataFamily(c.model, c.vendor, c.chipId), c.code)
        << testing::PrintToString(std::wstring(c.model)) << " " << std::hex << c.chipId;
  }
}

TEST(ControllerFamily, ChipAndStrapFields) {
  BYTE edition = 9;
  DWORD chipId = 1;
  // edition starts at 9 and chipId at 1 so the test shows both outputs are overwritten. 0x1200ABC3
  // gives edition 3 and chipId 0x12000000, so only the register's top byte remains in chipId.
  DecodeChipRegister(0x1200ABC3, &edition, &chipId);
  EXPECT_EQ(edition, 3);
  EXPECT_EQ(chipId, 0x12000000u);
  DecodeChipRegister(0x150000F1, &edition, &chipId);
  EXPECT_EQ(edition, 1);
  EXPECT_EQ(chipId, 0x15000000u);

  // Of codes 0 to 9, only 3, 4 and 5 have a strap that tells the DRAM state.
  for (int code = 0; code <= 9; ++code)
    EXPECT_EQ(StrapTellsDram(code), code == 3 || code == 4 || code == 5) << code;
  // The strap bit that marks a DRAM-less part depends on the family: bit 15 for kQc1200Sata and
  // bit 27 for kQc1400Sata. Bit 27 alone does not mark kQc1200Nvme.
  EXPECT_FALSE(DramLessFromStrap(kQc1200Nvme, 1u << 27));
  EXPECT_TRUE(DramLessFromStrap(kQc1200Sata, 1u << 15));
  EXPECT_FALSE(DramLessFromStrap(kQc1400Sata, 1u << 15));
  EXPECT_TRUE(DramLessFromStrap(kQc1400Sata, 1u << 27));
  // Bit 4 (0x10) alone decides: when it is set the strap reads as 1.8 V, and with every other bit
  // set but this one clear it does not.
  EXPECT_TRUE(Vdd1v8FromStrap(0x10));
  EXPECT_FALSE(Vdd1v8FromStrap(~0x10u));
}

TEST(ControllerFamily, EfuseVariantsByFamily) {
  // Indexed by family code: codes 0 and 1 use variant kA, 2 and 3 use kB, 7 uses kC, and the
  // remaining codes have no eFuse access.
  const EfuseVariant expected[10] = {EfuseVariant::kA,    EfuseVariant::kA,    EfuseVariant::kB,
                                     EfuseVariant::kB,    EfuseVariant::kNone, EfuseVariant::kNone,
                                     EfuseVariant::kNone, EfuseVariant::kC,    EfuseVariant::kNone,
                                     EfuseVariant::kNone};
  for (int code = 0; code <= 9; ++code) EXPECT_EQ(EfuseVariantOf(code), expected[code]) << code;
  // kA needs four read rounds, one per byte, while kB and kC need two, one per 16-bit half.
  EXPECT_EQ(EfuseReadRounds(EfuseVariant::kA), 4);
  EXPECT_EQ(EfuseReadRounds(EfuseVariant::kB), 2);
  EXPECT_EQ(EfuseReadRounds(EfuseVariant::kC), 2);
  EXPECT_EQ(EfuseReadRounds(EfuseVariant::kNone), 0);
}

struct SelectCase {
  EfuseVariant variant;
  BYTE index;
  int round;
  DWORD select;
};

TEST(ControllerFamily, EfuseSelectWords) {
  // Each row pairs a variant, word index and round with the select word to write. kNone always
  // gives 0.
  const SelectCase reads[] = {
      {EfuseVariant::kA, 5, 0, 0x3E15},    {EfuseVariant::kA, 5, 3, 0x3E21},
      {EfuseVariant::kA, 31, 1, 0x3E01},  // the word number wraps at 32
      {EfuseVariant::kB, 5, 1, 0x1E19},    {EfuseVariant::kC, 40, 1, 0xF00A5},
      {EfuseVariant::kC, 255, 1, 0xF0001}, {EfuseVariant::kNone, 5, 0, 0},
  };
  for (const SelectCase& c : reads)
    EXPECT_EQ(EfuseReadSelect(c.variant, c.index, c.round), c.select)
        << static_cast<int>(c.variant) << " " << int{c.index} << " " << c.round;
  EXPECT_EQ(EfuseWriteSelect(EfuseVariant::kA, 5), 0x3E17u);
  EXPECT_EQ(EfuseWriteSelect(EfuseVariant::kB, 5), 0x3E17u);
  EXPECT_EQ(EfuseWriteSelect(EfuseVariant::kC, 100), 0x1F0193u);
  EXPECT_EQ(EfuseWriteSelect(EfuseVariant::kNone, 100), 0u);
  // kA reads its data back through the select register itself, while kB and kC use the separate
  // read-data register.
  EXPECT_EQ(EfuseReadDataRegister(EfuseVariant::kA), kEfuseSelectRegister);
  EXPECT_EQ(EfuseReadDataRegister(EfuseVariant::kB), kEfuseReadDataRegister);
  EXPECT_EQ(EfuseReadDataRegister(EfuseVariant::kC), kEfuseReadDataRegister);
}

TEST(ControllerFamily, EfuseRoundsAssembleTheValue) {
  DWORD value = 0x11111111;
  // For kA, each round takes bits 16 to 23 of the read word and stores them in byte `round` of the
  // value. 0xAA lands in bits 0 to 7 and 0xDD in bits 24 to 31, and the starting 0x11111111 is
  // fully replaced.
  const DWORD bytes[4] = {0xFFAA00FF, 0x00BB0000, 0x12CC3456, 0x00DD0000};
  for (int round = 0; round < 4; ++round)
    EfuseMergeRound(EfuseVariant::kA, bytes[round], round, &value);
  EXPECT_EQ(value, 0xDDCCBBAAu);
  value = 0x11111111;
  // kB and kC take the low 16 bits of the read word. Round 0 fills the value's low half and round
  // 1 its high half, so 0x5678 in round 1 replaces 0xABCD and keeps 0x1234.
  EfuseMergeRound(EfuseVariant::kB, 0xFFFF1234, 0, &value);
  EfuseMergeRound(EfuseVariant::kB, 0x0000ABCD, 1, &value);
  EXPECT_EQ(value, 0xABCD1234u);
  EfuseMergeRound(EfuseVariant::kC, 0x00005678, 1, &value);
  EXPECT_EQ(value, 0x56781234u);
}

TEST(ControllerFamily, MdioWords) {
  // The data sits in the low 16 bits (55 is 0x0037, 30720 is 0x7800). The register number appears
  // in the upper half, whose top bits differ between a write word and a read request.
  EXPECT_EQ(MdioWriteWord(0x3B3, 55), 0xCFB30037u);
  EXPECT_EQ(MdioWriteWord(0x3B2, 30720), 0xCFB27800u);
  EXPECT_EQ(MdioReadRequest(0x3B3), 0x83B30000u);
}

}  // namespace
