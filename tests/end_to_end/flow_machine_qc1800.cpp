/*
 * Builds the QC1800 SATA drives of the flows. Drive builds each description from a serial and the
 * options shared by all the drives. Model adds a system block only to a formatted drive.
 * WithQc1800Sata adds one bridged drive or `count` disks on an AHCI controller.
 * WithQc1600ThenQc1800Sata reuses the QC1600 edit and then appends a shipped QC1800 to that
 * controller as disk 2.
 */
#include "flow_machine_qc1800.h"

#include <string>

#include "flow_machine_qc1600.h"
#include "sata_flow_support.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSmallSectors = 0x80000;    // 256 MiB: no LLF information
constexpr ULONGLONG kWholeSectors = 500118192;  // 256 GB
constexpr char kProduct[] = "QUENRIX QC1800 256GB";
constexpr char kRevision[] = "S1800R10";

// All the drives share one set of options; only the serial differs between them.
MakerSataDrive Drive(const std::string& serial, const Qc1800SataDrives& drives) {
  const bool wholeSystem = drives.wholeSystem;
  return {.family = "QC1800",
          .product = kProduct,
          .revision = kRevision,
          .serial = serial,
          .sectors = wholeSystem ? kWholeSectors : kSmallSectors,
          .formatted = wholeSystem,
          .norLocked = drives.norLocked,
          .bootsSpiCode = !drives.romCode,
          .chips = {{0, 0}, {0, 1}, {1, 0}}};
}

json Model(const MakerSataDrive& drive) {
  json model = MakerSataModel(drive);
  // formatted comes from wholeSystem, so the system block appears exactly on whole-system drives.
  if (drive.formatted) {
    model["systemBlock"] = {{"channels", 2},      {"ces", 2},           {"planes", 4},
                            {"mpBlockEnd", 1000}, {"capacity", 120000}, {"vendorWord", "0x0000"}};
  }
  return model;
}

}  // namespace

test_support::MachineEdit WithQc1600ThenQc1800Sata() {
  return [](json& machine) {
    // With default options this adds one QC1600 on a new AHCI controller and sets the clock scale,
    // so this edit does not set the scale itself.
    WithQc1600Sata({})(machine);
    // Default options describe a shipped drive: small size, locked NOR, SPI code.
    const Qc1800SataDrives second;
    const MakerSataDrive drive = Drive("QC18S0000001", second);
    // back() is the controller the QC1600 edit pushed last.
    machine["pci"].back()["disks"].push_back(MakerSataPortDisk(2, drive, Model(drive)));
  };
}

test_support::MachineEdit WithQc1800Sata(const Qc1800SataDrives& drives) {
  return [drives](json& machine) {
    machine["clock"]["scale"] = 100;
    if (drives.usbBridge) {
      const MakerSataDrive drive = Drive("QC18U0000001", drives);
      machine["pci"].push_back(MakerSataBehindBridge(drive, Model(drive)));
      return;
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    for (int i = 0; i < drives.count; ++i) {
      // For example, i = 0 gives "QC18S0000001" on disk 1, and i = 1 gives "QC18S0000002" on disk
      // 2.
      const MakerSataDrive drive = Drive("QC18S000000" + std::to_string(1 + i), drives);
      controller["disks"].push_back(
          MakerSataPortDisk(static_cast<DWORD>(1 + i), drive, Model(drive)));
    }
    machine["pci"].push_back(controller);
  };
}

}  // namespace road_test
