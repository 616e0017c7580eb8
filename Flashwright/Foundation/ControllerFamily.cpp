// The family rules and the register fields of the maker's controllers.
#include "ControllerFamily.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace ControllerFamily {
namespace {

// A fixed-size text field, cut at its first zero.
std::string_view Field(const BYTE* data, int at, int bytes) {
  // The view ends at the first zero within the field, or after all `bytes` bytes when there is
  // none, so an unterminated field is never read past its size.
  const auto* text = reinterpret_cast<const char*>(data + at);
  return {text, static_cast<size_t>(std::find(text, text + bytes, '\0') - text)};
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool Holds(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

struct Named {
  const wchar_t* text;
  int code;
};

// Tested in this order: "qc1400" comes before "qc1200".
constexpr Named kSataNames[] = {{L"qc1100", kQc1100Sata}, {L"qc1300", kQc1300Sata},
                                {L"qc1400", kQc1400Sata}, {L"qc1200", kQc1200Sata},
                                {L"qc1600", kQc1600Sata}, {L"qc1800", kQc1800Sata}};

// Returns the code of the first table entry that occurs anywhere in the text, so table order
// decides. For example, "qc1200/qc1400" gives kQc1400Sata. The caller lower-cases the text, so the
// entries must stay lower case.
std::optional<int> SataCodeIn(const CString& text) {
  for (const Named& name : kSataNames) {
    if (text.Find(name.text) >= 0) return name.code;
  }
  return std::nullopt;
}

}  // namespace

std::optional<NvmeFamily> NvmeFamilyFromIds(const CString& deviceId, const BYTE* llfInformation) {
  // With no device ID, only the LLF controller text decides. It is tested for "QC1200", then
  // "QC1500", then "QC1000", and the match is case-sensitive.
  if (deviceId.IsEmpty()) {
    const std::string_view controller =
        Field(llfInformation, kLlfControllerTextAt, kLlfControllerTextBytes);
    if (Holds(controller, "QC1200")) return NvmeFamily{kQc1200Nvme, NvmeDecision::kLlfText};
    if (Holds(controller, "QC1500")) return NvmeFamily{kQc1500Nvme, NvmeDecision::kLlfText};
    if (Holds(controller, "QC1000")) return NvmeFamily{kQc1700Nvme, NvmeDecision::kLlfText};
    return std::nullopt;  // an empty device ID names no family either
  }
  // Upper-casing a copy lets an ID in any case match, and Find matches anywhere in the text. For
  // example, a device ID text containing "4c22" gives kQc1200Nvme by kDeviceId.
  CString id = deviceId;
  id.MakeUpper();
  const Named kDeviceIds[] = {{L"4C20", kQc1100Nvme}, {L"4C21", kQc1100Nvme},
                              {L"4C22", kQc1200Nvme}, {L"4C23", kQc1200Nvme},
                              {L"4C25", kQc1500Nvme}, {L"4C26", kQc1500Nvme},
                              {L"4C31", kQc1700Nvme}};
  for (const Named& known : kDeviceIds) {
    if (id.Find(known.text) >= 0) return NvmeFamily{known.code, NvmeDecision::kDeviceId};
  }
  return std::nullopt;
}

int NvmeFamilyFromIdentify(const BYTE* identifyController, const BYTE* identifyNamespace,
                           DWORD chipId) {
  const std::string_view first =
      TrimBlanks(Field(identifyController, kControllerIdentifyTextAt, kIdentifyTextBytes));
  const std::string_view second =
      TrimBlanks(Field(identifyNamespace, kNamespaceIdentifyTextAt, kIdentifyTextBytes));
  // kQc1100Nvme stays when neither identify text holds "1200", "1500" or "1700". The earlier test
  // wins, so a controller text with "1500" and a namespace text with "1200" give kQc1200Nvme.
  int code = kQc1100Nvme;
  if (Holds(first, "1200") || Holds(second, "1200")) {
    code = kQc1200Nvme;
  } else if (Holds(first, "1500") || Holds(second, "1500")) {
    code = kQc1500Nvme;
  } else if (Holds(first, "1700") || Holds(second, "1700")) {
    code = kQc1700Nvme;
  }
  // A known chip ID overrides the texts. A chip ID of 0 (register unread) or any other value keeps
  // the text result.
  switch (chipId) {
    case 0x12000000: return kQc1200Nvme;
    case 0x15000000: return kQc1500Nvme;
    case 0x17000000: return kQc1700Nvme;
    default: return code;
  }
}

// The texts are taken by value, so lower-casing them leaves the caller's texts unchanged. The
// vendor is searched only when the model names no family.
int SataFamily(CString model, CString vendor, DWORD chipId) {
  model.MakeLower();
  vendor.MakeLower();
  std::optional<int> named = SataCodeIn(model);
  if (!named) named = SataCodeIn(vendor);
  // The chip ID wins over the names. For example, 0x12000000 gives kQc1200Sata even when the model
  // says "qc1400". Otherwise the named family is used, or kQc1100Sata when nothing was named.
  switch (chipId) {
    case 0x13000000: return kQc1300Sata;
    case 0x12000000: return kQc1200Sata;
    case 0x14000000: return kQc1400Sata;
    case 0x16000000: return kQc1600Sata;
    case 0x18000000: return kQc1800Sata;
    default: return named.value_or(kQc1100Sata);
  }
}

// For example, a value of 0x12000003 gives edition 3 and chip ID 0x12000000, the form the family
// switches compare against.
void DecodeChipRegister(DWORD value, BYTE* edition, DWORD* chipId) {
  *edition = static_cast<BYTE>(value & 0xF);
  *chipId = value & 0xFFFF0000u;
}

bool StrapTellsDram(int code) {
  return code == kQc1400Sata || code == kQc1200Nvme || code == kQc1200Sata;
}

BOOL DramLessFromStrap(int code, DWORD strap) {
  // kQc1400Sata reads bit 15 and every other code reads bit 27, and a clear bit means DRAM-less.
  // For example, strap 0x00008000 with code 3 gives FALSE.
  const DWORD dramBit = code == kQc1400Sata ? 1u << 15 : 1u << 27;
  return (strap & dramBit) == 0;
}

BOOL Vdd1v8FromStrap(DWORD strap) { return (strap & kStrapVdd1v8) != 0 ? 1 : 0; }

EfuseVariant EfuseVariantOf(int code) {
  switch (code) {
    case kQc1100Nvme:
    case kQc1100Sata: return EfuseVariant::kA;
    case kQc1300Sata:
    case kQc1400Sata: return EfuseVariant::kB;
    case kQc1600Sata: return EfuseVariant::kC;
    default: return EfuseVariant::kNone;
  }
}

int EfuseUnits(EfuseVariant variant) {
  switch (variant) {
    case EfuseVariant::kA:
    case EfuseVariant::kB: return 32;
    case EfuseVariant::kC: return 128;
    default: return 0;
  }
}

int EfuseReadRounds(EfuseVariant variant) {
  switch (variant) {
    case EfuseVariant::kA: return 4;
    case EfuseVariant::kB:
    case EfuseVariant::kC: return 2;
    default: return 0;
  }
}

DWORD EfuseReadSelect(EfuseVariant variant, BYTE index, int round) {
  // Each round selects the next word as a byte address, (index + round) * 4, masked to the
  // variant's field. For example, variant B with index 4 and round 1 gives word 0x14 and select
  // 0x1E15. Under A, index 32 masks to 0, which is unit 0.
  const DWORD word = static_cast<DWORD>(index + round) * 4;
  switch (variant) {
    case EfuseVariant::kA: return (word & 0x7C) | 0x3E01;
    case EfuseVariant::kB: return (word & 0x7C) | 0x1E01;
    case EfuseVariant::kC: return (word & 0x1FC) | 0xF0001;
    default: return 0;
  }
}

DWORD EfuseReadDataRegister(EfuseVariant variant) {
  // Variant A reads its data back from the select register itself, and the other variants from the
  // read data register.
  return variant == EfuseVariant::kA ? kEfuseSelectRegister : kEfuseReadDataRegister;
}

// Only the round's own part of `value` is replaced, so the other parts survive across rounds. For
// example, variant A, round 2, data 0x00AB0000 puts 0xAB into bits 23:16.
void EfuseMergeRound(EfuseVariant variant, DWORD data, int round, DWORD* value) {
  if (variant == EfuseVariant::kA) {
    const int shift = 8 * round;
    *value = (*value & ~(0xFFu << shift)) | (((data >> 16) & 0xFF) << shift);
  } else {
    const int shift = 16 * round;
    *value = (*value & ~(0xFFFFu << shift)) | ((data & 0xFFFF) << shift);
  }
}

DWORD EfuseWriteSelect(EfuseVariant variant, BYTE index) {
  // Writing has no rounds: the select names the word at index * 4. For example, index 4 under A or
  // B gives 0x3E13.
  const DWORD word = static_cast<DWORD>(index) * 4;
  switch (variant) {
    case EfuseVariant::kA:
    case EfuseVariant::kB: return (word & 0x7C) | 0x3E03;
    case EfuseVariant::kC: return (word & 0x1FC) | 0x1F0003;
    default: return 0;
  }
}

DWORD MdioWriteWord(WORD reg, WORD value) {
  // The register goes in bits 31:16 and the value in the low 16 bits. For example, register 2 with
  // value 0x1234 gives 0xCC021234.
  return 0xCC000000u | (static_cast<DWORD>(reg) << 16) | value;
}

DWORD MdioReadRequest(WORD reg) { return (static_cast<DWORD>(reg) << 16) | 0x80000000u; }

}  // namespace ControllerFamily
