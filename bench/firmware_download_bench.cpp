// The host library's cost of a firmware download: a 2 MiB image through
// NvmeSSD::FwDownload2 on each of the six routes (inbox, OFA, Intel RST, the
// maker's USB bridge, ASMedia, JMicron), with the adapter's default maximum
// transfer and with 2 MiB. The simulator's share (every call to the
// machine: the device requests with the drive's work, fault matching and the
// trace, and the registry, device tree and file searches; machine_time.h) is
// subtracted, and what is left is reported as a ratio to the baseline
// ("host_ratio"): the image copied as the download copies it, piece by
// piece into one reused request buffer (host_cost.h); "total_ratio" keeps
// the simulator in.
//
// The USB routes send pieces of 4096 bytes whatever the adapter's maximum,
// so they run once.
//
// Beside the download, one admin request on each route: Get Log Page of the
// SMART / Health log (512 bytes), measured against a copy of its bytes,
// whose "sim_us" is the simulator's time per admin request and whose
// "host_us" on the USB routes is the host's time per tunnelled request.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/NvmeSSD.h"
#include "host_cost.h"
#include "sim/drive_model.h"
#include "sim/machine.h"
#include "sim/template_parts.h"
#include "sim/topology.h"
#include "test_machine.h"

namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr std::size_t kImageBytes = 2u << 20;
constexpr DWORD kTwoMiB = 0x200000;
constexpr ULONGLONG kSectors = 1000215216;

enum class Route { Inbox, Ofa, Irst, Maker, Asmedia, Jmicron };

// Disk numbers of the bench machine's drives (0 and 1 are the template's).
constexpr DWORD kIrstDefaultDisk = 6;
constexpr DWORD kIrstTwoMiBDisk = 7;
constexpr DWORD kMakerDisk = 8;
constexpr DWORD kAsmediaDisk = 9;
constexpr DWORD kJmicronDisk = 10;

json Qc1100Model(const std::string& serial) {
  json model = parts::MakerDriveModel("QC1100", "QRX QC1100 512GB", serial, "Q1100R10", kSectors);
  model["max_transfer_length"] = kTwoMiB;  // the drive takes whole pieces up to 2 MiB
  return model;
}

json PcieController(const std::string& key, DWORD bus, DWORD disk, DWORD maxTransfer) {
  json controller = parts::Qc1200Controller(key, bus, disk);
  const std::string serial = "QC11B00000000" + std::to_string(disk);
  controller["model"] = Qc1100Model(serial);
  controller["model"]["max_transfer_length"] = maxTransfer;
  controller["disks"][0]["serial"] = serial + ".";
  return controller;
}

json IrstController(const std::string& key, DWORD bus, DWORD disk, DWORD maxTransfer) {
  json controller = parts::IntelRstController(key, bus);
  controller["model"]["max_transfer_length"] = maxTransfer;
  const std::string serial = "QC11R00000000" + std::to_string(disk);
  controller["disks"].push_back(parts::IrstDisk({.number = disk,
                                                 .vendor = "NVMe",
                                                 .product = "QRX QC1100 512GB",
                                                 .revision = "Q110",
                                                 .serial = serial + ".",
                                                 .sectors = kSectors},
                                                Qc1100Model(serial)));
  return controller;
}

json UsbDrive(DWORD disk) {
  return {{"family", "QC1100"},
          {"serial", "QC11U00000000" + std::to_string(disk)},
          {"model", "QRX QC1100 USB"},
          {"firmwareRevision", "Q1100R10"},
          {"capacityBlocks", kSectors}};
}

json UsbDisk(DWORD disk, const std::string& vendor, const std::string& product,
             const std::string& revision) {
  return {{"number", disk},       {"vendor", vendor},    {"product", product},
          {"revision", revision}, {"sectors", kSectors}, {"partition_style", "raw"}};
}

json MakerBridge(DWORD port, DWORD disk) {
  return {{"port", port},
          {"vid", "0x03FC"},
          {"pid", "0x2100"},
          {"serial", "QB2100000000B" + std::to_string(port)},
          {"bridge", "qrx"},
          {"model",
           {{"kind", "qrx_bridge"},
            {"product", "QB2100"},
            {"revision", "2.01"},
            {"drive", UsbDrive(disk)}}},
          {"disk", UsbDisk(disk, "QRX", "QB2100 NVMe", "2.01")}};
}

json VendorBridge(DWORD port, DWORD disk, const char* kind, const char* vid, const char* pid,
                  const std::string& serial, const std::string& vendor, const std::string& product,
                  const std::string& revision) {
  const std::string name(kind);
  return {{"port", port},
          {"vid", vid},
          {"pid", pid},
          {"serial", serial},
          {"bridge", name.substr(0, name.find('_'))},
          {"model",
           {{"kind", kind},
            {"inquiry", {{"vendor", vendor}, {"product", product}, {"revision", revision}}},
            {"drive", UsbDrive(disk)}}},
          {"disk", UsbDisk(disk, vendor, product, revision)}};
}

