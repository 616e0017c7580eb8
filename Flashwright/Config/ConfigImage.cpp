// The drive's 4096-byte configuration image, built from the item list, and
// the image file writer that the system-block overlay shares.

#include <cstdio>
#include <cstring>

#include "ConfigDetail.h"
#include "DebugPrint.h"
#include "General.h"
#include "NandFlashConfig.h"

namespace NandFlashConfig {
namespace {

// Bytes 16 to 95 (model name and serial number) are blanks where no item
// covers them.
constexpr int kBlankFirst = 16;
constexpr int kBlankBytes = 80;

}  // namespace

namespace detail {

// Example: 0x12345678 with count 4 gives 78 56 34 12, with count 2 only 78 56 (the high bytes are
// dropped), and with count 10 the eight value bytes and then two zeros.
void StoreLittleEndian(BYTE* out, UINT64 value, int count) {
  constexpr int kValueBytes = sizeof(value);
  for (int i = 0; i < count; ++i) {
    // The i < kValueBytes test keeps the shift below 64 bits; shifting a UINT64 by 64 or more
    // would be undefined.
    out[i] = i < kValueBytes ? static_cast<BYTE>(value >> (8 * i)) : BYTE{0};
  }
}

bool ItemFitsImage(const wchar_t* function, const ConfigItem& item, int imageBytes) {
  // The end is summed in LONGLONG so that a large DWORD offset plus the count cannot wrap round
  // and pass the bound; e.g. offset 0xFF0 with 32 bytes ends at 4112 and is refused for a
  // 4096-byte image, and a negative count is refused too.
  const LONGLONG end = static_cast<LONGLONG>(item.offset) + item.byteCount;
  if (item.byteCount >= 0 && end <= imageBytes) return true;
  DebugPrint(L"%s -> Item %s (0x%x_%d) lies outside the %d-byte image\n", function, item.name,
             item.offset, item.byteCount, imageBytes);
  return false;
}

BOOL WriteImageFile(const wchar_t* function, const CString& path, const BYTE* image,
                    std::size_t size) {
  FILE* file = _wfopen(path.GetString(), L"wb");
  if (file == nullptr) return FALSE;
  const std::size_t written = std::fwrite(image, 1, size, file);
  const bool closed = std::fclose(file) == 0;
  if (written == size && closed) return TRUE;
  // A partial image must not pass for a whole one.
  DebugPrint(L"%s -> Wrote %u of %u bytes to %s, file removed\n", function,
             static_cast<UINT>(written), static_cast<UINT>(size), path.GetString());
  (void)_wremove(path.GetString());
  return FALSE;
}

}  // namespace detail

BOOL ConfigInfoToBin(CString path) {
  constexpr wchar_t kFunction[] = L"NandFlashConfig::ConfigInfoToBin";
  // The image starts all zero with the blank range, and each item then overwrites its own bytes in
  // list order, so a later item covering the same bytes wins.
  std::memset(ConfigImage, 0, sizeof(ConfigImage));
  std::memset(ConfigImage + kBlankFirst, ' ', kBlankBytes);
  // The first item that lies outside the image, is too long or does not parse stops the build with
  // FALSE; no file is written, and ConfigImage keeps the bytes filled so far.
  for (INT_PTR i = 0; i < ConfigItemList.GetSize(); ++i) {
    const ConfigItem& item = ConfigItemList[i];
    if (!detail::ItemFitsImage(kFunction, item, kConfigImageBytes)) return FALSE;
    // A text item copies byteCount raw bytes out of its 64-byte value field, so a larger count
    // would read past the field.
    if (item.type == CONFIG_ITEM_STRING && item.byteCount > kItemValueBytes) {
      DebugPrint(L"%s -> Text item %s (0x%x_%d) is longer than its %d-byte value\n", kFunction,
                 item.name, item.offset, item.byteCount, kItemValueBytes);
      return FALSE;
    }
    BYTE* target = ConfigImage + item.offset;
    // Number items are parsed from their value text on every build and stored least significant
    // byte first, cut to byteCount bytes.
    if (item.type == CONFIG_ITEM_NUMBER) {
      DWORD number = 0;
      if (!ParseNumber(detail::ItemValueText(item), &number)) return FALSE;
      detail::StoreLittleEndian(target, number, item.byteCount);
    } else if (item.type == CONFIG_ITEM_NUMBER64) {
      UINT64 number = 0;
      if (!ParseNumber64(detail::ItemValueText(item), &number)) return FALSE;
      detail::StoreLittleEndian(target, number, item.byteCount);
    } else {
      std::memcpy(target, item.value, static_cast<std::size_t>(item.byteCount));
    }
  }
  return detail::WriteImageFile(kFunction, path, ConfigImage, sizeof(ConfigImage));
}

CString ConfigImagePath() {
  CString folder;
  CGeneral::GetExeDir(folder);
  CString path;
  // The folder text is joined without adding a separator.
  path.Format(L"%sconfig.bin", folder.GetString());
  return path;
}

}  // namespace NandFlashConfig
