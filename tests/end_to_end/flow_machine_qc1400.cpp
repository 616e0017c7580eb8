/*
 * Builds the machine edit that adds one QC1400 SATA drive to a flow machine, and the fixed LLF
 * package for it. Drive fills in the description from the options and a serial chosen by where the
 * drive sits. WithQc1400Sata puts the drive behind the USB bridge or on disk 1 of a new AHCI
 * controller. It uses MakerSataModel unchanged, with no keys of its own added.
 */
#include "flow_machine_qc1400.h"

#include <string>

#include "sata_flow_support.h"
#include "sim/template_parts.h"

namespace road_test {
namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr DWORD kDisk = 1;
constexpr ULONGLONG kSmallSectors = 0x80000;  // 256 MiB: no LLF information
constexpr char kProduct[] = "QUENRIX QC1400 256GB";
constexpr char kRevision[] = "S1400R10";

// The drive always reports the small size and never a locked NOR. bootsSpiCode is the inverse of
// romCode, so a ROM-code drive gets false.
MakerSataDrive Drive(const Qc1400SataDrive& drive, const std::string& serial) {
  return {.family = "QC1400",
          .product = kProduct,
          .revision = kRevision,
          .serial = serial,
          .sectors = kSmallSectors,
          .edition = drive.edition,
          .norLocked = false,
          .bootsSpiCode = !drive.romCode,
          .chips = {{0, 0}, {0, 1}}};
}

}  // namespace

test_support::MachineEdit WithQc1400Sata(const Qc1400SataDrive& drive) {
  return [drive](json& machine) {
    machine["clock"]["scale"] = 100;
    // The serial follows the placement, so a bridged drive and a port drive report different
    // serial numbers.
    const std::string serial = drive.usbBridge ? "QC14U0000001" : "QC14S0000001";
    if (drive.usbBridge) {
      const MakerSataDrive made = Drive(drive, serial);
      machine["pci"].push_back(MakerSataBehindBridge(made, MakerSataModel(made)));
      return;
    }
    json controller = parts::MakerAhciController("ahci1", 24);
    const MakerSataDrive made = Drive(drive, serial);
    controller["disks"].push_back(MakerSataPortDisk(kDisk, made, MakerSataModel(made)));
    machine["pci"].push_back(controller);
  };
}

// Takes no arguments: the test parameters, fw section and version are fixed for every QC1400 flow.
LlfPackage Qc1400Package() {
  LlfPackage package{
      "QC1400.bin", "bank_imem.ram", 0x31FC0, "S1400R10", {"DL_MODE=1", "LOW_POWER=0x3"}, true};
  // FlashVendorNum bits 12-15 other than 7: the plain chains.
  package.fwSection = {"0x004_4_FlashVendorNum=0x041D2010", "0x008_4_FLASHTYPE=0x00018A25",
                       "0x00C_4_SYS_BANKMAPPING=0x00000101"};
  return package;
}

}  // namespace road_test
