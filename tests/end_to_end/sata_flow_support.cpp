/*
 * Builds parts of a road machine for the maker's SATA drives and checks what their runs leave
 * behind. It covers drive models and disks on a SATA port or behind a USB bridge, LLF packages, a
 * template configuration with its support and timing lists, scripted person actions and a
 * debugger-output condition. FileBytes feeds UseTemplateConfiguration and the two assertion
 * helpers at the end, which compare an installed INI file and a 4096-byte configuration image with
 * what the drive stored.
 */
#include "sata_flow_support.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "Messages.h"
#include "Resource.h"
#include "le_words.h"
#include "qc1100_sata_drives.h"
#include "ram_state_file.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;

// Lines end in CRLF and are written in binary, so nothing translates them. A file that failed to
// open reports false through the flush.
bool WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << "\r\n";
  return static_cast<bool>(file.flush());
}

// The machines' Micron part 2c c3 08 32 ea 30 in the package's support list,
// and its timing row for three dies of one LUN.
const std::vector<std::string> kSupportList = {
    "[VendorList]",
    "Micron",
    "[PropertyName]",
    "NandID",
    "MID",
    "FlashVendorNumNew",
    "FlashTypeNew",
    "MLC/TLC/3D",
    "Note",
    "VDD1V8",
    "[Micron]",
    "B47R=2c,c3,08,32,ea,30;MICRON;0x041D2010;0x00018A25;3DT;B47R;0;"};
const std::vector<std::string> kTimingList = {
    "[VendorList]", "Timing",   "[PropertyName]", "FlashVendorNumNew",     "TotalDie",
    "LunNumPerCE",  "Capacity", "[Timing]",       "R0=0x041D2010;3;1;240;"};

}  // namespace

json MakerSataModel(const MakerSataDrive& drive) {
  json model = sim::template_parts::MakerSataModel(drive.family, drive.product, drive.serial,
                                                   drive.revision, drive.sectors);
  model["edition"] = drive.edition;
  model["formatted"] = drive.formatted;
  model["norLocked"] = drive.norLocked;
  // The key is written only when false; otherwise the model keeps what the template part gave it.
  if (!drive.bootsSpiCode) model["bootsSpiCode"] = false;
  model["capacityBlocks"] = drive.sectors;
  json chips = json::array();
  // Each (channel, ce) pair of the drive becomes one chip entry, while the grid stays fixed at 2
  // channels of 8 CEs.
  for (const auto& [channel, ce] : drive.chips) chips.push_back({{"channel", channel}, {"ce", ce}});
  model["nand"] = {{"channels", 2}, {"cesPerChannel", 8}, {"chips", chips}};
  return model;
}

json MakerSataPortDisk(DWORD number, const MakerSataDrive& drive, const json& model) {
  json disk = sim::template_parts::SataDisk({.number = number,
                                             .vendor = "",
                                             .product = drive.product,
                                             .revision = drive.revision,
                                             .serial = drive.serial,
                                             .sectors = drive.sectors},
                                            model);
  // The disk is listed with no partitions.
  disk["partitions"] = json::array();
  return disk;
}

json MakerSataBehindBridge(const MakerSataDrive& drive, const json& model) {
  constexpr DWORD kBridgePort = 2;
  json entry =
      test_support::Qc1100SataBehindBridge(kBridgePort, {.serial = drive.serial, .disk = 1});
  entry["model"] = model;
  entry["disk"]["product"] = drive.family + " SATA 256GB";
  entry["disk"]["sectors"] = drive.sectors;
  // The bridge entry takes the drive's model, the family's product name and the drive's sector
  // count. It is then the only entry under host controller usb0.
  return sim::template_parts::UsbHostController("usb0", 4, json::array({entry}));
}

LlfPackage Qc1600Package(std::vector<std::string> lines) {
  // The two packages differ only in file name, revision text and the value on the third fwSection
  // line. Those lines name offsets 0x004, 0x008 and 0x00C, the same offsets ConfigBinHolds reads.
  LlfPackage package{"QC1600.bin", "bank_imem.ram", 0x31FC0, "S1600R10", std::move(lines), true};
  package.fwSection = {"0x004_4_FlashVendorNum=0x041D2010", "0x008_4_FLASHTYPE=0x00018A25",
                       "0x00C_4_SYS_BANKMAPPING=0x00000106"};
  return package;
}

LlfPackage Qc1800Package(std::vector<std::string> lines) {
  LlfPackage package{"QC1800.bin", "bank_imem.ram", 0x31FC0, "S1800R10", std::move(lines), true};
  package.fwSection = {"0x004_4_FlashVendorNum=0x041D2010", "0x008_4_FLASHTYPE=0x00018A25",
                       "0x00C_4_SYS_BANKMAPPING=0x01300106"};
  return package;
}

std::vector<std::string> TemplateFwSection() {
  // All values here are zero, and there is a fourth line that the packages lack.
  return {"0x004_4_FlashVendorNum=0", "0x008_4_FLASHTYPE=0", "0x00C_4_SYS_BANKMAPPING=0",
          "0x028_4_LunNumPerCE=1"};
}

