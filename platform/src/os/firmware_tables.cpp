// EnumSystemFirmwareTables / GetSystemFirmwareTable over the machine's ACPI tables.
#include <cstring>

#include "platform/machine/services.h"
#include "win/base.h"
#include "win/osinfo.h"

UINT EnumSystemFirmwareTables(DWORD provider, PVOID buffer, DWORD bufferSize) {
  if (provider != FIRMWARE_PROVIDER_ACPI) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto& tables = platform::machine::Current().Os().acpiTables;
  // Four bytes per table signature, so three tables need 12 bytes.
  const DWORD needed = static_cast<DWORD>(tables.size() * sizeof(DWORD));
  // Too small (or no buffer): the size needed, nothing written.
  if (buffer == nullptr || bufferSize < needed) return needed;
  auto* out = static_cast<BYTE*>(buffer);
  // Signatures are written in the order the machine lists its tables.
  for (const auto& table : tables) {
    std::memcpy(out, &table.signature, sizeof(DWORD));
    out += sizeof(DWORD);
  }
  return needed;
}

UINT GetSystemFirmwareTable(DWORD provider, DWORD tableId, PVOID buffer, DWORD bufferSize) {
  if (provider != FIRMWARE_PROVIDER_ACPI) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  for (const auto& table : platform::machine::Current().Os().acpiTables) {
    // Only the first table with a matching signature can be returned.
    if (table.signature != tableId) continue;
    const DWORD needed = static_cast<DWORD>(table.bytes.size());
    // A buffer that is too small gets the needed size back, with nothing written and no error set.
    if (buffer == nullptr || bufferSize < needed) return needed;
    std::memcpy(buffer, table.bytes.data(), needed);
    return needed;
  }
  // An unknown table ID fails as an invalid parameter.
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}
