#include "sim/os_facts.h"

#include <atomic>
#include <cstring>

#include "common/json_util.h"
#include "sim/machine.h"

namespace sim {
namespace {

using json_util::Number;
using json_util::WideText;
using nlohmann::json;

std::vector<BYTE> ParseMac(const std::string& text) {
  std::vector<BYTE> mac;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits.push_back(c);
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    mac.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return mac;
}

DWORD SignatureValue(const std::string& text) {
  // EnumSystemFirmwareTables lists signatures as their four bytes in order.
  DWORD value = 0;
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
    value |= static_cast<DWORD>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return value;
}

std::atomic<const OsFacts*> g_override{nullptr};

}  // namespace

OsFacts ReadOsFacts(const json& machine, const std::filesystem::path& machineFolder) {
  OsFacts facts;
  const json os = machine.value("os", json::object());
  const json version = os.value("version", json::object());
  facts.major = static_cast<DWORD>(Number(version, "major", facts.major));
  facts.minor = static_cast<DWORD>(Number(version, "minor", facts.minor));
  facts.build = static_cast<DWORD>(Number(version, "build", facts.build));
  facts.platformId = static_cast<DWORD>(Number(version, "platform_id", facts.platformId));
  facts.csdVersion = WideText(version, "csd");
  facts.servicePackMajor = static_cast<WORD>(Number(version, "service_pack_major"));
  facts.servicePackMinor = static_cast<WORD>(Number(version, "service_pack_minor"));
  facts.suiteMask = static_cast<WORD>(Number(version, "suite_mask", facts.suiteMask));
  facts.productType = static_cast<BYTE>(Number(version, "product_type", facts.productType));
  facts.uiLanguage = static_cast<LANGID>(Number(os, "ui_language", facts.uiLanguage));
  facts.ansiCodePage = static_cast<UINT>(Number(os, "ansi_code_page", facts.ansiCodePage));
  facts.os64Bit = json_util::Flag(os, "os_64bit", facts.os64Bit);
  facts.wow64Process = facts.os64Bit && json_util::Flag(os, "wow64_process", facts.wow64Process);
  facts.computerName = WideText(os, "computer_name", facts.computerName);
  facts.windowsDirectory = WideText(os, "windows_directory", facts.windowsDirectory);
  facts.systemDirectory = WideText(os, "system_directory", facts.systemDirectory);

  const json program = machine.value("program", json::object());
  facts.programFolder = WideText(program, "folder", facts.programFolder);
  if (!facts.programFolder.empty() && facts.programFolder.back() != L'\\') {
    facts.programFolder.push_back(L'\\');
  }
  facts.programFile = WideText(program, "file", facts.programFile);

  const json drives = machine.value("drives", json::object());
  for (const auto& [letter, folder] : drives.items()) {
    if (letter.size() != 1 || !folder.is_string()) continue;
    std::filesystem::path host(folder.get<std::string>());
    if (host.is_relative()) host = machineFolder / host;
    facts.drives[static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(letter[0])))] = host;
  }
  // Every volume's letter is a drive, as Windows reports it; one that
  // "drives" does not map gets a folder of its own, volumes/<letter>.
  for (const json& volume : machine.value("volumes", json::array())) {
    const std::string letter = json_util::Text(volume, "letter");
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) continue;
    const auto drive = static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(letter[0])));
    if (!facts.drives.contains(drive)) {
      facts.drives[drive] = machineFolder / "volumes" / std::string(1, static_cast<char>(drive));
    }
  }

  const json clock = machine.value("clock", json::object());
  if (clock.contains("scale") && clock["scale"].is_number() && clock["scale"].get<double>() > 0) {
    facts.clockScale = clock["scale"].get<double>();
  }
  facts.timeZoneBias = static_cast<LONG>(clock.contains("time_zone_bias") &&
                                                 clock["time_zone_bias"].is_number_integer()
                                             ? clock["time_zone_bias"].get<int>()
                                             : 0);
  facts.captureDebug = json_util::Flag(machine, "capture_debug", false);

  DWORD index = 1;
  for (const json& a : machine.value("network_adapters", json::array())) {
    NetworkAdapter adapter;
    adapter.name = json_util::Text(a, "name");
    adapter.description = WideText(a, "description");
    adapter.friendlyName = WideText(a, "friendly_name");
    adapter.mac = ParseMac(json_util::Text(a, "mac"));
    if (adapter.mac.size() > 8) adapter.mac.resize(8);  // MAX_ADAPTER_ADDRESS_LENGTH
    adapter.ifType = static_cast<DWORD>(Number(a, "if_type", 6));
    adapter.ifIndex = static_cast<DWORD>(Number(a, "if_index", index));
    adapter.up = json_util::Flag(a, "up", true);
    facts.adapters.push_back(std::move(adapter));
    ++index;
  }

  for (const json& t : machine.value("acpi_tables", json::array())) {
    AcpiTable table;
    table.signature = SignatureValue(json_util::Text(t, "signature"));
    auto bytes = json_util::HexToBytes(json_util::Text(t, "hex"));
    if (!bytes) continue;
    table.bytes.assign(bytes->begin(), bytes->end());
    facts.acpiTables.push_back(std::move(table));
  }
  return facts;
}

const OsFacts& CurrentOsFacts() {
  if (const OsFacts* facts = g_override.load()) return *facts;
  return Machine::Current().Os();
}

void OverrideOsFacts(const OsFacts* facts) { g_override.store(facts); }

std::vector<BYTE> BuildMcfgTable(ULONGLONG base, BYTE startBus, BYTE endBus) {
  // ACPI header (36 bytes), 8 reserved bytes, then one 16-byte allocation.
  std::vector<BYTE> table(60, 0);
  auto put32 = [&](std::size_t at, DWORD v) { std::memcpy(table.data() + at, &v, sizeof v); };
  std::memcpy(table.data(), "MCFG", 4);
  put32(4, static_cast<DWORD>(table.size()));
  table[8] = 1;  // revision
  std::memcpy(table.data() + 10, "FWRIGHT", 6);
  std::memcpy(table.data() + 16, "SIMPCMCF", 8);
  put32(24, 1);
  std::memcpy(table.data() + 28, "FWSM", 4);
  put32(32, 1);
  std::memcpy(table.data() + 44, &base, sizeof base);  // base address (little endian)
  // Bytes 52..53: PCI segment group 0.
  table[54] = startBus;
  table[55] = endBus;
  BYTE sum = 0;
  for (BYTE b : table) sum = static_cast<BYTE>(sum + b);
  table[9] = static_cast<BYTE>(0x100 - sum);  // checksum: all bytes add to 0
  return table;
}

}  // namespace sim
