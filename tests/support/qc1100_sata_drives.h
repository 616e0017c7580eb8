// QC1100 SATA drives for machine.json as the mass-production flows find
// them: SPI code in EA mode (or their ROM code), no system on their NAND (under 512 MiB, so no
// LLF information), on a port of an AHCI controller of their own or behind
// a USB-SATA bridge. One description for every test machine that runs the
// line's chains.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "sim/template_parts.h"
#include "win/types.h"

namespace test_support {

inline constexpr ULONGLONG kQc1100SataSectors = 1000000;

struct Qc1100SataForm {
  std::string serial;
  DWORD disk = 0;
  int edition = 0;           // 0 is edition A; 2 (C) unlocks its SPI first
  DWORD efuseFlashType = 0;  // burnt into efuse word 4 as the factory leaves it; 0: none
  bool romCode = false;      // no download tag in its NOR: it boots its ROM code
  // Its NAND holds a whole system: it runs its full firmware and shows its
  // full size (256 GB), over which it reports LLF information.
  bool wholeSystem = false;
};

inline constexpr ULONGLONG kQc1100SataWholeSectors = 500118192;

[[nodiscard]] inline ULONGLONG Qc1100SataSectors(const Qc1100SataForm& form) {
  return form.wholeSystem ? kQc1100SataWholeSectors : kQc1100SataSectors;
}

// The drive model ("qrx_sata").
[[nodiscard]] inline nlohmann::json Qc1100SataModel(const Qc1100SataForm& form) {
  nlohmann::json model = sim::template_parts::MakerSataModel(
      "QC1100", "QUENRIX QC1100 SATA", form.serial, "S1100R10", Qc1100SataSectors(form));
  model["formatted"] = form.wholeSystem;
  model["edition"] = form.edition;
  if (form.romCode) model["bootsSpiCode"] = false;
  if (form.efuseFlashType != 0) {
    char value[16];
    (void)std::snprintf(value, sizeof value, "0x%08X", static_cast<unsigned>(form.efuseFlashType));
    model["efuse"] = nlohmann::json::array({{{"index", 4}, {"value", value}}});
  }
  return model;
}

// The drive on a port of AHCI controller `key` (PCI device `device`) of its
// own, so that the rescan after a reboot finds it as the first of the
// maker's disks there.
[[nodiscard]] inline nlohmann::json Qc1100SataOnAhci(const std::string& key, DWORD device,
                                                     const Qc1100SataForm& form) {
  nlohmann::json controller = sim::template_parts::MakerAhciController(key, device);
  nlohmann::json disk = sim::template_parts::SataDisk({.number = form.disk,
                                                       .vendor = "",
                                                       .product = "QUENRIX QC1100 SATA",
                                                       .revision = "R10",
                                                       .serial = form.serial,
                                                       .sectors = Qc1100SataSectors(form)},
                                                      Qc1100SataModel(form));
  disk["partitions"] = nlohmann::json::array();
  controller["disks"].push_back(std::move(disk));
  return controller;
}

// The drive behind a USB-SATA bridge on root hub port `port`: the USB device
// entry of an xHCI controller (UsbHostController).
[[nodiscard]] inline nlohmann::json Qc1100SataBehindBridge(DWORD port, const Qc1100SataForm& form) {
  char usbSerial[16];
  (void)std::snprintf(usbSerial, sizeof usbSerial, "USBSATA%05u", static_cast<unsigned>(port));
  return {{"port", port},
          {"vid", "0x152D"},
          {"pid", "0x0578"},
          {"serial", usbSerial},
          {"product", "USB to ATA/ATAPI Bridge"},
          {"bridge", ""},
          {"model", Qc1100SataModel(form)},
          {"disk",
           {{"number", form.disk},
            {"vendor", "QUENRIX"},
            {"product", "QC1100 SATA 256GB"},
            {"revision", "2.01"},
            {"sectors", Qc1100SataSectors(form)},
            {"partition_style", "raw"}}}};
}

}  // namespace test_support
