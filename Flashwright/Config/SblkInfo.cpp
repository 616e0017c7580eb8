// The system block: the image of 64-byte records built from "sblk_info.ini"
// that the firmware loaders take up, the values a drive's own system block
// carries into the configuration image, and single settings of the
// configuration INI that the same flows write.
#include <cstring>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "General.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

// One record: "sblk", offset, byte count, the value, "sblk".
constexpr int kRecordBytes = 64;
constexpr int kRecordOffsetAt = 4;
constexpr int kRecordCountAt = 8;
constexpr int kRecordValueAt = 12;
constexpr int kRecordValueBytes = 48;
constexpr int kRecordTailAt = 60;
constexpr char kRecordMark[4] = {'s', 'b', 'l', 'k'};
static_assert(kRecordValueAt + kRecordValueBytes == kRecordTailAt);
static_assert(kRecordTailAt + sizeof(kRecordMark) == kRecordBytes);
constexpr int kMaxRecords = kSblkImageBytes / kRecordBytes;

// Configuration image bytes that come from the drive's system block: an item
// starting in [first, last] takes its bytes from source + (offset - first).
struct SblkSource {
  DWORD first;
  DWORD last;
  DWORD source;
};

constexpr SblkSource kSblkSources[] = {
    {0x10, 0x57, 0x10},     {0x724, 0x767, 0x724},  {0x7D0, 0x7DD, 0x7D0},  {0x7E0, 0x7E0, 0x1160},
    {0x7E4, 0x7E4, 0x1140}, {0x7E8, 0x7EC, 0x7E8},  {0x814, 0x814, 0x11E0}, {0x818, 0x818, 0x1180},
    {0x81C, 0x81C, 0x11A0}, {0x820, 0x820, 0x11C0}, {0xC53, 0xC53, 0xC53},  {0xCF1, 0xCF1, 0xCF1},
};

// An item that fits the configuration image reads inside the system block.
constexpr bool SourcesFitTheSystemBlock() {
  for (const SblkSource& range : kSblkSources) {
    if (range.source + (kConfigImageBytes - range.first) > kSblkDataBytes) return false;
  }
  return true;
}
static_assert(SourcesFitTheSystemBlock());

// The system-block offset of an item's bytes; false when the item's offset
// is not one the system block carries.
bool SblkOffsetOf(DWORD offset, DWORD* source) {
  for (const SblkSource& range : kSblkSources) {
    if (offset < range.first || offset > range.last) continue;
    *source = range.source + (offset - range.first);
    return true;
  }
  return false;
}

// Fills the record of one item; false when its number does not read or its
// text does not fit the record.
bool BuildRecord(const ConfigItem& item, BYTE* record) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::SblkInfoToBin";
  std::memcpy(record, kRecordMark, sizeof(kRecordMark));
  std::memset(record + sizeof(kRecordMark), 0, kRecordTailAt - sizeof(kRecordMark));
  std::memcpy(record + kRecordTailAt, kRecordMark, sizeof(kRecordMark));
  detail::StoreLittleEndian(record + kRecordOffsetAt, item.offset, 4);
  detail::StoreLittleEndian(record + kRecordCountAt, static_cast<DWORD>(item.byteCount), 4);
  BYTE* value = record + kRecordValueAt;
  if (item.type == CONFIG_ITEM_NUMBER) {
    DWORD number = 0;
    if (!ParseNumber(detail::ItemValueText(item), &number)) return false;
    detail::StoreLittleEndian(value, number, 4);
    DebugPrint(L"%s -> 0x%08x_%d 0x%08x\n", kFunction, item.offset, item.byteCount, number);
  } else if (item.type == CONFIG_ITEM_NUMBER64) {
    UINT64 number = 0;
    if (!ParseNumber64(detail::ItemValueText(item), &number)) return false;
    detail::StoreLittleEndian(value, number, 8);
    DebugPrint(L"%s -> 0x%08x_%d 0x%I64x\n", kFunction, item.offset, item.byteCount, number);
  } else {
    if (item.byteCount < 0 || item.byteCount > kRecordValueBytes) {
      DebugPrint(L"%s -> Text item %s (0x%x_%d) is longer than the %d-byte record value\n",
                 kFunction, item.name, item.offset, item.byteCount, kRecordValueBytes);
      return false;
    }
    std::memcpy(value, item.value, static_cast<std::size_t>(item.byteCount));
    DebugPrint(L"%s -> 0x%08x_%d %S\n", kFunction, item.offset, item.byteCount,
               detail::FieldBytes(item.value, sizeof(item.value)).c_str());
  }
  return true;
}

}  // namespace

