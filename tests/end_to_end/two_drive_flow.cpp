/*
 * Builds machine.json edits and checks for tests with two drives of one line. WithSecondDrive runs
 * the caller's edit first and then copies the last controller in "pci" as "nvme2", so that edit
 * must leave at least one controller there. SecondDrivesFlow stacks that edit with
 * PersonChooses(1) and names "nvme2" as the flow's drive. LastingState, OnlyScanRequests and
 * HasWrites then inspect what a run left on or sent to a drive.
 */
#include "two_drive_flow.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "Messages.h"
#include "Resource.h"

namespace road_test {

using nlohmann::json;

test_support::MachineEdit WithSecondDrive(const test_support::MachineEdit& first,
                                          bool secondFormatted, bool oneSerial) {
  return [first, secondFormatted, oneSerial](json& machine) {
    first(machine);
    json second = machine["pci"].back();
    second["key"] = kSecond;
    // The copy goes one bus past its source: bus 4 gives 5, and a source without "bus" counts as
    // 2, giving 3.
    second["bus"] = second.value("bus", 2) + 1;
    // With oneSerial both drives keep the copied serials, so only the key, bus, disk number and
    // formatted flag tell them apart.
    if (!oneSerial) {
      second["model"]["serial"] = kSecondSerial;
      second["disks"][0]["serial"] = "QC1X_B000_0000_0002.";
    }
    second["model"]["formatted"] = secondFormatted;
    second["disks"][0]["number"] = 2;
    machine["pci"].push_back(second);
  };
}

void PersonChooses(json& machine, int entry) {
  // Entry 0 skips the "choose" step and leaves the list's own selection, so only the Update click
  // is scripted.
  if (entry == 0) {
    machine["user_actions"] =
        json::array({{{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
    return;
  }
  machine["user_actions"] =
      json::array({{{"after_message", WM_SELECT_DEVICE_RESULT},
                    {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", entry}}}},
                   {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

void PersonTakesUpTheFirstWhileWorkWaits(json& machine) {
  // A prefix of the label text, so it matches whichever device name the message goes on to give.
  constexpr char kWaits[] = "Label 1004: \"Unfinished work waits for its device: ";
  machine["user_actions"] = json::array(
      {{{"after_debug_output", kWaits}, {"choose", {{"control", IDC_COMBO_DEVICE}, {"entry", 0}}}},
       {{"after_message", WM_SELECT_DEVICE_RESULT}, {"click", IDC_BTN_UPDATE}}});
}

FlowSetup SecondDrivesFlow(const test_support::MachineEdit& first, bool secondFormatted,
                           LlfPackage package) {
  const test_support::MachineEdit drives = WithSecondDrive(first, secondFormatted);
  return {[drives](nlohmann::json& machine) {
            drives(machine);
            PersonChooses(machine, 1);
          },
          std::move(package),
          kSecond,
          {{"SUPPORT_NOT_WS", "1"}}};
}

std::map<std::string, std::string> LastingState(const RoadMachine& machine,
                                                const std::string& key) {
  std::map<std::string, std::string> files;
  const std::filesystem::path folder = machine.Folder() / "state" / key;
  std::error_code ec;
  // The error_code overload makes a drive with no state folder yield an empty map instead of
  // throwing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    if (name == "lock" || name == "powered.json") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(file), {});
    // Parsed without exceptions: text that is not a JSON object is stored as the dump of the parse
    // result, not as its raw bytes.
    if (name == "state.json") {
      json record = json::parse(bytes, nullptr, false);
      if (record.is_object()) record.erase("health");
      bytes = record.dump();
    }
    files[name] = std::move(bytes);
  }
  return files;
}

bool OnlyScanRequests(const std::vector<std::string>& requests) {
  // An empty request list counts as scan-only, since all_of holds on no elements.
  return std::all_of(requests.begin(), requests.end(), [](const std::string& request) {
    return request == "fa/40" || request == "fa/00 ff501018" || request == "fa/00 ff501098";
  });
}

bool HasWrites(const std::vector<std::string>& requests) {
  // rfind from position 0 is a prefix test: "fb/00" counts, "xfb/" does not.
  return std::any_of(requests.begin(), requests.end(), [](const std::string& request) {
    return request.rfind("fb/", 0) == 0 || request.rfind("fc/", 0) == 0 ||
           request.rfind("pieces", 0) == 0;
  });
}

std::vector<std::string> Qc1500LineParameters() {
  return {"DL_MODE=1", "FLASH_TYPE=0x00018A25", "LLF_ALL_WAIT_TIME=10", "[FW_SECTION]",
          "0x010_4_SYS_BANKMAPPING=0x12345676"};
}

json TakeOffThePc(json& machine, const std::string& key) {
  json& pci = machine["pci"];
  const auto found = std::find_if(pci.begin(), pci.end(),
                                  [&key](const json& c) { return c.value("key", "") == key; });
  // A key not on the PC returns null JSON and leaves "pci" unchanged.
  if (found == pci.end()) return json();
  json taken = *found;
  pci.erase(found);
  return taken;
}

}  // namespace road_test
