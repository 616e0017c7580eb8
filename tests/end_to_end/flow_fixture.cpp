/*
 * Builds and drives the flow tests' road and reads back what happened on it. FlowRoad installs the
 * LLF package and answers the data-deletion question in advance. Start and PowerCycleAndLogon run
 * the program until it ends or shows a text after which it waits for the user, and StepTexts reads
 * the steps from the debug output. VendorRequests reduces a device's trace records to short names
 * of its vendor commands: a block write paired with its read-back joins a run of pieces, and
 * repeated LLF response polls count once. LeavePendingWork and SetAsideFor write and find a
 * drive's pending work in the registry.
 */
#include "flow_fixture.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>

namespace road_test {

std::vector<Setting> FlowSettings() { return Lazy({{"SUPPORT_NOT_WS", "1"}}); }

// images_ and key_ come from the same setup; key_ later picks the device whose vendor requests
// Requests reports.
FlowRoad::FlowRoad(const FlowSetup& setup)
    : Road({.machineTemplate = kFlowTemplate,
            .edit = setup.drive,
            .settings = setup.settings,
            .package =
                [&setup](const std::filesystem::path& folder) {
                  return InstallLlfPackage(folder, setup.package);
                }}),
      images_(ImagesOf(setup.package)),
      key_(setup.key) {
  // Only a ready road gets the answer: any box whose text holds "All Data will be deleted" is
  // answered "yes".
  if (Ready()) {
    (void)Machine().AnswerBoxes({{"", "All Data will be deleted", "yes"}}, "yes");
  }
}

std::function<bool()> WaitsForTheUser(const RoadMachine& machine) {
  static const char* const kShown[] = {
      "Label 1004: \"FW on device is already up to date!\"",
      "Label 1004: \"No more valid serial number in the configuration!\"",
      "Label 1004: \"No firmware version in the package!\"",
      "Label 1004: \"Write configuration image fail!\"",
      "Label 1004: \"Generate configuration fail!\"",
      "Label 1004: \"Get nand type Info from Sblk fail!\"",
      "Confirm to go on ?\" -> IDNO",
      "\"Install Driver Fail\r\nPlease confirm that no other app using the disk\" -> ",
      ("\"this app is in the disk that will be formatted\r\nplease move this app to another "
       "disk\" -> "),
      "Label 1004: \"Device operation fail\"",
      "Label 1004: \"Unfinished work waits for its device: ",
  };
  // The output length is taken when the predicate is built, so only texts written after this call
  // can end the run; texts from an earlier stage do not.
  const std::size_t from = machine.DebugOutput().size();
  const auto showsOne = [&machine, from] {
    const std::string output = machine.DebugOutput(from);
    return std::any_of(std::begin(kShown), std::end(kShown), [&output](const char* shown) {
      return output.find(shown) != std::string::npos;
    });
  };
  return Named("the program's end, or a text after which it waits for the user", showsOne);
}

ProgramEnd FlowRoad::Start() {
  Mark();
  return RunProgramUntil(Machine(), WaitsForTheUser(Machine()));
}

ToolEnd FlowRoad::PowerCycleAndLogon() {
  (void)Fwsim("power-cycle", Machine());
  Mark();
  ToolEnd end = Logon(Machine(), WaitsForTheUser(Machine()));
  // A run that stopped at a waiting text instead of ending gets -1, so a test that expects exit
  // code 0 fails there.
  if (end.reached) end.exitCode = -1;
  return end;
}

std::vector<std::string> FlowRoad::StepTexts() const {
  std::vector<std::string> steps;
  std::istringstream lines(Debug());
  // Each line containing "-- Step " gives the text from that marker to the end of the line, with
  // any prefix dropped.
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("-- Step ");
    if (at != std::string::npos) steps.push_back(line.substr(at));
  }
  return steps;
}

bool LeavePendingWork(const RoadMachine& machine, DWORD state, const std::string& key) {
  // An empty mark writes nothing and returns false; the writes stop at the first failure, and the
  // state is written before the mark.
  const std::string mark = DriveMarkText(machine.Folder(), key);
  return !mark.empty() && machine.SetRegistryDword(L"DeviceState", state) &&
         machine.SetRegistryText(L"UpdatedDriveMark", mark);
}

SetAside SetAsideFor(const RoadMachine& machine, const std::string& mark) {
  for (const std::wstring& name : machine.RegistrySubKeys(kSetAsideKey)) {
    const std::wstring path = std::wstring(kSetAsideKey) + L"\\" + name;
    // An empty mark never matches; when no subkey holds the mark, a default SetAside comes back.
    if (!mark.empty() && machine.RegistryTextAt(path, L"UpdatedDriveMark") == mark) {
      return {path, machine.RegistryDwordAt(path, L"DeviceState")};
    }
  }
  return {};
}

std::vector<std::string> FlowRoad::Requests() const { return VendorRequests(Records(), key_); }