BOOL ReadSblkInfoFromIni(CString path) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::ReadSblkInfoFromIni";
  DebugPrint(L"%s -> \n", kFunction);
  ResetSblkInfo();
  if (!CGeneral::SearchFile(path)) {
    DebugPrint(L"%s -> Can not find file: %s\n", kFunction, path.GetString());
    return FALSE;
  }
  SblkInfoIni.AssignPath(path);
  (void)SblkInfoIni.LoadFile();
  return TRUE;
}

BOOL GenerateSblkInfo() {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::GenerateSblkInfo";
  DebugPrint(L"%s -> \n", kFunction);
  const int section = SblkInfoIni.SectionIndex("FW_SECTION");
  if (section < 0) {
    DebugPrint(L"%s -> sblk info file item invalid\n", kFunction);
    return FALSE;
  }
  return detail::BuildItemList(SblkInfoIni, section, SblkItemList);
}

BOOL SblkInfoToBin(BYTE* image, int size) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::SblkInfoToBin";
  (void)image;  // the records always go to SblkImage
  (void)size;
  DebugPrint(L"%s -> \n", kFunction);
  for (INT_PTR i = 0; i < SblkItemList.GetSize(); ++i) {
    if (i >= kMaxRecords) {
      DebugPrint(L"%s -> More than %d items for the %d-byte image\n", kFunction, kMaxRecords,
                 kSblkImageBytes);
      return FALSE;
    }
    BYTE record[kRecordBytes];
    if (!BuildRecord(SblkItemList[i], record)) return FALSE;
    std::memcpy(SblkImage + i * kRecordBytes, record, sizeof(record));
  }
  return TRUE;
}

BOOL UpdateSettingFromSlbk(const BYTE* sblk, CString path) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::UpdateSettingFromSlbk";
  for (INT_PTR i = 0; i < ConfigItemList.GetSize(); ++i) {
    const ConfigItem& item = ConfigItemList[i];
    DWORD source = 0;
    if (!SblkOffsetOf(item.offset, &source)) {
      DebugPrint(L"%s -> Skip 0x%x %s\n", kFunction, item.offset, item.name);
      continue;
    }
    if (!detail::ItemFitsImage(kFunction, item, kConfigImageBytes)) return FALSE;
    std::memcpy(ConfigImage + item.offset, sblk + source, static_cast<std::size_t>(item.byteCount));
    DebugPrint(L"%s -> SBLK 0x%x %s\n", kFunction, item.offset, item.name);
  }
  return detail::WriteImageFile(kFunction, path, ConfigImage, sizeof(ConfigImage));
}

BOOL UpdateSettingIniFile(CString section, CString item, CString value) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::UpdateSettingIniFile";
  const int sectionIndex = detail::ConfigSectionForItem(kFunction, section, item, value);
  if (sectionIndex < 0) return FALSE;
  const std::string sectionName = detail::Narrow(section);
  const std::string itemName = detail::Narrow(item);
  const std::string text = detail::Narrow(value);
  const int entry = ConfigIni.EntryIndex(static_cast<unsigned>(sectionIndex), itemName);
  if (entry >= 0) {
    (void)ConfigIni.SetEntryValue(static_cast<unsigned>(sectionIndex), static_cast<unsigned>(entry),
                                  text);
  } else {
    (void)ConfigIni.SetValue(sectionName, itemName, text, true);
  }
  DebugPrint(L"%s -> Set item(%S - %S) : %S\n", kFunction, sectionName.c_str(), itemName.c_str(),
             text.c_str());
  return entry >= 0 ? TRUE : FALSE;  // whether the entry was there before
}

BOOL UpdateSettingIniFileNumber(CString section, CString item, DWORD value, BOOL hex) {
  CString text;
  text.Format(hex ? L"0x%X" : L"%u", value);
  return UpdateSettingIniFile(section, item, text);
}

BOOL UpdateSettingIniFileDecimal(CString section, CString item, DWORD value) {
  return UpdateSettingIniFileNumber(section, item, value, FALSE);
}

}  // namespace NandFlashConfig
