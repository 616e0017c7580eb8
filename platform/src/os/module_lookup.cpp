// GetModuleHandleW / GetProcAddress for the kernel32 functions the program
// looks up at run time.
#include <array>
#include <cstring>
#include <string_view>

#include "platform/text.h"
#include "win/base.h"
#include "win/osinfo.h"

namespace {

// Module handles are addresses of these markers, as a module's base would be.
constexpr char kKernel32Marker = 'k';
constexpr char kProgramMarker = 'p';

HMODULE Kernel32() { return const_cast<char*>(&kKernel32Marker); }
HMODULE Program() { return const_cast<char*>(&kProgramMarker); }

struct Export {
  std::string_view name;
  FARPROC proc;
};

template <class F>
FARPROC AsProc(F* function) {
  // Through void(*)(), the generic function pointer type, as GetProcAddress's
  // callers cast back to the real signature.
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

const std::array<Export, 3>& Kernel32Exports() {
  static const std::array<Export, 3> exports = {{
      {"EnumSystemFirmwareTables", AsProc(&EnumSystemFirmwareTables)},
      {"GetSystemFirmwareTable", AsProc(&GetSystemFirmwareTable)},
      {"IsWow64Process", AsProc(&IsWow64Process)},
  }};
  return exports;
}

}  // namespace

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName == nullptr) return Program();
  std::wstring name(moduleName);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) {
    name = name.substr(slash + 1);
  }
  if (platform::NamesEqualNoCase(name, L"kernel32") ||
      platform::NamesEqualNoCase(name, L"kernel32.dll")) {
    return Kernel32();
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (module != Kernel32() && module != Program()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // An ordinal (a value below 64K) names no function here.
  if (procName != nullptr && reinterpret_cast<ULONG_PTR>(procName) > 0xFFFF &&
      module == Kernel32()) {
    for (const auto& entry : Kernel32Exports()) {
      if (entry.name == procName) return entry.proc;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}
