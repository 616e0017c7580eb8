// The two file conversions of the device library, which touch no device:
// a configuration INI's "FW_SECTION" to the 4096-byte configuration image,
// and a disassembly listing of the firmware's parameter section with its
// binary image to a text listing of every parameter (which also yields the
// three erase parameters). Results are 1 for success and 0 for failure;
// a failure's text goes to `failure` (empty when the failure has none).
#pragma once

#include <afxstr.h>
#include <afxtempl.h>
#include <windows.h>

#include <string>
#include <vector>

inline constexpr DWORD kConfigImageBytes = 4096;
inline constexpr DWORD kParameterImageBytes = 65536;
inline constexpr DWORD kParameterBase = 0x80200000;

// One entry of "FW_SECTION": key "<0x offset>_<byte count>_<name>".
struct ConfigItem {
  int type;  // 0 number of up to 4 bytes, 1 number of 5..8 bytes, 2 string
  DWORD offset;
  int byteCount;
  char name[64];   // lower-case, terminated
  char value[64];  // as written, without a string's quotes
};
static_assert(sizeof(ConfigItem) == 140);

// One symbol of the parameter section.
struct ParameterItem {
  DWORD address;
  DWORD offset;  // address - kParameterBase
  DWORD size;    // bytes up to the next symbol; 0 for the last
  std::string name;
  std::vector<BYTE> data;  // its bytes of the parameter image, once loaded
};

struct EraseParameters {
  DWORD first = 0;
  DWORD second = 0;
  WORD third = 0;
};

// The library-wide results of the last runs.
[[nodiscard]] CArray<ConfigItem, const ConfigItem&>& ConfigItems();
[[nodiscard]] std::vector<ParameterItem>& ParameterItems();
[[nodiscard]] EraseParameters& EraseParameterValues();

// Loads the configuration items of `iniPath` into ConfigItems().
int LoadConfigItems(const char* iniPath, CString& failure);
// Builds the image from `iniPath` and writes it to `binPath`; a failed
// conversion leaves no file behind.
int ConvertConfigToBin(const char* iniPath, const char* binPath, CString& failure);
// Writes the parameter listing; `zeroEraseFirst` clears the erase
// parameters before anything else (otherwise they are cleared only when
// the run reaches them).
int ConvertParameterListing(const char* listingPath, const char* parameterPath,
                            const char* outputPath, bool zeroEraseFirst, CString& failure);
