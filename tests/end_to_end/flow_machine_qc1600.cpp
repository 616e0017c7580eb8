/*
 * Builds the QC1600 SATA drives of the flows. Serial derives each drive's serial number from its
 * placement and index. Drive and Model both take that serial, so each disk on the controller is
 * described and modelled under its own number. Disk joins them into a port disk numbered from 1.
 * WithQc1600Sata adds the one bridged drive alone, or `count` disks on one AHCI controller,
 * optionally with a weak-SPI fault on the first disk.
 */
#include "flow_machine_qc1600.h"

#include <string>

#include "sata_flow_support.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSmallSectors = 0x80000;    // 256 MiB: no LLF information
constexpr ULONGLONG kWholeSectors = 500118192;  // 256 GB
constexpr char kProduct[] = "QUENRIX QC1600 256GB";
constexpr char kRevision[] = "S1600R10";

// A whole-system drive reports its full size; any other drive reports the small size.
ULONGLONG Sectors(const Qc1600SataDrive& drive) {
  return drive.wholeSystem ? kWholeSectors : kSmallSectors;
}

MakerSataDrive Drive(const Qc1600SataDrive& drive, const std::string& serial) {
  return {.family = "QC1600",
          .product = kProduct,
          .revision = kRevision,
          .serial = serial,
          .sectors = Sectors(drive),
          .formatted = drive.wholeSystem,
          .bootsSpiCode = !drive.romCode,
          .chips = {{0, 0}, {0, 1}, {1, 0}}};
}

json Model(const Qc1600SataDrive& drive, const std::string& serial) {
  // Drive is rebuilt here from the same serial, so the model matches the description passed to
  // MakerSataPortDisk.
  json model = MakerSataModel(Drive(drive, serial));
  // A whole system without SPI code: its ROM code starts the system.
  if (drive.romCode && drive.wholeSystem) model["romBootsSystem"] = true;
  if (drive.efuseWord12 != 0) {
    // Two 16-bit units a word: word 12 is unit 24.
    model["efuse"] = json::array({{{"index", 24}, {"value", drive.efuseWord12}}});
  }
  // The system the package's configuration formatted: its capacity and the
  // first four die-mapping words, by which the program finds that
  // configuration again.
  json mapping = json::array({0x060C0800u, 0x0E040A02u, 0x07030901u, 0x0F0D0B05u});
  // The four known die-mapping words are padded with twelve zeros to sixteen words.
  for (int i = 4; i < 16; ++i) mapping.push_back(0);
  // The system block is set whatever the options are, not only when wholeSystem is true.
  model["systemBlock"] = {{"channels", 2},         {"ces", 2},
                          {"planes", 4},           {"mpBlockEnd", 1000},
                          {"capacity", 500118191}, {"vendorWord", "0x2010"},
                          {"mapping", mapping}};
  return model;
}

std::string Serial(const Qc1600SataDrive& drive, int index) {
  // For example, index 0 on the AHCI controller gives "QC16S0000001", index 1 gives
  // "QC16S0000002", and a bridged drive gives "QC16U0000001".
  return std::string("QC16") + (drive.usbBridge ? "U" : "S") + "000000" + std::to_string(index + 1);
}

json Disk(const Qc1600SataDrive& drive, int index) {
  const std::string serial = Serial(drive, index);
  // Port numbers start at 1, so index 0 becomes disk 1.
  return MakerSataPortDisk(static_cast<DWORD>(1 + index), Drive(drive, serial),
                           Model(drive, serial));
}

}  // namespace

test_support::MachineEdit WithQc1600Sata(const Qc1600SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    if (drive.usbBridge) {
      machine["pci"].push_back(
          MakerSataBehindBridge(Drive(drive, Serial(drive, 0)), Model(drive, Serial(drive, 0))));
      return;
    }
    // Checked only on the AHCI path, since the bridged drive returns before this point. The
    // assignment replaces any faults array already on the machine, and the fault names only
    // kFlowAhciDisk, the first drive.
    if (drive.weakSpiProgram) {
      machine["faults"] =
          json::array({{{"kind", "weak_spi_program"}, {"device", kFlowAhciDisk}, {"nth", 0}}});
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    // A count of zero or less leaves the controller with no disks.
    for (int i = 0; i < drive.count; ++i) controller["disks"].push_back(Disk(drive, i));
    machine["pci"].push_back(controller);
  };
}

}  // namespace road_test
