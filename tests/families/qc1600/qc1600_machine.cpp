/*
 * Builds the simulated SATA machine for these tests. Every AHCI controller gets the same set of
 * QC1600 and QC1800 drives, all made from one template and then varied by disk number: NOR locked,
 * not booting the SPI code, set efuse units, or a blank flash ID. The machine is selected once
 * during static initialization, and MachineReady passes that result to the QC1300 line's fixture.
 */
#include "qc1600_machine.h"

#include "engine_environment.h"

#include "nand_chips.h"
#include "sim/device_tree.h"
#include "sim/machine.h"
#include "sim/template_parts.h"

namespace qc1600_test {
namespace {

using nlohmann::json;
using test_support::Chip;
namespace parts = sim::template_parts;

constexpr ULONGLONG kSectors = 0x80000;  // 256 MiB

json Drive(DWORD number, const std::string& family) {
  // For example, number 3 and family "QC1600" give the serial "QC1600B30000000".
  const std::string serial = family + "B" + std::to_string(number) + "0000000";
  const std::string product = "QUENRIX " + family + " 256MB";
  json model = parts::MakerSataModel(family, product, serial, "S1600R10", kSectors);
  model["edition"] = 1;
  // Three chips in a grid of 2 channels by 8 CEs: channel 0 CEs 0 and 1, and channel 1 CE 0.
  model["nand"] = {{"channels", 2},
                   {"cesPerChannel", 8},
                   {"chips", json::array({Chip(0, 0), Chip(0, 1), Chip(1, 0)})}};
  model["systemBlock"] = {{"channels", 2},      {"ces", 2},           {"planes", 4},
                          {"mpBlockEnd", 1000}, {"capacity", 120000}, {"vendorWord", "0x3009"}};
  model["norLocked"] = false;
  return parts::SataDisk({.number = number,
                          .vendor = "",
                          .product = product,
                          .revision = "S1600R10",
                          .serial = serial,
                          .sectors = kSectors},
                         model);
}

void AddDrives(json& machine) {
  machine["clock"]["scale"] = 100;
  for (json& controller : machine["pci"]) {
    // A controller with no "kind" counts as not AHCI and gets no drives.
    if (controller.value("kind", "") != "ahci") continue;
    json& disks = controller["disks"];
    disks.push_back(Drive(kQc1600Disk, "QC1600"));
    disks.push_back(Drive(kQc1800Disk, "QC1800"));
    json locked = Drive(kLockedQc1600Disk, "QC1600");
    // This drive differs from the plain QC1600 drive only in its NOR lock.
    locked["model"]["norLocked"] = true;
    disks.push_back(std::move(locked));
    for (const auto& [number, family] :
         {std::pair{kRomQc1600Disk, "QC1600"}, std::pair{kRomQc1800Disk, "QC1800"}}) {
      json rom = Drive(number, family);
      rom["model"]["bootsSpiCode"] = false;
      disks.push_back(std::move(rom));
    }
    json romChain = Drive(kRomChainQc1600Disk, "QC1600");
    romChain["model"]["bootsSpiCode"] = false;
    // Word 12 is units 24 and 25.
    romChain["model"]["efuse"] = json::array({{{"index", 24}, {"value", 0x00010000}}});
    disks.push_back(std::move(romChain));
    disks.push_back(Drive(kChainQc1600Disk, "QC1600"));
    disks.push_back(Drive(kFailingChainQc1600Disk, "QC1600"));
    json blankId = Drive(kBlankIdRomQc1800Disk, "QC1800");
    blankId["model"]["bootsSpiCode"] = false;
    // A single chip on channel 0 CE 0 whose ID array is empty.
    blankId["model"]["nand"]["chips"] =
        json::array({{{"channel", 0}, {"ce", 0}, {"id", json::array()}}});
    disks.push_back(std::move(blankId));
    json allOnes = Drive(kAllOnesEfuseQc1600Disk, "QC1600");
    allOnes["model"]["bootsSpiCode"] = false;
    allOnes["model"]["efuse"] = json::array();
    // Sets the even units 0 through 22 (12 entries) to all ones; no other efuse unit is listed.
    for (int unit = 0; unit < 24; unit += 2) {
      allOnes["model"]["efuse"].push_back({{"index", unit}, {"value", 0xFFFFFFFF}});
    }
    disks.push_back(std::move(allOnes));
  }
}

// Initialized at namespace scope, so the machine is chosen before any test runs.
const bool g_machineReady = engine_test::SelectEngineMachine("sata", AddDrives, "fw-qc1600-tests");

}  // namespace
}  // namespace qc1600_test

// The QC1300 line's fixture binds the drives of this machine.
namespace qc1300_test {

bool MachineReady() { return qc1600_test::g_machineReady; }

}  // namespace qc1300_test
