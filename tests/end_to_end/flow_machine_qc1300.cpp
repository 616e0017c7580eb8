/*
 * Builds the machine edit that adds one QC1300 SATA drive to a flow machine, and the LLF package
 * for that drive. Drive turns the test's options into a MakerSataDrive description. Model takes
 * the shared maker model built from that description and adds keys for the whole-system block, the
 * efuse word and the reboot delay. WithQc1300Sata puts the result either behind the USB bridge or
 * on disk 1 of a new AHCI controller. Qc1300Package does not depend on the machine edit.
 */
#include "flow_machine_qc1300.h"

#include <string>
#include <utility>

#include "sata_flow_support.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr DWORD kDisk = 1;
constexpr ULONGLONG kSmallSectors = 0x80000;    // 256 MiB: no LLF information
constexpr ULONGLONG kWholeSectors = 500118192;  // 256 GB
constexpr char kProduct[] = "QUENRIX QC1300 256GB";
constexpr char kRevision[] = "S1300R10";
constexpr char kSerial[] = "QC13S0000001";

json SystemBlock() {
  return {{"channels", 1},      {"ces", 2},           {"planes", 2},
          {"mpBlockEnd", 1000}, {"capacity", 240000}, {"vendorWord", "0x2001"},
          {"remapStart", 0},    {"slcStart", 10},     {"slcEnd", 13}};
}

// The wholeSystem flag picks the serial, the sector count and formatted together. norLocked is
// true only for a drive without a whole system whose edition is not 2: editions 0 and 1 as shipped
// give true, while edition 2 or any whole-system drive gives false.
MakerSataDrive Drive(const Qc1300SataDrive& drive) {
  return {.family = "QC1300",
          .product = kProduct,
          .revision = kRevision,
          .serial = drive.wholeSystem ? kQc1300WholeSystemSerial : kSerial,
          .sectors = drive.wholeSystem ? kWholeSectors : kSmallSectors,
          .edition = drive.edition,
          .formatted = drive.wholeSystem,
          .norLocked = !drive.wholeSystem && drive.edition != 2,
          .chips = {{0, 0}, {0, 1}}};
}

// Keys are added only for options that differ from their defaults, so a default drive's model is
// exactly what MakerSataModel returns.
json Model(const Qc1300SataDrive& drive, const MakerSataDrive& made) {
  json model = MakerSataModel(made);
  if (drive.wholeSystem) {
    model["systemBlock"] = SystemBlock();
    model["wwn"] = kQc1300WholeSystemWwn;
  }
  if (drive.rebootAwayMs != 0) model["rebootAwayMs"] = drive.rebootAwayMs;
  if (drive.efuseFlashType != 0) {
    // Efuse entry index 4, holding the factory's flash type as given.
    model["efuse"] = json::array({{{"index", 4}, {"value", drive.efuseFlashType}}});
  }
  return model;
}

}  // namespace

test_support::MachineEdit WithQc1300Sata(const Qc1300SataDrive& drive) {
  // The lambda captures the options by value, so the edit stays usable after the caller's struct
  // is gone.
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    const MakerSataDrive made = Drive(drive);
    if (drive.usbBridge) {
      // The bridged drive is its own PCI entry; returning here keeps the AHCI controller off the
      // machine.
      machine["pci"].push_back(MakerSataBehindBridge(made, Model(drive, made)));
      return;
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    controller["disks"].push_back(MakerSataPortDisk(kDisk, made, Model(drive, made)));
    machine["pci"].push_back(controller);
  };
}

LlfPackage Qc1300Package(std::vector<std::string> lines, const std::string& vendor) {
  // The caller's lines are moved into the package rather than copied.
  LlfPackage package{"QC1300.bin", "bank_imem.ram", 0x31FC0, "S1300R10", std::move(lines), true};
  package.unlockFile = "qc1300A_llf_for_spiwp_unlock.ram";
  package.fwSection = {"0x004_4_FlashVendorNum=" + vendor, "0x008_4_FLASHTYPE=0x00018A25",
                       "0x00C_4_SYS_BANKMAPPING=0x00000101"};
  return package;
}

}  // namespace road_test
