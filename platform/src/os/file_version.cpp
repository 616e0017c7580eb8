// The program's version resource. The block the caller reads is this
// platform's own layout (callers only reach it through VerQueryValueW):
// a header, VS_FIXEDFILEINFO, the translation pair, then key/value strings.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/machine/services.h"
#include "platform/text.h"
#include "win/base.h"
#include "win/osinfo.h"

#ifndef FLASHWRIGHT_VERSION
#define FLASHWRIGHT_VERSION "0.0.0"
#endif
#ifndef FLASHWRIGHT_BUILD_DATE
#define FLASHWRIGHT_BUILD_DATE "1970-01-01"
#endif

namespace {

constexpr DWORD kBlockMagic = 0x56534946;  // "FISV"
// The only language segment VerQueryValueW accepts under StringFileInfo. Its digits match the
// translation word set in BuildBlock, 0x0409 then 0x04B0.
constexpr const wchar_t* kLanguageKey = L"040904b0";

// The block begins with this header. VerQueryValueW returns pointers into it at the offsetof
// positions of its fields.
struct BlockHeader {
  DWORD magic;
  DWORD size;
  DWORD stringCount;
  DWORD translation;  // language in the low word, code page in the high word
  VS_FIXEDFILEINFO fixed;
};

// "1.0.0" -> {1, 0, 0, 0}
std::array<WORD, 4> VersionParts() {
  std::array<WORD, 4> parts{};
  const std::string text = FLASHWRIGHT_VERSION;
  std::size_t start = 0;
  // For example, "2.10.3" gives {2,10,3,0}. Parts past the fourth are dropped. A part that is
  // empty or not a number gives 0 through atoi, as the third part of "1.2." does.
  for (std::size_t i = 0; i < 4 && start <= text.size(); ++i) {
    const std::size_t end = text.find('.', start);
    parts[i] = static_cast<WORD>(std::atoi(text.substr(start, end - start).c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::wstring VersionText() {
  const auto p = VersionParts();
  return std::to_wstring(p[0]) + L"." + std::to_wstring(p[1]) + L"." + std::to_wstring(p[2]) +
         L"." + std::to_wstring(p[3]);
}

std::vector<std::pair<std::wstring, std::wstring>> Strings() {
  const std::wstring version = VersionText();
  // The program's file name comes from the machine, so OriginalFilename follows it.
  const std::wstring file = platform::machine::Current().Os().programFile;
  return {
      {L"CompanyName", L"Quenrix"},
      {L"FileDescription", L"Flashwright SSD firmware updater"},
      {L"FileVersion", version},
      {L"InternalName", L"Flashwright"},
      {L"LegalCopyright", L"Copyright (C) Quenrix"},
      {L"OriginalFilename", file},
      {L"ProductName", L"Flashwright"},
      {L"ProductVersion", version},
      {L"BuildDate", platform::FromUtf8(FLASHWRIGHT_BUILD_DATE)},
  };
}

std::vector<BYTE> BuildBlock() {
  BlockHeader header{};
  header.magic = kBlockMagic;
  const auto strings = Strings();
  header.stringCount = static_cast<DWORD>(strings.size());
  // Language in the low word, code page in the high word, the same pair that kLanguageKey spells
  // out.
  header.translation = 0x0409 | (0x04B0u << 16);
  const auto p = VersionParts();
  VS_FIXEDFILEINFO& fixed = header.fixed;
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = (DWORD{p[0]} << 16) | p[1];
  fixed.dwFileVersionLS = (DWORD{p[2]} << 16) | p[3];
  fixed.dwProductVersionMS = fixed.dwFileVersionMS;
  fixed.dwProductVersionLS = fixed.dwFileVersionLS;
  fixed.dwFileFlagsMask = 0x3F;
  fixed.dwFileOS = VOS_NT_WINDOWS32;
  fixed.dwFileType = VFT_APP;
  std::vector<BYTE> block(sizeof header);
  for (const auto& [key, value] : strings) {
    for (const std::wstring* text : {&key, &value}) {
      const auto* bytes = reinterpret_cast<const BYTE*>(text->c_str());
      // Each key and each value is stored with its terminating NUL. VerQueryValueW walks the pairs
      // by wcslen, relying on this.
      block.insert(block.end(), bytes, bytes + (text->size() + 1) * sizeof(WCHAR));
    }
  }
  // The total size is known only after the strings are appended, so the header is copied in last.
  header.size = static_cast<DWORD>(block.size());
  std::memcpy(block.data(), &header, sizeof header);
  return block;
}

// Whether a path names the running program (its full Windows path, or its
// file name alone), compared without regard to case.
bool IsProgram(LPCWSTR fileName) {
  // Each call asks the machine for the program's folder and file name afresh.
  const platform::machine::OsFacts& os = platform::machine::Current().Os();
  const std::wstring name(fileName);
  return platform::NamesEqualNoCase(name, os.programFolder + os.programFile) ||
         platform::NamesEqualNoCase(name, os.programFile);
}

}  // namespace

// Builds the whole block just to measure it. The handle is always set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  if (handle != nullptr) *handle = 0;
  if (fileName == nullptr || fileName[0] == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!IsProgram(fileName)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  // Matches the size that GetFileVersionInfoW needs, because both build the same block.
  return static_cast<DWORD>(BuildBlock().size());
}

// The handle argument is ignored.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
  if (fileName == nullptr || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!IsProgram(fileName)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  const std::vector<BYTE> block = BuildBlock();
  if (size < block.size()) {
    // Windows copies what fits and fails; a truncated block has no strings.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, PUINT length) {
  if (block == nullptr || subBlock == nullptr || buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  BlockHeader header;
  // The header is copied out because the caller's buffer need not be aligned for the DWORD fields.
  std::memcpy(&header, block, sizeof header);
  if (header.magic != kBlockMagic) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  auto* base = static_cast<BYTE*>(const_cast<void*>(block));
  const std::wstring query(subBlock);
  auto answer = [&](void* at, UINT size) {
    *buffer = at;
    if (length != nullptr) *length = size;
    return TRUE;
  };
  // An empty query is treated as the root, which answers with VS_FIXEDFILEINFO.
  if (query == L"\\" || query.empty()) {
    return answer(base + offsetof(BlockHeader, fixed), sizeof(VS_FIXEDFILEINFO));
  }
  if (platform::NamesEqualNoCase(query, L"\\VarFileInfo\\Translation")) {
    return answer(base + offsetof(BlockHeader, translation), sizeof(DWORD));
  }
  const std::wstring prefix = std::wstring(L"\\StringFileInfo\\") + kLanguageKey + L"\\";
  if (query.size() > prefix.size() &&
      platform::NamesEqualNoCase(query.substr(0, prefix.size()), prefix)) {
    const std::wstring key = query.substr(prefix.size());
    std::size_t at = sizeof(BlockHeader);
    // Stops after stringCount pairs or at the block's recorded end, whichever comes first.
    for (DWORD i = 0; i < header.stringCount && at < header.size; ++i) {
      auto* name = reinterpret_cast<WCHAR*>(base + at);
      const std::size_t nameChars = std::wcslen(name);
      at += (nameChars + 1) * sizeof(WCHAR);
      auto* value = reinterpret_cast<WCHAR*>(base + at);
      const std::size_t valueChars = std::wcslen(value);
      at += (valueChars + 1) * sizeof(WCHAR);
      if (platform::NamesEqualNoCase(std::wstring_view(name, nameChars), key)) {
        // The length is counted in characters, not bytes.
        return answer(value, static_cast<UINT>(valueChars + 1));  // characters, with terminator
      }
    }
  }
  // Reached both for an unknown path and for a key that is not among the strings.
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}
