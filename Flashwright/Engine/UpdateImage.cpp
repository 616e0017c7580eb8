#include "UpdateImage.h"

#include <cstring>

#include "Crc32.h"
#include "DebugPrint.h"
#include "General.h"
#include "MPTestOperation.h"
#include "NandFlashConfig.h"

namespace {

constexpr int kTableCount = 4;

DWORD RoundUp(DWORD value, DWORD unit) { return (value + unit - 1) / unit * unit; }

void PutWord(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof(value)); }

// One file of the image: its path and length, in 64 bits until the layout
// has bounded it.
struct ImageFile {
  CString path;
  UINT64 length = 0;
};

BOOL Refuse(const wchar_t* where, const wchar_t* reason, const CString& path, UINT64 length) {
  DebugPrint(L"%s -> %s: %s (%I64u bytes)\n", where, reason, path.GetString(), length);
  return 0;
}

// What sets the forms apart: the loader that logs (the class whose update
// builds the form), the parts, the unit.
struct FormRule {
  const wchar_t* loader;
  bool withSpi;
  bool withSystemBlock;
  DWORD unit;  // the download unit: the image must be a whole number of them
  const wchar_t* unitRefusal;
  bool tablesBeforeSblk = false;  // the tables end where the system block begins
};

const FormRule& RuleOf(UpdateImageForm form) {
  static constexpr FormRule kRules[] = {
      {L"MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi", false, true, 4,
       L"Firmware not a whole number of dwords"},
      {L"MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithSpi", true, true, 4,
       L"Firmware not a whole number of dwords"},
      {L"MPTestOperationQC1200Sata::LoadFwBinaryForUpdate", false, false, 512,
       L"Firmware not a whole number of 512-byte units"},
      {L"MPTestOperationQC1300Sata::LoadFwBinaryForUpdate", false, true, 512,
       L"Firmware not a whole number of 512-byte units", true},
  };
  return kRules[static_cast<int>(form)];
}

}  // namespace

BOOL BuildUpdateImage(MPTestOperation& operation, const CString& folder, UpdateImageForm form,
                      const CString& imageCopyPath) {
  const FormRule& rule = RuleOf(form);
  const wchar_t* where = rule.loader;
  const bool withSpi = rule.withSpi;
  // The lengths first, in image order: SPI code, firmware, the tables.
  ImageFile spi;
  ImageFile firmware;
  ImageFile tables[kTableCount];
  ImageFile* files[2 + kTableCount] = {&spi, &firmware};
  for (int i = 0; i < kTableCount; ++i) files[2 + i] = &tables[i];
  spi.path = folder + operation.m_strFwFileName;
  firmware.path = folder + operation.m_strBankImageName;
  for (int i = 0; i < kTableCount; ++i) tables[i].path = folder + kUpdateTableFiles[i];
  for (ImageFile* file : files) {
    if (file == &spi && !withSpi) continue;
    if (!operation.GetFileLen(file->path, &file->length)) {
      DebugPrint(L"%s -> Get file len for %s fail\n", where, file->path.GetString());
      return 0;
    }
  }

  // Then the layout, checked whole before anything is read.
  const DWORD base = withSpi ? kSpiCodeBytes : 0;
  if (withSpi && spi.length > kSpiCodeBytes) {
    return Refuse(where, L"SPI code beyond 256 KiB", spi.path, spi.length);
  }
  // An empty SPI code would leave its part of the image erased.
  if (withSpi && spi.length == 0) return Refuse(where, L"SPI code empty", spi.path, spi.length);
  // The tail of 0x4000 bytes and the SPI code keep the image's length a
  // whole number of units when the firmware's is.
  if (firmware.length == 0 || firmware.length % rule.unit != 0) {
    return Refuse(where, rule.unitRefusal, firmware.path, firmware.length);
  }
  if (firmware.length > operation.m_nFwBufferSize - base - kImageTailBytes) {
    return Refuse(where, L"Image beyond the buffer", firmware.path, firmware.length);
  }
  const auto length = static_cast<DWORD>(firmware.length);
  const DWORD imageSize = base + length + kImageTailBytes;
  const DWORD trailer = imageSize - kTrailerBytes;
  // Where the tables must end: the trailer, or the system block's image
  // that would be copied over them.
  const DWORD tableEnd = rule.tablesBeforeSblk ? base + length + kSblkImageOffset : trailer;
  const wchar_t* tableRefusal =
      rule.tablesBeforeSblk ? L"Table runs into the system block" : L"Table runs into the trailer";
  DWORD tableOffsets[kTableCount];
  DWORD offset = base + RoundUp(length, 1024);
  for (int i = 0; i < kTableCount; ++i) {
    tableOffsets[i] = offset;
    // Once a table has reached the end no room is left: `tableEnd - offset`
    // would wrap and let every later table through.
    if (offset > tableEnd || tables[i].length > tableEnd - offset) {
      return Refuse(where, tableRefusal, tables[i].path, tables[i].length);
    }
    offset += RoundUp(static_cast<DWORD>(tables[i].length), 512);
  }

  BYTE* image = operation.m_fwBuffer;
  std::memset(image, 0, operation.m_nFwBufferSize);
  if (withSpi) {
    std::memset(image, 0xFF, kSpiCodeBytes);
    if (!operation.ReadFileToBuffer(spi.path, image, static_cast<DWORD>(spi.length))) {
      DebugPrint(L"%s -> Read fw binary from file %s fail\n", where, spi.path.GetString());
      return 0;
    }
  }
  if (!operation.ReadFileToBuffer(firmware.path, image + base, length)) {
    DebugPrint(L"%s -> Read fw binary from file %s fail\n", where, firmware.path.GetString());
    return 0;
  }
  for (int i = 0; i < kTableCount; ++i) {
    if (!operation.ReadFileToBuffer(tables[i].path, image + tableOffsets[i],
                                    static_cast<DWORD>(tables[i].length))) {
      DebugPrint(L"%s -> Read fw table from file %s fail\n", where, tables[i].path.GetString());
      return 0;
    }
  }
  if (rule.withSystemBlock) {
    std::memcpy(image + base + length + kSblkImageOffset, NandFlashConfig::SblkImage,
                sizeof(NandFlashConfig::SblkImage));
  }
  const DWORD crc = Crc32().Calculate(0xFFFFFFFF, image, static_cast<int>(imageSize));
  PutWord(image + trailer, kTrailerTag);
  PutWord(image + trailer + 4, crc);
  PutWord(image + trailer + 8, kTrailerTag);
  operation.m_nFwSize = imageSize;
  DebugPrint(L"%s -> [DUT %d] Get fw crc: 0x%08x\n", where, operation.m_nDut, crc);
  if (!imageCopyPath.IsEmpty()) (void)CGeneral::WriteBufferToFile(imageCopyPath, image, imageSize);
  return 1;
}
