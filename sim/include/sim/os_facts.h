// The operating system as the machine describes it: Windows version, language,
// code page, bitness, names, network adapters, ACPI tables, drive letters and
// the clock. Read from machine.json's "os", "network_adapters", "acpi_tables",
// "drives", "volumes" (their letters) and "clock" sections.
#pragma once

#include "sim/api.h"

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/machine/os_facts.h"
#include "win/types.h"

namespace sim {

using platform::machine::AcpiTable;
using platform::machine::NetworkAdapter;
using platform::machine::OsFacts;

// Reads the sections from machine.json; relative drive folders resolve
// against the machine folder, and every volume's letter that "drives" leaves
// out gets <machine>/volumes/<letter>. Missing keys keep the defaults; a
// value of the wrong type or range puts the field and the fault in *error
// (empty when every value holds).
[[nodiscard]] SIM_API OsFacts ReadOsFacts(const nlohmann::json& machine,
                                          const std::filesystem::path& machineFolder,
                                          std::string* error = nullptr);

// The machine whose OS facts the Win32 functions report (the current machine,
// or a test's override).
[[nodiscard]] SIM_API const OsFacts& CurrentOsFacts();
// Tests: answer from these facts instead of the current machine (nullptr restores).
SIM_API void OverrideOsFacts(const OsFacts* facts);

// Builds an MCFG table with one allocation at `base` for buses start..end.
[[nodiscard]] SIM_API std::vector<BYTE> BuildMcfgTable(ULONGLONG base, BYTE startBus, BYTE endBus);

}  // namespace sim
