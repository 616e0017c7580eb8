/*
 * Builds the pieces of a firmware package path for a drive. These are a capacity class text worked
 * out from the size in GiB and the NAND type, a folder name for the NAND code, and the NVMe or
 * SATA sub-folder that joins them. It also finds and reads the 8-byte version text inside the
 * package's RAM image, and holds small conversions of drive data. No function keeps state. Both
 * sub-folder builders first reject, through IsNandCode, any type that is not four ASCII letters or
 * digits, and then call NandFolderName; the NVMe builder also calls GetFwCapacityText.
 */
#include "PackageFolders.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "General.h"

#include "DebugPrint.h"

namespace {

// The log tag that NvmeFwSubFolder writes under.
constexpr const wchar_t* kWhere = L"CTestThread::UpdateFWUpdatePath";

// The capacity class chosen for a NAND type, as `where` logs it.
void LogCapacityClass(const wchar_t* where, const CString& nandType, const CString& capacityText,
                      unsigned capacityGiB) {
  DebugPrint(L"%s -> nandType: %s fwCapacityStr：%s capcity:%d\n", where, nandType.GetString(),
             capacityText.GetString(), capacityGiB);
}

bool IsAlphanumeric(wchar_t ch) {
  return (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z');
}

}  // namespace

bool IsPlainName(const CString& name) {
  if (name.IsEmpty() || name == L"." || name == L"..") return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const wchar_t ch = name[i];
    if (ch < 0x20 || ch == 0x7F) return false;
    if (CString(L"\\/:*?\"<>|").Find(ch) >= 0) return false;
  }
  return true;
}

bool IsNandCode(const CString& code) {
  // The length must be exactly 4 and only ASCII letters and digits count: "N28A" passes, while
  // "N28" and "N2-A" fail.
  if (code.GetLength() != 4) return false;
  for (int i = 0; i < 4; ++i) {
    if (!IsAlphanumeric(code[i])) return false;
  }
  return true;
}

CString GetFwCapacityText(unsigned capacityGiB, const CString& nandType) {
  const double gib = capacityGiB;
  CString text;
  // A YG2T drive is checked only against the 1T band, so a 1900 GiB YG2T gets empty text. Any
  // other type at 1900 GiB gets "2T". All bounds are exclusive, so 2048 GiB gets empty text.
  if (nandType.CompareNoCase(L"YG2T") == 0) {
    if (gib > 819.2 && gib < 1024) text = L"1T";
  } else if (gib > 1638.4 && gib < 2048) {
    text = L"2T";
  } else if (gib > 3276.8 && gib < 4096) {
    text = L"4T";
  }
  LogCapacityClass(L"CTestThread::GetFwCapacity", nandType, text, capacityGiB);
  return text;
}

CString NandFolderName(const CString& nandType) {
  static const struct {
    const wchar_t* code;
    const wchar_t* folder;
  } kRenames[] = {{L"H3V5", L"H3DTV5"},        {L"H3V6", L"H3DTV6"},
                  {L"HQV5", L"H3DQV5"},        {L"SBI4", L"BICS4_SANDISK"},
                  {L"SBIC", L"BICS3_SANDISK"}, {L"BICS", L"BICS3_TOSHIBA"}};
  for (const auto& rename : kRenames) {
    // The match ignores case, so "h3v5" becomes "H3DTV5"; a code not in the table is returned
    // unchanged.
    if (nandType.CompareNoCase(rename.code) == 0) return rename.folder;
  }
  return nandType;
}

BOOL NvmeFwSubFolder(unsigned capacityGiB, const CString& nandType, int addressMode,
                     CString* subFolder) {
  CString cap = GetFwCapacityText(capacityGiB, nandType);
  // The folder's own choice is logged as well, before the NAND code is checked.
  LogCapacityClass(kWhere, nandType, cap, capacityGiB);
  if (!IsNandCode(nandType)) return FALSE;
  const double gib = capacityGiB;
  const CString nand = NandFolderName(nandType);
  // For example, an N28A drive of 2000 GiB with addressMode 1 gets cap "2T_6Address" and so the
  // folder "N28A_2T_6Address\".
  if (nand.CompareNoCase(L"N28A") == 0 && gib > 1638.4 && addressMode == 1) cap += L"_6Address";
  const bool yg2t = nand.CompareNoCase(L"YG2T") == 0;
  // The capacity text joins the folder only above 1638.4 GiB, or above 819.2 GiB for YG2T. So a
  // 900 GiB YG2T gets "YG2T_1T\", while a 900 GiB H3V5 gets "H3DTV5\".
  if (gib > 1638.4 || (gib > 819.2 && yg2t)) {
    *subFolder = nand + L"_" + cap + L"\\";
  } else {
    *subFolder = nand + L"\\";
  }
  DebugPrint(L"%s -> nandTypeDirStr: %s \n", kWhere, subFolder->GetString());
  return TRUE;
}

