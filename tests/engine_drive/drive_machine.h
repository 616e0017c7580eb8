// The machine of the engine's drive operations: the "sata" machine (its
// QC1200 "nvme1" with D:, the system drive, and on "ahci0" a QC1300 (disk 2,
// E:), a QC1200 SATA drive (disk 3) and another vendor's disk 4) with:
//   NVMe QC1100 drives in each mode a controller boots into:
//     qcFull      full firmware (disk 5)
//     qcEa        SPI code, EA mode, no system on its NAND; edition C (disk 6)
//     qcRom       ROM code; strap 0xA0: bit 4 clear (disk 7)
//     qcForced    full firmware with the forced-LLF strap 0x10 (disk 8)
//     qcChips     SPI code (EA mode), flash chips on channels 0, 1 and 3, the
//                 flash type in efuse (disk 12)
//     qcRomChips  ROM code, GPIO7 strap clear, a chip of another part (disk 13)
//     qcFlow      SPI code, EA mode, no system on its NAND; edition A (disk 15)
//   qc12Spi       a QC1200 in EA mode with SPI code of version 0x23 (disk 14)
//   QC1200 NVMe drives for the line's flows, SPI code (EA mode), no system on
//   their NAND, two channels of two CEs, 1 GiB once formatted:
//     qc12Dram      with DRAM (disk 16)
//     qc12DramLess  DRAM-less (disk 17)
//   on ahci0, the maker's SATA drives whose disk names no maker:
//     disk 9    its model number names the maker
//     disk 10   only its IDENTIFY vendor words do
//   on "usb0", a USB-SATA bridge on port 2 whose disk names the maker (disk 11)
//   QC1100 NVMe drives in full firmware for the burn-in, their largest
//   transfer 128 KiB (qcBurn128K, disk 29), 3 MiB (qcBurn3M, disk 30) and
//   16 MiB (qcBurn16M, disk 31)
//   QC1100 SATA drives in EA mode, edition A, no system on their NAND:
//     disk 18   on "ahci1", an AHCI controller of its own
//     disk 19   behind a USB-SATA bridge on port 4 of "usb0"
//   both with the flash type in efuse; and one of edition C, nothing in its
//   efuse (disk 23, on "ahci2")
//   QC1100 SATA drives in their full firmware, a whole system on their NAND,
//   256 GB, the flash type in efuse: disk 43 on "ahci43", disk 44 behind a
//   USB-SATA bridge on port 1 of "usb43"
//   the step table's own drives, each in its SPI code with no system on its
//   NAND: NVMe stepQc11 (QC1100, disk 52), stepQc12 (QC1200, disk 53) and
//   stepQc15 (QC1500, disk 54); on "ahci-steps" the SATA disks of
//   kStepSataDisks, their NOR open to the host; a QC1100 SATA drive on
//   "ahci-steps11" (disk 55)
//   updQc11       a QC1100 in its full firmware for the update job (disk 56)
// The clock runs a hundred times faster than real time.
#pragma once

#include <cfgmgr32.h>

#include <string>

#include "machine_devices.h"

namespace drive_test {

inline constexpr char kFullDrive[] = "qcFull";
inline constexpr char kEaDrive[] = "qcEa";
inline constexpr char kRomDrive[] = "qcRom";
inline constexpr char kForcedDrive[] = "qcForced";
inline constexpr char kFlowDrive[] = "qcFlow";
inline constexpr DWORD kFlowDisk = 15;
inline constexpr DWORD kQc1300Disk = 2;
inline constexpr DWORD kQc1200SataDisk = 3;
inline constexpr DWORD kForeignDisk = 4;
inline constexpr DWORD kFullDisk = 5;
inline constexpr DWORD kModelMarkerDisk = 9;
inline constexpr DWORD kVendorMarkerDisk = 10;
inline constexpr DWORD kUsbDisk = 11;
inline constexpr char kUsbBridge[] = "usb0.port2";
inline constexpr DWORD kQc1100SataDisk = 18;
inline constexpr DWORD kQc1100UsbDisk = 19;
inline constexpr DWORD kQc1100EditionCDisk = 23;
inline constexpr char kQc1100UsbBridge[] = "usb0.port4";
inline constexpr DWORD kQc1100WholeSystemDisk = 43;
inline constexpr DWORD kQc1100WholeSystemUsbDisk = 44;

inline constexpr char kStepQc1100Drive[] = "stepQc11";
inline constexpr char kStepQc1200Drive[] = "stepQc12";
inline constexpr char kStepQc1500Drive[] = "stepQc15";
inline constexpr DWORD kStepQc1100SataDisk = 55;
// A QC1100 NVMe drive in its full firmware for the update job (disk 56).
inline constexpr char kUpdateQc1100Drive[] = "updQc11";
// The step table's SATA disks: a family of the QC1300 line and its edition
// (0 is A).
struct StepSata {
  DWORD disk;
  const char* family;
  int edition;
};
inline constexpr StepSata kStepSataDisks[] = {
    {45, "QC1300", 0}, {46, "QC1300", 1}, {47, "QC1300", 2},
    {48, "QC1400", 0}, {49, "QC1600", 1}, {50, "QC1800", 1},
};

[[nodiscard]] bool MachineReady();
// The present device instance of a device key (a device back from a reboot
// has a new one), of a controller, of a disk.
using test_support::DiskInstance;
using test_support::DiskKey;
using test_support::PresentInstance;
[[nodiscard]] inline DEVINST ControllerInstance(const std::string& key) {
  return PresentInstance(key);
}
// The NVMe drive model's controller, for reading back what reached its
// memory.
inline constexpr char kChipsDrive[] = "qcChips";
inline constexpr char kRomChipsDrive[] = "qcRomChips";
inline constexpr char kSpiLoaderDrive[] = "qc12Spi";
inline constexpr char kQc1200DramDrive[] = "qc12Dram";
inline constexpr char kQc1200DramLessDrive[] = "qc12DramLess";
inline constexpr char kBurnIn128KDrive[] = "qcBurn128K";
inline constexpr char kBurnIn3MDrive[] = "qcBurn3M";
inline constexpr char kBurnIn16MDrive[] = "qcBurn16M";
[[nodiscard]] inline sim::nvme::Controller& ControllerOf(const std::string& key) {
  return test_support::NvmeControllerOf(key);
}

}  // namespace drive_test
