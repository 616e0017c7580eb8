// DeviceOperation::GetPcieBar: the PCIe configuration (ECAM) base from the
// ACPI MCFG table.
#include <windows.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "common/DeviceLog.h"
#include "discovery/DeviceOperation.h"

namespace {

constexpr DWORD kAcpiProvider = 0x41435049;  // 'ACPI'
constexpr DWORD kMcfgTableId = 0x4746434D;   // "MCFG" in memory order
// The first allocation's base address follows the 36-byte ACPI header and
// 8 reserved bytes; its low half is what the caller uses.
constexpr size_t kFirstBaseOffset = 44;
constexpr DWORD kMcfgBufferSize = kProgramRevision ? 256 : 1024;

using EnumTablesFn = UINT (*)(DWORD, PVOID, DWORD);
using GetTableFn = UINT (*)(DWORD, DWORD, PVOID, DWORD);

struct FirmwareTableFunctions {
  EnumTablesFn enumTables = nullptr;
  GetTableFn getTable = nullptr;
};

// A looked-up function in its real type (through the generic function type).
template <typename Fn>
Fn FunctionAs(FARPROC proc) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

// The library looks the functions up at run time; the program calls them directly.
bool ResolveFirmwareTableFunctions(FirmwareTableFunctions& functions) {
  if constexpr (kProgramRevision) {
    functions = {EnumSystemFirmwareTables, GetSystemFirmwareTable};
    return true;
  }
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  functions.enumTables =
      FunctionAs<EnumTablesFn>(GetProcAddress(kernel, "EnumSystemFirmwareTables"));
  functions.getTable = FunctionAs<GetTableFn>(GetProcAddress(kernel, "GetSystemFirmwareTable"));
  return functions.enumTables != nullptr && functions.getTable != nullptr;
}

// An empty signature list counts as a list without MCFG.
bool SignatureListHasMcfg(const FirmwareTableFunctions& functions) {
  const UINT size = functions.enumTables(kAcpiProvider, nullptr, 0);
  if (size == 0) return false;
  std::vector<BYTE> list(size, 0);
  const UINT read = functions.enumTables(kAcpiProvider, list.data(), size);
  if (read == 0 || read > size) return false;
  const std::string_view signatures(reinterpret_cast<const char*>(list.data()), read);
  return signatures.find("MCFG") != std::string_view::npos;
}

}  // namespace

bool DeviceOperation::GetPcieBar(UINT64& base) {
  FirmwareTableFunctions functions;
  if (!ResolveFirmwareTableFunctions(functions)) return false;
  if (!SignatureListHasMcfg(functions)) return false;

  std::vector<BYTE> table(kMcfgBufferSize, 0);
  const UINT read = functions.getTable(kAcpiProvider, kMcfgTableId, table.data(), kMcfgBufferSize);
  // A read that failed, did not fit or ends before the base leaves the base alone.
  if (read < kFirstBaseOffset + sizeof(DWORD) || read > kMcfgBufferSize) return false;
  DWORD low = 0;
  std::memcpy(&low, table.data() + kFirstBaseOffset, sizeof(low));
  base = low;
  if constexpr (!kProgramRevision)
    QRX_LOG(L"%s -> pciebar: 0x%08x\n", L"DeviceOperation::GetPcieBar", low);
  return true;
}
