/*
 * Builds the simulated machine for the update road tests and answers questions about its routes.
 * AddDrives adds three QC1200 NVMe controllers, a USB host with four bridged QC1200s and an AHCI
 * SATA QC1200 to the "irst" machine. SelectMachine runs it during static initialization, and the
 * engine environment is registered afterwards with the result. Routes and SataRoute are fixed
 * tables. DriveInstance and DriveKey look each route up in the current machine's topology,
 * choosing the disk or the controller through BindsDisk.
 */
#include "road_machine.h"

#include "engine_environment.h"

#include <filesystem>

#include "sim/machine.h"
#include "sim/template_parts.h"
#include "test_machine.h"
#include "usb_bridge_devices.h"

namespace road_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace parts = sim::template_parts;

// One sector count is shared by every bridged drive and the SATA disk.
constexpr ULONGLONG kUsbSectors = 500118192;

json BridgedQc1200(int port) {
  // The serial is the prefix plus the port, so port 3 gives "QC12U000000003" and each bridged
  // drive stays distinct.
  return test_support::BridgedDrive("QC1200", "QC12U00000000" + std::to_string(port),
                                    "QRX QC1200 256GB", kFactoryRevision, kUsbSectors);
}

json DramLess(json drive) {
  drive["dramLess"] = true;
  return drive;
}

void AddDrives(json& machine) {
  // The idle checks and the bridges' waits run on the machine clock; a fast
  // clock keeps the road quick.
  machine["clock"]["scale"] = 100;
  machine["pci"].push_back(parts::Qc1200Controller("nvmeIn", 5, 3));
  json dramLess = parts::Qc1200Controller("nvmeDl", 6, 4);
  // Only the controller's model object gets the flag. DramLess works on its own copy, so the
  // result must be written back.
  dramLess["model"] = DramLess(dramLess["model"]);
  machine["pci"].push_back(dramLess);
  machine["pci"].push_back(parts::OfaDriver(parts::Qc1200Controller("nvmeOfa", 7, 5)));
  machine["pci"].push_back(parts::UsbHostController(
      "usb0", 4,
      json::array({test_support::UsbBridgeDevice(test_support::kMakerBridge, 1, "QB2100000000A1",
                                                 BridgedQc1200(1), 6),
                   test_support::UsbBridgeDevice(test_support::kAsmediaBridge, 2,
                                                 "MSFT30AA0000000000001", BridgedQc1200(2), 7),
                   test_support::UsbBridgeDevice(test_support::kJmicronBridge, 3, "DD564198838A0",
                                                 BridgedQc1200(3), 8),
                   test_support::UsbBridgeDevice(test_support::kMakerBridge, 4, "QB2100000000A4",
                                                 DramLess(BridgedQc1200(4)), 9)})));
  json ahci = parts::MakerAhciController("ahci0", 24);
  ahci["disks"].push_back(
      parts::SataDisk({.number = 10,
                       .vendor = "",
                       .product = "QUENRIX QC1200 256GB",
                       .revision = kFactoryRevision,
                       .serial = "QC12S00000000A0",
                       .sectors = kUsbSectors},
                      parts::MakerSataModel("QC1200", "QUENRIX QC1200 256GB", "QC12S00000000A0",
                                            kFactoryRevision, kUsbSectors)));
  machine["pci"].push_back(ahci);
}

const bool g_machineReady =
    !test_support::SelectMachine("irst", AddDrives, "fw-road-tests").empty();

// Registered here, after the machine is selected in this file's order.
const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new engine_test::EngineEnvironment(g_machineReady));

// RST and the bridges are reached through the drive's disk; a PCIe drive
// through its controller.
bool BindsDisk(const Route& route) {
  const sim::ControllerInfo* controller =
      sim::Machine::Current().GetTopology().FindController(route.key);
  // A key with no controller in the topology counts as disk-bound, as does a controller of another
  // kind. Only a found NVMe controller binds by controller.
  return controller == nullptr || controller->kind != sim::ControllerKind::Nvme;
}

}  // namespace

bool MachineReady() { return g_machineReady; }

const std::vector<Route>& Routes() {
  // 0x200000 is 2 MiB, the largest single download on most routes; RST caps it at 0x10000, which
  // is 64 KiB.
  constexpr DWORD kWhole = 0x200000;
  constexpr DWORD kRstCap = 0x10000;
  // The slot sits in CDW10 bits 0-2 and the commit action from bit 3, so 1 | 1<<3 = 0x09 and 1 |
  // 2<<3 = 0x11.
  constexpr DWORD kWindowsActivate = 0x09;  // slot 1, commit action 1
  constexpr DWORD kActivate = 0x11;         // slot 1, commit action 2
  // This is built once, on the first call. Fields follow Route's order: name, key, disk number,
  // usb, dramLess, command cap, commit CDW10. sata keeps its default false.
  static const std::vector<Route> routes = {
      {"Inbox", "nvmeIn", 3, false, false, kWhole, kWindowsActivate},
      {"InboxDramLess", "nvmeDl", 4, false, true, kWhole, kWindowsActivate},
      {"Ofa", "nvmeOfa", 5, false, false, kWhole, kActivate},
      {"IntelRst", "rst0", 1, false, false, kRstCap, kWindowsActivate},
      {"MakerBridge", "usb0.port1", 6, true, false, kWhole, kActivate},
      {"AsmediaBridge", "usb0.port2", 7, true, false, kWhole, kActivate},
      {"JmicronBridge", "usb0.port3", 8, true, false, kWhole, kActivate},
      {"MakerBridgeDramLess", "usb0.port4", 9, true, true, kWhole, kActivate},
  };
  return routes;
}

const Route& SataRoute() {
  // The only route with sata set; it has no command cap or commit value.
  static const Route route{"AhciSata", "ahci0", 10, false, false, 0, 0, true};
  return route;
}

const Route& RouteNamed(const std::string& name) {
  for (const Route& route : Routes()) {
    if (name == route.name) return route;
  }
  // An unknown name falls back to the first route ("Inbox") instead of failing.
  return Routes().front();
}

DEVINST DriveInstance(const Route& route) {
  const sim::Topology& topology = sim::Machine::Current().GetTopology();
  if (BindsDisk(route)) {
    const sim::DiskInfo* disk = topology.FindDiskByNumber(route.diskNumber);
    // Zero stands for a disk that is missing from the topology.
    return disk == nullptr ? 0 : disk->devInst;
  }
  const sim::ControllerInfo* controller = topology.FindController(route.key);
  return controller == nullptr ? 0 : controller->devInst;
}

bool RouteDevice(const Route& route, const std::string& traceDevice) {
  return sim::IsKeyUnder(traceDevice, route.key);
}

std::string DriveKey(const Route& route) {
  // USB and PCIe NVMe routes keep the route key. RST and AHCI use their disk's key, falling back
  // to the route key when disk diskNumber is absent.
  if (route.usb || !BindsDisk(route)) return route.key;
  const sim::DiskInfo* disk =
      sim::Machine::Current().GetTopology().FindDiskByNumber(route.diskNumber);
  return disk == nullptr ? route.key : disk->key;
}

}  // namespace road_test