namespace {

// The range checks below rely on read, write and control being consecutive opcodes.
constexpr unsigned kVendorRead = 0xFA;
constexpr unsigned kVendorWrite = 0xFB;
constexpr unsigned kVendorControl = 0xFC;
constexpr unsigned kRegisterSub = 0x00;
constexpr unsigned kBlockSub = 0x01;
constexpr unsigned kLlfResponseSub = 0x41;
// The address step between one piece of a run and the next.
constexpr unsigned kPieceBytes = 512;

// A vendor command as the trace decoded it: opcode, sub-command, address.
struct Vendor {
  unsigned opcode = 0;
  unsigned sub = 0;
  unsigned address = 0;
};

unsigned Hex(const nlohmann::json& command, const char* field) {
  const nlohmann::json value = command.value(field, nlohmann::json());
  // A string is parsed as base 16; a missing or non-string field gives 0, and a string that is not
  // hex makes std::stoul throw.
  return value.is_string()
             ? static_cast<unsigned>(std::stoul(value.get<std::string>(), nullptr, 16))
             : 0;
}

// The vendor commands of the requests to `device` (its disks count too):
// NVMe admin commands, or the ATA commands a SATA drive takes them as (the
// feature register carries the sub-command, the LBA the address).
std::vector<Vendor> VendorCommands(const std::vector<nlohmann::json>& records,
                                   const std::string& device) {
  std::vector<Vendor> vendor;
  for (const nlohmann::json& record : records) {
    if (record.value("type", "") != "io") continue;
    const std::string key = record.value("device", "");
    // The device itself, or any key that begins with the device's key and a dot (its disks).
    if (key != device && key.rfind(device + ".", 0) != 0) continue;
    const auto found = record.find("decoded");
    if (found == record.end() || !found->is_object()) continue;
    const nlohmann::json& decoded = *found;
    // An ATA record takes its sub-command from the feature register and its address from the LBA,
    // cut to unsigned, and skips the NVMe decoding below.
    if (decoded.contains("ata_command")) {
      const unsigned command = decoded.value("ata_command", 0u);
      if (command >= kVendorRead && command <= kVendorControl) {
        vendor.push_back({command, decoded.value("features", 0u),
                          static_cast<unsigned>(decoded.value("lba", std::uint64_t{0}))});
      }
      continue;
    }
    const unsigned opcode = Hex(decoded, "opcode");
    if (opcode >= kVendorRead && opcode <= kVendorControl) {
      vendor.push_back({opcode, Hex(decoded, "sub"), Hex(decoded, "cdw12")});
    }
  }
  return vendor;
}

std::string PiecesName(unsigned first, unsigned count) {
  char name[40];
  (void)std::snprintf(name, sizeof name, "pieces %08x x%u", first, count);
  return name;
}

std::string RequestName(const Vendor& c) {
  char name[40];
  // Only register and block commands carry an address, e.g. "fb/01 00000200"; other sub-commands
  // read as "fa/41".
  if (c.sub == kRegisterSub || c.sub == kBlockSub) {
    (void)std::snprintf(name, sizeof name, "%02x/%02x %08x", c.opcode, c.sub, c.address);
  } else {
    (void)std::snprintf(name, sizeof name, "%02x/%02x", c.opcode, c.sub);
  }
  return name;
}

}  // namespace

std::vector<std::string> VendorRequests(const std::vector<nlohmann::json>& records,
                                        const std::string& device) {
  const std::vector<Vendor> vendor = VendorCommands(records, device);
  std::vector<std::string> requests;
  unsigned runNext = 0;
  unsigned pieces = 0;
  for (std::size_t i = 0; i < vendor.size(); ++i) {
    const Vendor& c = vendor[i];
    // A piece is a block write followed at once by a block read of the same address.
    const bool piece = c.opcode == kVendorWrite && c.sub == kBlockSub && i + 1 < vendor.size() &&
                       vendor[i + 1].opcode == kVendorRead && vendor[i + 1].sub == kBlockSub &&
                       vendor[i + 1].address == c.address;
    if (piece) {
      // Writes with read-backs at 0x0, 0x200 and 0x400 give counts 1, 2 and 3; the third names its
      // first piece as 0x400 - 2 * 512 = 0, "pieces 00000000 x3", and replaces the entry for the
      // run so far. A piece at any other address starts a new run.
      pieces = pieces > 0 && c.address == runNext ? pieces + 1 : 1;
      const std::string name = PiecesName(c.address - (pieces - 1) * kPieceBytes, pieces);
      if (pieces > 1) {
        requests.back() = name;
      } else {
        requests.push_back(name);
      }
      runNext = c.address + kPieceBytes;
      // Skips the read that belongs to this piece.
      ++i;
      continue;
    }
    // Any other command ends the run of pieces.
    pieces = 0;
    const std::string name = RequestName(c);
    const bool poll = c.opcode == kVendorRead && c.sub == kLlfResponseSub;
    // Only a poll that repeats the name just before it is dropped, so a poll after another request
    // is listed again.
    if (poll && !requests.empty() && requests.back() == name) continue;
    requests.push_back(name);
  }
  return requests;
}

}  // namespace road_test