void AddDrives(json& machine) {
  json& pci = machine["pci"];
  pci.push_back(PcieController("inbox-default", 3, 2, sim::kDefaultMaxTransferLength));
  pci.push_back(PcieController("inbox-2mib", 4, 3, kTwoMiB));
  pci.push_back(
      parts::OfaDriver(PcieController("ofa-default", 5, 4, sim::kDefaultMaxTransferLength)));
  pci.push_back(parts::OfaDriver(PcieController("ofa-2mib", 6, 5, kTwoMiB)));
  pci.push_back(IrstController("rst-default", 7, kIrstDefaultDisk, sim::kDefaultMaxTransferLength));
  pci.push_back(IrstController("rst-2mib", 8, kIrstTwoMiBDisk, kTwoMiB));
  pci.push_back(parts::UsbHostController(
      "usb0", 4,
      json::array({MakerBridge(1, kMakerDisk),
                   VendorBridge(2, kAsmediaDisk, "asmedia_bridge", "0x174C", "0x2362",
                                "MSFT30AA0000000000009", "ASMT", "2362 NVMe", "0"),
                   VendorBridge(3, kJmicronDisk, "jmicron_bridge", "0x152D", "0x0583",
                                "DD564198838B0", "JMicron", "Tech", "0204")})));
}

const bool g_machineReady = !test_support::SelectMachine("default", AddDrives, "fw-bench").empty();

std::vector<BYTE> Image() {
  std::vector<BYTE> image(kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::memcpy(image.data() + image.size() - 8, "Q1100R20", 8);
  return image;
}

DEVINST ControllerOf(const std::string& key) {
  const sim::ControllerInfo* c = sim::Machine::Current().GetTopology().FindController(key);
  return c == nullptr ? 0 : c->devInst;
}

DEVINST DiskOf(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? 0 : disk->devInst;
}

// Opens the route's drive with the library's modes set for it.
int Open(NvmeSSD& device, Route route, bool twoMiB) {
  SetUsbMode(route == Route::Maker || route == Route::Asmedia || route == Route::Jmicron ? 1 : 0);
  SetIrstMode(route == Route::Irst ? 1 : 0);
  switch (route) {
    case Route::Inbox:
      return device.OpenController(ControllerOf(twoMiB ? "inbox-2mib" : "inbox-default"));
    case Route::Ofa:
      return device.OpenController(ControllerOf(twoMiB ? "ofa-2mib" : "ofa-default"));
    case Route::Irst:
      return device.OpenIrstDisk(DiskOf(twoMiB ? kIrstTwoMiBDisk : kIrstDefaultDisk));
    case Route::Maker: return device.OpenUsbDisk(DiskOf(kMakerDisk));
    case Route::Asmedia: return device.OpenUsbDisk(DiskOf(kAsmediaDisk));
    case Route::Jmicron: return device.OpenUsbDisk(DiskOf(kJmicronDisk));
  }
  return 0;
}

// The piece the download copies into its request on the route: the
// adapter's maximum transfer, capped by the driver's firmware request
// (64 KiB behind Intel RST); 4 KiB through the USB bridges.
std::size_t DownloadPieceBytes(Route route, bool twoMiB) {
  switch (route) {
    case Route::Inbox:
    case Route::Ofa: return twoMiB ? kTwoMiB : sim::kDefaultMaxTransferLength;
    case Route::Irst: return 64 * 1024;
    case Route::Maker:
    case Route::Asmedia:
    case Route::Jmicron: break;
  }
  return 4096;
}

// Measures `work` (given the route's opened drive) against the baseline
// copy of `shape`, then closes the drive.
template <typename Work>
void MeasureOnRoute(benchmark::State& state, Route route, bool twoMiB,
                    const bench_support::CopyShape& shape, Work&& work) {
  if (!g_machineReady) {
    state.SkipWithError("no machine");
    return;
  }
  NvmeSSD device;
  if (!Open(device, route, twoMiB)) {
    state.SkipWithError("open failed");
    return;
  }
  bench_support::MeasureAgainstCopy(state, shape, [&] { return work(device); });
  device.SetCloseEnable(1);
  device.Close();
}

void BM_FirmwareDownload(benchmark::State& state, Route route, bool twoMiB) {
  const std::vector<BYTE> image = Image();
  const bench_support::CopyShape shape{image.data(), kImageBytes,
                                       DownloadPieceBytes(route, twoMiB)};
  MeasureOnRoute(state, route, twoMiB, shape, [&](NvmeSSD& device) {
    return device.FwDownload2(0, kImageBytes / 4, image.data()) != 0;
  });
}

constexpr DWORD kSmartLogId = 0x02;
constexpr DWORD kSmartLogBytes = 512;

void BM_SmartLogPage(benchmark::State& state, Route route) {
  std::vector<BYTE> log(kSmartLogBytes);
  const bench_support::CopyShape shape{log.data(), kSmartLogBytes, kSmartLogBytes};
  MeasureOnRoute(state, route, false, shape, [&](NvmeSSD& device) {
    return device.GetLog(kSmartLogId, kSmartLogBytes, log.data()) != 0;
  });
}

}  // namespace

BENCHMARK_CAPTURE(BM_SmartLogPage, inbox, Route::Inbox)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmartLogPage, ofa, Route::Ofa)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmartLogPage, irst, Route::Irst)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmartLogPage, maker_usb, Route::Maker)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmartLogPage, asmedia_usb, Route::Asmedia)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SmartLogPage, jmicron_usb, Route::Jmicron)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, inbox_default, Route::Inbox, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, inbox_2mib, Route::Inbox, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, ofa_default, Route::Ofa, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, ofa_2mib, Route::Ofa, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, irst_default, Route::Irst, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, irst_2mib, Route::Irst, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, maker_usb, Route::Maker, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, asmedia_usb, Route::Asmedia, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirmwareDownload, jmicron_usb, Route::Jmicron, false)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
