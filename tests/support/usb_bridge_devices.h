// USB devices for machine.json: a bridge of one of the three kinds the
// device library serves (the maker's QB2100, ASMedia, JMicron) on a port of
// an xHCI controller, with a drive behind it and the disk it shows.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "win/types.h"

namespace test_support {

// What a bridge kind is known by: its model kind, USB IDs and the INQUIRY
// texts of its disk (vendor, product, revision).
struct UsbBridgeKind {
  const char* model;
  const char* vid;
  const char* pid;
  const char* vendor;
  const char* product;
  const char* revision;
};

inline constexpr UsbBridgeKind kMakerBridge{"qrx_bridge", "0x03FC",      "0x2100",
                                            "QRX",        "QB2100 NVMe", "2.01"};
inline constexpr UsbBridgeKind kAsmediaBridge{"asmedia_bridge", "0x174C",    "0x2362",
                                              "ASMT",           "2362 NVMe", "0"};
inline constexpr UsbBridgeKind kJmicronBridge{"jmicron_bridge", "0x152D", "0x0583",
                                              "JMicron",        "Tech",   "0204"};

// A bridged drive of the maker's: `family`, serial and model texts, factory
// revision and size; it activates a committed image at the controller reset.
[[nodiscard]] inline nlohmann::json BridgedDrive(const std::string& family,
                                                 const std::string& serial,
                                                 const std::string& model,
                                                 const std::string& revision, ULONGLONG sectors) {
  return {{"family", family},
          {"serial", serial},
          {"model", model},
          {"firmwareRevision", revision},
          {"capacityBlocks", sectors},
          {"activation", "controller"}};
}

// The QC1100 drive the USB tests put behind the bridge of `port`.
[[nodiscard]] inline nlohmann::json BridgedQc1100(int port, ULONGLONG sectors = 500118192) {
  return BridgedDrive("QC1100", "QC11U00000000" + std::to_string(port),
                      "QRX USB DRIVE " + std::to_string(port), "Q1100R10", sectors);
}

// The bridge on `port` with `drive` behind it, its disk numbered
// `diskNumber` and sized as the drive. `kind`'s INQUIRY texts name the
// disk; `inquiry` (same fields) overrides them for a bridge that shows
// another's names.
[[nodiscard]] inline nlohmann::json UsbBridgeDevice(const UsbBridgeKind& kind, int port,
                                                    const std::string& serial, nlohmann::json drive,
                                                    int diskNumber,
                                                    const UsbBridgeKind* inquiry = nullptr) {
  const UsbBridgeKind& names = inquiry != nullptr ? *inquiry : kind;
  const std::string model(kind.model);
  nlohmann::json bridge = {{"kind", model}};
  if (model == kMakerBridge.model) {
    bridge["product"] = "QB2100";
    bridge["revision"] = names.revision;
  } else {
    bridge["inquiry"] = {
        {"vendor", names.vendor}, {"product", names.product}, {"revision", names.revision}};
  }
  const ULONGLONG sectors = drive.value("capacityBlocks", ULONGLONG{0});
  bridge["drive"] = std::move(drive);
  const nlohmann::json disk = {{"number", diskNumber},     {"vendor", names.vendor},
                               {"product", names.product}, {"revision", names.revision},
                               {"sectors", sectors},       {"partition_style", "raw"}};
  return {{"port", port},
          {"vid", kind.vid},
          {"pid", kind.pid},
          {"serial", serial},
          {"bridge", model.substr(0, model.find('_'))},
          {"model", bridge},
          {"disk", disk}};
}

}  // namespace test_support