BOOL SataFwSubFolder(const CString& nandType, const CString& llfFwVersion, int icTypeCode,
                     BOOL dramLess, CString* subFolder) {
  if (!IsNandCode(nandType)) return FALSE;
  CString nand = NandFolderName(nandType);
  CString generation;
  // Only N28A has generation folders, and only for three LLF versions: XD0R01B2 and XD0R01B3 map
  // to "XD0R01B4\", XD0R0140 maps to "XD0R0142\", and any other version adds nothing.
  if (nand.CompareNoCase(L"N28A") == 0) {
    if (llfFwVersion.CompareNoCase(L"XD0R01B2") == 0 ||
        llfFwVersion.CompareNoCase(L"XD0R01B3") == 0) {
      generation = L"XD0R01B4\\";
    } else if (llfFwVersion.CompareNoCase(L"XD0R0140") == 0) {
      generation = L"XD0R0142\\";
    }
  }
  // This sets the case, so "yg2t" becomes "YG2T" in the path.
  if (nand.CompareNoCase(L"YG2T") == 0) nand = L"YG2T";
  CString kind;
  // Only code 3 gets a kind folder. A dram-less N28A on code 3 with LLF XD0R0140 gets
  // "N28A\DL\XD0R0142\"; the same drive on code 5 gets "N28A\XD0R0142\".
  if (icTypeCode == 3) kind = dramLess ? L"DL\\" : L"MCM\\";
  *subFolder = nand + L"\\" + kind + generation;
  DebugPrint(L"%s -> nandTypeDirStr: %s \n", L"CTestThread::UpdateFWUpdatePathSata",
             subFolder->GetString());
  return TRUE;
}

FwVersionLocation FwVersionLocationFor(int icTypeCode, BOOL dramLess) {
  // Codes 6 and 9 share one offset, code 4 depends on dramLess, and any other code, even one out
  // of range, takes the default 0x31FC0 in bank_imem.ram.
  switch (icTypeCode) {
    case 0: return {L"nvme_bank_dram_pm.ram", 0xFFFC0};
    case 1: return {L"sata_bank_dram_pm.ram", 0xFFFC0};
    case 4: return {L"bank_imem.ram", dramLess ? 0x33FC0 : 0xFFFC0};
    case 5: return {L"bank_imem.ram", 0x33FB0};
    case 6:
    case 9: return {L"bank_imem.ram", 0x37FC0};
    default: return {L"bank_imem.ram", 0x31FC0};
  }
}

CString ReadPackageFwVersion(const CString& folder, int icTypeCode, BOOL dramLess) {
  const FwVersionLocation location = FwVersionLocationFor(icTypeCode, dramLess);
  FILE* file = _wfopen((folder + location.file).GetString(), L"rb");
  if (file == nullptr) return CString();
  // Nine zeroed bytes mean the 8 bytes read always end with a terminator. A failed seek or a short
  // read leaves the rest zero, which gives a shorter or empty text.
  char version[9] = {};
  if (std::fseek(file, location.offset, SEEK_SET) == 0) {
    (void)std::fread(version, 1, 8, file);
  }
  std::fclose(file);
  CString text(version);
  DebugPrint(L"%s -> FW version: %s\n", L"CTestThread::GetFwVersionFromFile", text.GetString());
  return text;
}

unsigned CapacityInGiB(UINT64 bytes) {
  // For example, 500107862016 bytes come to 465.76 GiB, which truncates to 465.
  return static_cast<unsigned>(static_cast<double>(bytes) / 1024.0 / 1024.0 / 1024.0);
}

CString ReversedText(const CString& text) {
  CString reversed = text;
  reversed.MakeReverse();
  return reversed;
}

void CopyToDriveField(char* field, int chars, const CString& text) {
  // chars + 1 bytes are cleared, so the field must hold that many. Left(chars) limits the
  // characters, and the min limits the bytes again, because the narrow text can be longer in bytes
  // than in characters.
  std::memset(field, 0, static_cast<size_t>(chars) + 1);
  const std::string narrow = CGeneral::CStringToString(text.Left(chars));
  // The terminator is the zeroed character past the field's `chars`.
  std::memcpy(field, narrow.data(),  // NOLINT(bugprone-not-null-terminated-result)
              std::min<size_t>(narrow.size(), static_cast<size_t>(chars)));
}

UINT64 ConfigMaxLba(int maxCapacity) {
  // 50 gives 97696367; 256 gives 206 × 1953504 + 97696368 − 1 = 500118191.
  return (static_cast<INT64>(maxCapacity) - 50) * 1953504LL + 97696368LL - 1;
}
