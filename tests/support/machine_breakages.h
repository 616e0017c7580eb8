// Broken machine descriptions, each with the field its error must name: the
// default template with one value made wrong (or machine.json no JSON at
// all). Tests write one into a machine folder and check that whatever loads
// it stops with the file and the field.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/templates.h"

namespace test_support {

struct MachineBreakage {
  const char* name;
  std::function<void(nlohmann::json&)> edit;  // empty: the file is `text`
  const char* message;                        // what follows "machine.json: "
  // The whole file, for what a JSON value cannot hold; by default JSON cut short.
  const char* text = "{\"format\": 1, \"pci\": [\n";
};

// A machine.json whose field `key` holds `levels` objects ({"a": ...}) or
// lists ([...]), each inside the one before.
inline std::string NestedMachineText(const std::string& key, int levels, bool lists) {
  std::string text = "{\"format\": 1, \"" + key + "\": ";
  for (int i = 0; i < levels; ++i) text += lists ? "[" : "{\"a\": ";
  text += "0";
  for (int i = 0; i < levels; ++i) text += lists ? "]" : "}";
  return text + "}";
}

// The error for such a file when it nests deeper than the 64 levels a
// machine.json may hold (the document is the first): the field that opens
// the 65th.
inline std::string TooDeepMessage(const std::string& key, bool lists) {
  std::string path = key;
  for (int level = 2; level <= 64; ++level) path += lists ? "[0]" : ".a";
  return path + ": nests deeper than 64 levels";
}

inline const std::vector<MachineBreakage>& MachineBreakages() {
  using nlohmann::json;
  // Texts and messages the rows point into.
  static const std::string deepKey = NestedMachineText("deep", 2000, false);
  static const std::string deeperKey = NestedMachineText("deep", 100000, false);
  static const std::string deepKeyMessage = TooDeepMessage("deep", false);
  static const std::string deepFaults = NestedMachineText("faults", 100000, true);
  static const std::string deepFaultsMessage = TooDeepMessage("faults", true);
  static const std::vector<MachineBreakage> breakages = {
      {"NotJson", {}, "not JSON"},
      {"FormatUnknown", [](json& j) { j["format"] = 2; }, "format: 2 is not 1"},
      {"VendorIdNotANumber", [](json& j) { j["pci"][1]["vendor_id"] = "0xZZZZ"; },
       "pci[1].vendor_id: \"0xZZZZ\" is not a number"},
      {"DeviceIdTooWide", [](json& j) { j["pci"][1]["device_id"] = "0x14C22"; },
       "pci[1].device_id: \"0x14C22\" is above 0xFFFF"},
      {"NegativeSectors", [](json& j) { j["pci"][1]["disks"][0]["sectors"] = -1; },
       "pci[1].disks[0].sectors: -1 is negative"},
      {"DiskNumberMissing", [](json& j) { j["pci"][1]["disks"][0].erase("number"); },
       "pci[1].disks[0].number: is missing"},
      {"DiskIdNoGuid", [](json& j) { j["pci"][1]["disks"][0]["disk_id"] = "{1234}"; },
       "pci[1].disks[0].disk_id: \"{1234}\" is not a GUID"},
      {"ModelKindUnknown", [](json& j) { j["pci"][1]["model"]["kind"] = "qrx_nvmee"; },
       "pci[1].model.kind: no drive model \"qrx_nvmee\""},
      {"ModelValueWrongType", [](json& j) { j["pci"][1]["model"]["capacityBlocks"] = "lots"; },
       "pci[1].model.capacityBlocks: \"lots\" is not a number"},
      {"ModelFlagWrongType", [](json& j) { j["pci"][1]["model"]["dramLess"] = "yes"; },
       "pci[1].model.dramLess: \"yes\" is not true or false"},
      {"FamilyUnknown", [](json& j) { j["pci"][1]["model"]["family"] = "QC9999"; },
       "pci[1].model.family: \"QC9999\" is not one of the maker's families"},
      {"NandChipOutsideGeometry",
       [](json& j) {
         j["pci"][1]["model"]["nand"] = {{"channels", 4}, {"chips", {{{"channel", 4}, {"ce", 0}}}}};
       },
       "pci[1].model.nand.chips[0].channel: 4 is above 0x3"},
      {"NandChipTwice",
       [](json& j) {
         j["pci"][1]["model"]["nand"]["chips"] = {{{"channel", 1}, {"ce", 1}},
                                                  {{"channel", 1}, {"ce", 1}}};
       },
       "pci[1].model.nand.chips[1].ce: names a position listed before"},
      {"EfuseWordWithoutValue",
       [](json& j) {
         j["pci"][1]["model"]["efuse"] = {{{"index", 4}}};
       },
       "pci[1].model.efuse[0].value: is missing"},
      {"SpiVersionTagTooWide", [](json& j) { j["pci"][1]["model"]["spiVersionTag"] = 256; },
       "pci[1].model.spiVersionTag: 256 is above 0xFF"},
      {"VolumeOnMissingDisk", [](json& j) { j["volumes"][1]["disk"] = 7; },
       "volumes[1].partition: disk 7 has no partition 1"},
      {"ClockScaleZero", [](json& j) { j["clock"]["scale"] = 0; },
       "clock.scale: 0 is not a number above 0"},
      {"FaultOnMissingDevice",
       [](json& j) {
         j["faults"] = {{{"kind", "drop"}, {"device", "nvme9"}}};
       },
       "faults[0]: the machine has no device \"nvme9\""},
      {"FaultUnknownKind",
       [](json& j) {
         j["faults"] = {{{"kind", "melt"}}};
       },
       "faults[0]: unknown fault kind \"melt\""},
      // Values that can never work: each would be taken as something else
      // (a count of 2^32-1, a model-less controller, every device) or stop
      // the machine (a clock that overflows or stands still, a folder that
      // leads out of the machine).
      {"FaultNthNegative",
       [](json& j) {
         j["faults"] = {{{"kind", "fail_nth"}, {"code", "0x2DD3C0"}, {"nth", -1}, {"error", 31}}};
       },
       "faults[0].nth: -1 is negative"},
      {"FaultErrorBeyond32Bits",
       [](json& j) {
         j["faults"] = {{{"kind", "open_fail"}, {"path", "x"}, {"error", 0x100000005}}};
       },
       "faults[0].error: 4294967301 is above 0xFFFFFFFF"},
      {"FaultNvmeOpcodeBeyondAByte",
       [](json& j) {
         j["faults"] = {{{"kind", "fail_nth"}, {"error", 31}, {"nvme_opcode", "0x1000"}}};
       },
       "faults[0].nvme_opcode: \"0x1000\" is above 0xFF"},
      {"FaultScsiOpcodeBeyondAByte",
       [](json& j) {
         j["faults"] = {{{"kind", "fail_nth"}, {"error", 31}, {"scsi_opcode", 0x128}}};
       },
       "faults[0].scsi_opcode: 296 is above 0xFF"},
      {"FaultDeviceNull",
       [](json& j) {
         j["faults"] = {{{"kind", "fail_nth"}, {"error", 31}, {"device", nullptr}}};
       },
       "faults[0].device: null is not text"},
      {"FaultKindNull",
       [](json& j) {
         j["faults"] = {{{"kind", nullptr}}};
       },
       "faults[0].kind: null is not text"},
      {"FaultFlagNotTrueOrFalse",
       [](json& j) {
         j["faults"] = {{{"kind", "open_fail"}, {"path", "x"}, {"error", 5}, {"spent", "no"}}};
       },
       "faults[0].spent: \"no\" is not true or false"},
      {"FaultNotAnObject", [](json& j) { j["faults"] = {5}; }, "faults[0]: 5 is not an object"},
      {"ModelNull", [](json& j) { j["pci"][1]["model"] = nullptr; },
       "pci[1].model: null is not an object"},
      {"ClockScaleBeyondAnyUse", [](json& j) { j["clock"]["scale"] = 1e308; },
       "clock.scale: 1e+308 lies outside 1e-06..1e+09"},
      {"ClockScaleStandingStill", [](json& j) { j["clock"]["scale"] = 1e-300; },
       "clock.scale: 1e-300 lies outside 1e-06..1e+09"},
      {"ProgramFolderEmpty", [](json& j) { j["program"]["folder"] = ""; },
       "program.folder: \"\" is not a whole path X:\\..."},
      {"ProgramFolderRelative", [](json& j) { j["program"]["folder"] = "..\\"; },
       "program.folder: \"..\\\\\" is not a whole path X:\\..."},
      {"ProgramFolderLeavesItsDrive",
       [](json& j) { j["program"]["folder"] = "C:\\Program Files\\..\\..\\elsewhere"; },
       "program.folder: \"C:\\\\Program Files\\\\..\\\\..\\\\elsewhere\\\\\" has a .. part"},
      {"ProgramFolderOnMissingDrive", [](json& j) { j["program"]["folder"] = "Q:\\Flashwright"; },
       "program.folder: \"Q:\\\\Flashwright\\\\\" is on a drive the machine does not have"},
      {"ProgramFileWithAPath", [](json& j) { j["program"]["file"] = "..\\Flashwright.exe"; },
       "program.file: \"..\\\\Flashwright.exe\" is not a file name"},
      {"SystemDirectoryLeavesItsDrive",
       [](json& j) { j["os"]["system_directory"] = "C:\\Windows\\..\\..\\system32"; },
       "os.system_directory: \"C:\\\\Windows\\\\..\\\\..\\\\system32\" has a .. part"},
      {"DriveFolderOutsideTheMachine", [](json& j) { j["drives"]["C"] = "../drive_c"; },
       "drives.C: \"../drive_c\" is not a folder inside the machine's"},
      {"DriveFolderAbsolute", [](json& j) { j["drives"]["C"] = "/tmp"; },
       "drives.C: \"/tmp\" is not a folder inside the machine's"},
      {"ServiceStopNegative", [](json& j) { j["service_stop_ms"] = -1; },
       "service_stop_ms: -1 is negative"},
      {"NumberBeyondADouble",
       {},
       "pci[1].model.capacityBlocks: the number is beyond a double's range",
       R"({"format": 1, "pci": [{"key": "nvme0"}, {"model": {"capacityBlocks": 1e400}}]})"},
      // Nesting no machine needs, which a reader that recurses cannot walk.
      {"UnknownFieldNestedTooDeep", {}, deepKeyMessage.c_str(), deepKey.c_str()},
      {"UnknownFieldNestedFarTooDeep", {}, deepKeyMessage.c_str(), deeperKey.c_str()},
      {"FaultsNestedFarTooDeep", {}, deepFaultsMessage.c_str(), deepFaults.c_str()},
      // Drives that cannot be: no NAND at all, a name Windows refuses.
      {"NandWithoutChannels",
       [](json& j) {
         j["pci"][1]["model"]["nand"] = {{"channels", 0}};
       },
       "pci[1].model.nand.channels: is 0"},
      {"NandWithoutCes",
       [](json& j) {
         j["pci"][1]["model"]["nand"] = {{"cesPerChannel", 0}};
       },
       "pci[1].model.nand.cesPerChannel: is 0"},
      {"NandWithoutDies",
       [](json& j) {
         j["pci"][1]["model"]["nand"] = {{"diesPerCe", 0}};
       },
       "pci[1].model.nand.diesPerCe: is 0"},
      {"ProgramFolderWithForbiddenCharacters",
       [](json& j) { j["program"]["folder"] = "C:\\Program Files\\Flash<>|"; },
       "program.folder: \"C:\\\\Program Files\\\\Flash<>|\\\\\" holds '<', which no Windows "
       "name can"},
      {"SystemDirectoryWithAQuestionMark",
       [](json& j) { j["os"]["system_directory"] = "C:\\Windows\\system?"; },
       "os.system_directory: \"C:\\\\Windows\\\\system?\" holds '?', which no Windows name can"},
      {"ProgramFileWithAPipe", [](json& j) { j["program"]["file"] = "Flash|wright.exe"; },
       "program.file: \"Flash|wright.exe\" is not a file name"},
      // The person's settings, which the platform takes once the machine is
      // loaded: refused with the rest, naming the file and the field.
      {"MessageBoxesNotAnObject", [](json& j) { j["message_boxes"] = 5; },
       "message_boxes: not an object"},
      {"MessageBoxAnswerUnknown",
       [](json& j) {
         j["message_boxes"] = {{"answers", {{{"text", "Shutdown"}, {"answer", "maybe"}}}}};
       },
       "message_boxes.answers[0].answer: unknown answer \"maybe\""},
      {"MessageBoxDefaultUnknown",
       [](json& j) {
         j["message_boxes"] = {{"default", "sure"}};
       },
       "message_boxes.default: unknown answer \"sure\""},
      {"UserActionDoingNothing",
       [](json& j) {
         j["user_actions"] = {{{"after_message", 1124}}};
       },
       "user_actions[0]: neither \"choose\" nor \"click\""},
      {"NegativeNumberBeyondADouble",
       {},
       "clock.scale: the number is beyond a double's range",
       R"({"format": 1, "clock": {"scale": -1e400}})"},
  };
  return breakages;
}

// Writes the default machine with the breakage into folder/machine.json.
inline bool WriteBrokenMachine(const std::filesystem::path& folder,
                               const MachineBreakage& breakage) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::ofstream file(folder / "machine.json", std::ios::trunc);
  if (!breakage.edit) {
    file << breakage.text;
  } else {
    auto machine = sim::BuildTemplate("default");
    if (!machine) return false;
    breakage.edit(*machine);
    file << machine->dump(2);
  }
  return static_cast<bool>(file);
}

}  // namespace test_support
