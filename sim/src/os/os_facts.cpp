/*
 * Builds an OsFacts record from a machine's JSON description and hands out the record in effect.
 * ReadOsFacts starts from the record's defaults and reads the os section, then the program
 * section, then the drives. The folder checks, which need the drive map, come next, followed by
 * the clock, flags, adapters and ACPI tables. Every reader reports into one reason string, which
 * is copied to *error. CurrentOsFacts returns the record installed through OverrideOsFacts when
 * there is one, otherwise the current machine's. BuildMcfgTable assembles a checksummed ACPI MCFG
 * table with one allocation entry.
 */
#include "sim/os_facts.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <optional>

#include "common/field_reader.h"
#include "common/json_util.h"
#include "platform/clock.h"
#include "platform/path_map.h"
#include "sim/machine.h"

namespace sim {
namespace {

using json_util::Hex;
using json_util::Narrow;
using json_util::Widen;
using nlohmann::json;

// "00-1B-21-3A-4F-5C" (or with colons): up to 8 bytes; nullopt for other text.
std::optional<std::vector<BYTE>> ParseMac(const std::string& text) {
  // Separators are dropped wherever they fall and only the hex digits are paired, so "00-1B-21"
  // gives {0x00, 0x1B, 0x21} and "0-01B" gives {0x00, 0x1B}; text made only of separators yields
  // an empty address, not nullopt.
  std::vector<BYTE> mac;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits.push_back(c);
    } else if (c != '-' && c != ':') {
      return std::nullopt;
    }
  }
  // An odd count would leave half a byte, and more than 16 digits is more than 8 bytes.
  if (digits.size() % 2 != 0 || digits.size() > 16) return std::nullopt;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    mac.push_back(static_cast<BYTE>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return mac;
}

// The first character goes in the lowest byte, so "ABCD" becomes 0x44434241; shorter text leaves
// the high bytes zero, and characters past the fourth are ignored.
DWORD SignatureValue(const std::string& text) {
  // EnumSystemFirmwareTables lists signatures as their four bytes in order.
  DWORD value = 0;
  for (std::size_t i = 0; i < 4 && i < text.size(); ++i) {
    value |= static_cast<DWORD>(static_cast<unsigned char>(text[i])) << (8 * i);
  }
  return value;
}

// Facts installed by OverrideOsFacts; null means the current machine's facts apply. The pointer is
// not owned, so the record must outlive its installation.
std::atomic<const OsFacts*> g_override{nullptr};

// True when any element is exactly "..", at any depth.
bool HasParentPart(const std::filesystem::path& path) {
  return std::any_of(path.begin(), path.end(),
                     [](const std::filesystem::path& part) { return part == ".."; });
}

// A character in a message: '<', or its code when it cannot be shown.
std::string CharacterText(wchar_t c) {
  // Printable ASCII is shown quoted; anything else, including every non-ASCII character, goes
  // through Hex.
  if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  return Hex(static_cast<ULONGLONG>(c), 2);
}

// A folder of the machine's Windows ("C:\\Windows"): a whole path on one of
// the machine's drives, without a ".." part, which would lead out of the
// drive's folder on the host.
void CheckWindowsFolder(FieldReader& owner, std::string_view key, const std::wstring& folder,
                        const OsFacts& facts) {
  // Once the reader holds a failure, later checks are skipped, so the first problem is the one
  // reported.
  if (!owner.Ok()) return;
  const std::string shown = json(Narrow(folder)).dump();
  // The letter must be ASCII before isalpha sees it; a forward slash counts as a separator like a
  // backslash.
  const bool whole = folder.size() >= 3 && folder[0] < 0x80 && std::isalpha(folder[0]) &&
                     folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/');
  if (!whole) {
    owner.Fail(key, shown + " is not a whole path X:\\...");
    return;
  }
  // This needs the drive map, so ReadDrives must already have run; "c:\x" finds drive C because
  // the letter is upper-cased.
  if (!facts.drives.contains(static_cast<WCHAR>(std::toupper(folder[0])))) {
    owner.Fail(key, shown + " is on a drive the machine does not have");
    return;
  }
  // Visits each element between separators; the <= bound also visits the element after a trailing
  // separator, which is empty. For "C:\Windows\..\x" the elements are "Windows", ".." and "x", and
  // the second fails.
  for (std::size_t start = 3; start <= folder.size();) {
    std::size_t end = folder.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = folder.size();
    if (folder.compare(start, end - start, L"..") == 0) {
      owner.Fail(key, shown + " has a .. part");
      return;
    }
    if (const auto refused = platform::ForbiddenNameCharacter(
            std::wstring_view(folder).substr(start, end - start))) {
      owner.Fail(key, shown + " holds " + CharacterText(*refused) + ", which no Windows name can");
      return;
    }
    start = end + 1;
  }
}

// The program's file: a name in its folder, no path.
void CheckFileName(FieldReader& owner, std::string_view key, const std::wstring& name) {
  if (!owner.Ok()) return;
  if (name.empty() || name == L"." || name == L".." ||
      name.find_first_of(L"\\/") != std::wstring::npos || platform::ForbiddenNameCharacter(name)) {
    owner.Fail(key, json(Narrow(name)).dump() + " is not a file name");
  }
}

// Each field defaults to what facts already holds, except the service-pack numbers, which default
// to 0; each limit matches the width of the field the value is cast to.
void ReadVersion(FieldReader version, OsFacts& facts) {
  facts.major = static_cast<DWORD>(version.Number("major", facts.major, 0xFFFFFFFF));
  facts.minor = static_cast<DWORD>(version.Number("minor", facts.minor, 0xFFFFFFFF));
  facts.build = static_cast<DWORD>(version.Number("build", facts.build, 0xFFFFFFFF));
  facts.platformId =
      static_cast<DWORD>(version.Number("platform_id", facts.platformId, 0xFFFFFFFF));
  facts.csdVersion = Widen(version.Text("csd"));
  facts.servicePackMajor = static_cast<WORD>(version.Number("service_pack_major", 0, 0xFFFF));
  facts.servicePackMinor = static_cast<WORD>(version.Number("service_pack_minor", 0, 0xFFFF));
  facts.suiteMask = static_cast<WORD>(version.Number("suite_mask", facts.suiteMask, 0xFFFF));
  facts.productType = static_cast<BYTE>(version.Number("product_type", facts.productType, 0xFF));
}

void ReadOs(FieldReader& os, OsFacts& facts) {
  ReadVersion(os.Child("version"), facts);
  facts.uiLanguage = static_cast<LANGID>(os.Number("ui_language", facts.uiLanguage, 0xFFFF));
  facts.ansiCodePage = static_cast<UINT>(os.Number("ansi_code_page", facts.ansiCodePage, 0xFFFF));
  facts.os64Bit = os.Flag("os_64bit", facts.os64Bit);
  // A process can only be WOW64 on a 64-bit system, so the flag is cleared when os_64bit is false.
  facts.wow64Process = os.Flag("wow64_process", facts.wow64Process) && facts.os64Bit;
  facts.elevated = os.Flag("elevated", facts.elevated);
  // A non-string entry ends the list with a failure; names read before it stay in
  // deniedPrivileges.
  for (const json& name : os.List("denied_privileges")) {
    if (!name.is_string()) {
      os.Fail("denied_privileges", "holds an entry that is no privilege name");
      break;
    }
    facts.deniedPrivileges.push_back(Widen(name.get<std::string>()));
  }
  // The current value is narrowed to serve as the default and widened back.
  facts.computerName = Widen(os.Text("computer_name", Narrow(facts.computerName)));
  facts.windowsDirectory = Widen(os.Text("windows_directory", Narrow(facts.windowsDirectory)));
  facts.systemDirectory = Widen(os.Text("system_directory", Narrow(facts.systemDirectory)));
}

void ReadDrives(FieldReader& top, const std::filesystem::path& machineFolder, OsFacts& facts) {
  // This child reader only reports errors under the drives key; the entries themselves come from
  // top's object.
  FieldReader drives = top.Child("drives");
  for (const auto& [letter, folder] : top.Object("drives").items()) {
    // A key must be one ASCII letter. Any failure returns at once, so the volumes below are not
    // mapped.
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) {
      drives.Fail(letter, "is not a drive letter");
      return;
    }
    const std::string named = drives.Text(letter);
    std::filesystem::path host(named);
    if (host.empty()) {
      drives.Fail(letter, "names no folder");
      return;
    }
    // Folders must stay inside machineFolder, so absolute paths and any ".." element are refused.
    if (host.is_absolute() || HasParentPart(host)) {
      drives.Fail(letter, json(named).dump() + " is not a folder inside the machine's");
      return;
    }
    host = machineFolder / host;
    // Letters are upper-cased, so "c" and "C" name one drive and the later key wins; "c": "disk_c"
    // maps C to machineFolder/disk_c.
    facts.drives[static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(letter[0])))] = host;
  }
  // Every volume's letter is a drive, as Windows reports it; one that
  // "drives" does not map gets a folder of its own, volumes/<letter>.
  // (The topology checks the volumes' letters.)
  for (const json& volume : top.List("volumes")) {
    const std::string letter = json_util::Text(volume, "letter");
    // A malformed volume letter is skipped here without a failure.
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0]))) continue;
    const auto drive = static_cast<WCHAR>(std::toupper(static_cast<unsigned char>(letter[0])));
    if (!facts.drives.contains(drive)) {
      facts.drives[drive] = machineFolder / "volumes" / std::string(1, static_cast<char>(drive));
    }
  }
}

