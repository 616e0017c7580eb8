// How a package's firmware folders are named for a drive: the capacity
// class, the NAND type's folder name, the firmware generation and the kind
// of controller, and where the package's RAM image keeps its version. The
// names that come from a drive or the registry join a path only when they
// are plain names; a NAND type code is four letters or digits.
#pragma once

#include <afxstr.h>

#include <windef.h>

// A name that may stand as one path component: not empty, no separators,
// no drive colon, no wildcards, quotes or control characters, not "." or "..".
[[nodiscard]] bool IsPlainName(const CString& name);
// A NAND type code as drives report it: four letters or digits.
[[nodiscard]] bool IsNandCode(const CString& code);

// "1T" (YG2T above 819.2 and below 1024 GiB), "2T" (above 1638.4, below
// 2048), "4T" (above 3276.8, below 4096) or empty.
[[nodiscard]] CString GetFwCapacityText(unsigned capacityGiB, const CString& nandType);
// The folder name of a NAND type code ("H3V5" is "H3DTV5", ...).
[[nodiscard]] CString NandFolderName(const CString& nandType);

// The firmware sub-folder of an NVMe-kind drive, ending with a backslash;
// FALSE for a NAND type that is no NAND code.
BOOL NvmeFwSubFolder(unsigned capacityGiB, const CString& nandType, int addressMode,
                     CString* subFolder);
// The firmware sub-folder of a SATA-kind drive, ending with a backslash;
// FALSE for a NAND type that is no NAND code.
BOOL SataFwSubFolder(const CString& nandType, const CString& llfFwVersion, int icTypeCode,
                     BOOL dramLess, CString* subFolder);

// Where the package's RAM image of a controller family keeps its 8-byte
// version text.
struct FwVersionLocation {
  const wchar_t* file;
  long offset;
};
[[nodiscard]] FwVersionLocation FwVersionLocationFor(int icTypeCode, BOOL dramLess);
// The version text of the image in `folder` (ending with a backslash);
// empty when the file cannot be opened.
[[nodiscard]] CString ReadPackageFwVersion(const CString& folder, int icTypeCode, BOOL dramLess);

// A drive's capacity in GiB: bytes divided three times by 1024, truncated.
[[nodiscard]] unsigned CapacityInGiB(UINT64 bytes);
// The NAND type a drive stores in reverse character order, turned round.
[[nodiscard]] CString ReversedText(const CString& text);

// Copies at most `chars` characters of `text` into a facade text field of
// `chars` + 1 bytes; the field is always terminated.
void CopyToDriveField(char* field, int chars, const CString& text);

// The IDEMA LBA count of `maxCapacity` decimal gigabytes, minus one.
[[nodiscard]] UINT64 ConfigMaxLba(int maxCapacity);
