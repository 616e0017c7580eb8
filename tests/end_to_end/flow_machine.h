// The drives of the LLF and MP flows on a machine of the test's own: the
// "foreign-only" template (another vendor's system drive) with one of the
// maker's drives as the program's only listed drive, and what the flow left
// in that drive's memory, read back between two runs of the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_machine.h"
#include "win/types.h"

namespace road_test {

inline constexpr char kFlowTemplate[] = "foreign-only";
// The key of the flow's drive: an NVMe controller, or a SATA disk.
inline constexpr char kFlowNvme[] = "nvme1";
inline constexpr char kFlowAhciDisk[] = "ahci1.disk0";
inline constexpr char kFlowUsbBridge[] = "usb0.port2";

// How a QC1100 NVMe drive boots and what it is made of.
struct Qc1100NvmeDrive {
  bool spiCode = true;     // its NOR holds SPI code (EA mode); else its ROM code runs
  int edition = 2;         // 2 is edition C, which unlocks its SPI first
  bool formatted = false;  // the system on its NAND: full firmware, full size
};
// A QC1200 NVMe drive, in EA mode with no system on its NAND unless formatted.
struct Qc1200NvmeDrive {
  bool dramLess = false;
  bool formatted = false;  // the system on its NAND: full firmware, full size
};

// A QC1100 SATA drive in EA mode or in its ROM code (edition A, no system on
// its NAND), on a port of an AHCI controller or behind a USB-SATA bridge
// (port 2 of "usb0").
struct Qc1100SataDrive {
  bool usbBridge = false;
  DWORD efuseFlashType = 0;  // the flash type the factory burnt into efuse; 0: none
  bool romCode = false;      // it boots its ROM code (no download tag in its NOR)
  bool wholeSystem = false;  // its NAND holds a whole system; it runs its full firmware
};

// Machine edits that add the flow's drive, under the maker's OFA miniport
// (the flow request leaves its driver as it is).
[[nodiscard]] test_support::MachineEdit WithQc1100Nvme(const Qc1100NvmeDrive& drive);
[[nodiscard]] test_support::MachineEdit WithQc1200Nvme(const Qc1200NvmeDrive& drive);
[[nodiscard]] test_support::MachineEdit WithQc1100Sata(const Qc1100SataDrive& drive);

// The flow's drive model's controller memory, read from the machine's
// drive state while no program runs: `bytes` from `address`, empty when
// the drive or its memory cannot be read.
[[nodiscard]] std::vector<BYTE> DriveMemory(const std::filesystem::path& machineFolder,
                                            const std::string& key, DWORD address, DWORD bytes);

// Leaves `bytes` in the drive's controller memory, as an earlier run or the
// factory would have; false when the drive cannot take them.
bool SetDriveMemory(const std::filesystem::path& machineFolder, const std::string& key,
                    DWORD address, const std::vector<BYTE>& bytes);

// The mark the program keeps beside a drive's pending work for drive `key`
// (an NVMe controller's key): its model, serial number and device instance,
// a tab between two, as the drive reports them now; empty when the machine
// has no such drive.
[[nodiscard]] std::string DriveMarkText(const std::filesystem::path& machineFolder,
                                        const std::string& key);

}  // namespace road_test