void ReadAdapters(FieldReader& top, OsFacts& facts) {
  const json& adapters = top.List("network_adapters");
  // No further entries are read once top holds a failure.
  for (std::size_t i = 0; i < adapters.size() && top.Ok(); ++i) {
    FieldReader a = top.Entry("network_adapters", adapters, i);
    NetworkAdapter adapter;
    adapter.name = a.Text("name");
    adapter.description = Widen(a.Text("description"));
    adapter.friendlyName = Widen(a.Text("friendly_name"));
    const std::string mac = a.Text("mac");
    // A bad address records a failure, but the adapter is still added.
    if (const auto bytes = ParseMac(mac)) {
      adapter.mac = *bytes;  // at most MAX_ADAPTER_ADDRESS_LENGTH (8) bytes
    } else {
      a.Fail("mac", "\"" + mac + "\" is not a physical address (up to 8 hex bytes)");
    }
    // Missing fields default to type 6 and to the adapter's 1-based position as index (the third
    // gets 3); the adapter defaults to up.
    adapter.ifType = static_cast<DWORD>(a.Number("if_type", 6, 0xFFFFFFFF));
    adapter.ifIndex = static_cast<DWORD>(a.Number("if_index", i + 1, 0xFFFFFFFF));
    adapter.up = a.Flag("up", true);
    facts.adapters.push_back(std::move(adapter));
  }
}