bool UseTemplateConfiguration(const std::filesystem::path& folder, const std::string& templateName,
                              const std::vector<std::string>& apLines) {
  const std::vector<BYTE> installed = FileBytes(folder / kLlfConfigName);
  // A missing or empty configuration gives false before anything is written.
  if (installed.empty()) return false;
  std::vector<std::string> lines = {"[AP_SECTION]"};
  lines.insert(lines.end(), apLines.begin(), apLines.end());
  // The template holds the [AP_SECTION] lines first and then the installed configuration byte for
  // byte. The installed file is removed only after that.
  std::ofstream file(folder / templateName, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) file << line << "\r\n";
  file.write(reinterpret_cast<const char*>(installed.data()),
             static_cast<std::streamsize>(installed.size()));
  std::error_code ec;
  std::filesystem::remove(folder / kLlfConfigName, ec);
  // The checks short-circuit, so the two lists are written only after a flushed template and a
  // removal that raised no error.
  return static_cast<bool>(file.flush()) && !ec &&
         WriteLines(folder / "nand_support_list_micron.ini", kSupportList) &&
         WriteLines(folder / "timing_driving_micron.ini", kTimingList);
}

void AddSecondDrivePerson(json& machine) {
  // Replaces any user actions already set. Once the debugger output shows the SATA pass label, the
  // person picks entry 1 of the device box; after the device-selection result message, the person
  // clicks Update.
  machine["user_actions"] =
      json::array({{{"after_debug_output", kSataPassLabel},
                    {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 1}}}},
                   {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

void AddSecondEntryPerson(json& machine) {
  // Unlike AddSecondDrivePerson, the choice waits for the device-selection result message rather
  // than the pass label.
  machine["user_actions"] =
      json::array({{{"after_message", WM_SELECT_DEVICE_RESULT},
                    {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 1}}}},
                   {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

std::size_t Occurrences(const std::string& in, const std::string& text) {
  std::size_t count = 0;
  // The search resumes one character past each hit, so overlapping hits count: "aa" occurs 3 times
  // in "aaaa".
  for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++count;
  return count;
}

std::function<bool()> DebugShows(const RoadMachine& machine, const std::string& text,
                                 std::size_t times, const std::vector<std::string>& stops) {
  // Only output written after this point counts. The condition keeps a reference to machine, which
  // must outlive it.
  const std::size_t from = machine.DebugOutput().size();
  return [&machine, text, times, stops, from] {
    const std::string output = machine.DebugOutput(from);
    if (Occurrences(output, text) >= times) return true;
    // The condition also holds once any stop text appears, even if text never reaches its count.
    for (const std::string& stop : stops) {
      if (output.find(stop) != std::string::npos) return true;
    }
    return false;
  };
}

std::vector<BYTE> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  // head is taken by value, so the caller's vector stays as it was.
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

std::vector<BYTE> SataDriveRam(const std::filesystem::path& machineFolder, const std::string& key,
                               DWORD address, std::size_t bytes) {
  return test_support::StateRam(machineFolder / "state" / key, address, bytes);
}

::testing::AssertionResult IniKeepsItsLines(const std::vector<BYTE>& installed,
                                            const std::vector<BYTE>& stored,
                                            const std::string& serialStart) {
  // Every non-empty CRLF-separated line of the installed file, except its serial start, must
  // appear in the stored text followed by CRLF. The stored serial start must be serialStart
  // instead.
  const std::string storedText(stored.begin(), stored.end());
  const std::string installedText(installed.begin(), installed.end());
  for (std::size_t at = 0, end = 0; at < installedText.size(); at = end + 2) {
    // A last line without CRLF ends at the text's end; at then passes the size and the loop stops.
    end = std::min(installedText.find("\r\n", at), installedText.size());
    const std::string line = installedText.substr(at, end - at);
    if (line.empty() || line.starts_with("SERIAL_NUM_START=")) continue;
    if (storedText.find(line + "\r\n") == std::string::npos) {
      return ::testing::AssertionFailure() << "lost \"" << line << "\" of\n" << storedText;
    }
  }
  if (storedText.find("SERIAL_NUM_START=" + serialStart + "\r\n") == std::string::npos) {
    return ::testing::AssertionFailure() << "no range start " << serialStart << " in\n"
                                         << storedText;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConfigBinHolds(const std::vector<BYTE>& configBin, DWORD vendor,
                                          DWORD flashType, DWORD mapping) {
  using test_support::LeWordAt;
  if (configBin.size() != 4096) {
    return ::testing::AssertionFailure() << configBin.size() << " bytes";
  }
  // Compares the three little-endian words at 0x004, 0x008 and 0x00C; a failure prints all three
  // in hex.
  if (LeWordAt(configBin, 0x004) != vendor || LeWordAt(configBin, 0x008) != flashType ||
      LeWordAt(configBin, 0x00C) != mapping) {
    return ::testing::AssertionFailure()
           << std::hex << "words " << LeWordAt(configBin, 0x004) << " "
           << LeWordAt(configBin, 0x008) << " " << LeWordAt(configBin, 0x00C);
  }
  return ::testing::AssertionSuccess();
}

}  // namespace road_test