void ReadAcpiTables(FieldReader& top, OsFacts& facts) {
  const json& tables = top.List("acpi_tables");
  for (std::size_t i = 0; i < tables.size() && top.Ok(); ++i) {
    FieldReader t = top.Entry("acpi_tables", tables, i);
    AcpiTable table;
    const std::string signature = t.Text("signature");
    // The length is checked only while the entry has read cleanly; a wrong length or bad hex ends
    // the whole list.
    if (t.Ok() && signature.size() != 4) {
      t.Fail("signature", "\"" + signature + "\" is not four characters");
      return;
    }
    table.signature = SignatureValue(signature);
    const std::string hex = t.Text("hex");
    auto bytes = json_util::HexToBytes(hex);
    if (!bytes) {
      t.Fail("hex", "is not hex bytes");
      return;
    }
    table.bytes.assign(bytes->begin(), bytes->end());
    facts.acpiTables.push_back(std::move(table));
  }
}

}  // namespace

// The facts are returned even when reading failed; a failure shows only through *error, which is
// written whenever it is non-null.
OsFacts ReadOsFacts(const json& machine, const std::filesystem::path& machineFolder,
                    std::string* error) {
  std::string reason;
  FieldReader top(machine, "", &reason);
  OsFacts facts;
  FieldReader os = top.Child("os");
  ReadOs(os, facts);
  FieldReader program = top.Child("program");
  facts.programFolder = Widen(program.Text("folder", Narrow(facts.programFolder)));
  // A given folder always ends in a backslash, so "C:\App" becomes "C:\App\"; an empty folder
  // stays empty.
  if (!facts.programFolder.empty() && facts.programFolder.back() != L'\\') {
    facts.programFolder.push_back(L'\\');
  }
  facts.programFile = Widen(program.Text("file", Narrow(facts.programFile)));
  // Drives are read before the folder checks because CheckWindowsFolder looks up letters in
  // facts.drives.
  ReadDrives(top, machineFolder, facts);
  CheckWindowsFolder(os, "windows_directory", facts.windowsDirectory, facts);
  CheckWindowsFolder(os, "system_directory", facts.systemDirectory, facts);
  CheckWindowsFolder(program, "folder", facts.programFolder, facts);
  CheckFileName(program, "file", facts.programFile);
  FieldReader clock = top.Child("clock");
  // Without a scale key, clockScale keeps its default; with one, the value must lie within the
  // clock's bounds.
  if (clock.Has("scale")) {
    facts.clockScale =
        clock.Positive("scale", 1.0, platform::clock::kMinScale, platform::clock::kMaxScale);
  }
  // Limited to one day either way, -1440 to 1440.
  facts.timeZoneBias = static_cast<LONG>(clock.Signed("time_zone_bias", 0, -24 * 60, 24 * 60));
  facts.captureDebug = top.Flag("capture_debug", false);
  ReadAdapters(top, facts);
  ReadAcpiTables(top, facts);
  if (error != nullptr) *error = reason;
  return facts;
}

const OsFacts& CurrentOsFacts() {
  if (const OsFacts* facts = g_override.load()) return *facts;
  return Machine::Current().Os();
}

void OverrideOsFacts(const OsFacts* facts) { g_override.store(facts); }

// Bytes 0..35 are the ACPI header and 36..43 are reserved. Bytes 44..59 are the one allocation
// entry: base address, segment, start and end bus, then four reserved bytes.
std::vector<BYTE> BuildMcfgTable(ULONGLONG base, BYTE startBus, BYTE endBus) {
  // ACPI header (36 bytes), 8 reserved bytes, then one 16-byte allocation.
  std::vector<BYTE> table(60, 0);
  // Copies the DWORD in host byte order.
  auto put32 = [&](std::size_t at, DWORD v) { std::memcpy(table.data() + at, &v, sizeof v); };
  std::memcpy(table.data(), "MCFG", 4);
  put32(4, static_cast<DWORD>(table.size()));
  table[8] = 1;  // revision
  // The OEM ID takes six bytes and the OEM table ID eight; offsets 24 and 32 hold the OEM and
  // creator revisions, and 28 holds the creator ID.
  std::memcpy(table.data() + 10, "FWRIGHT", 6);
  std::memcpy(table.data() + 16, "SIMPCMCF", 8);
  put32(24, 1);
  std::memcpy(table.data() + 28, "FWSM", 4);
  put32(32, 1);
  std::memcpy(table.data() + 44, &base, sizeof base);  // base address (little endian)
  // Bytes 52..53: PCI segment group 0.
  table[54] = startBus;
  table[55] = endBus;
  // The sum is taken while byte 9 is still 0. If the sum is already 0, 0x100 truncates to a
  // checksum of 0.
  BYTE sum = 0;
  for (BYTE b : table) sum = static_cast<BYTE>(sum + b);
  table[9] = static_cast<BYTE>(0x100 - sum);  // checksum: all bytes add to 0
  return table;
}

}  // namespace sim
