// The host-side cost of the whole update road: the QC1200 update job
// (UpdateFirmwareTask) with a 2 MiB image to a simulated drive on each
// route the device library serves (inbox, OFA, Intel RST, the maker's USB
// bridge, ASMedia, JMicron) - the mode check, the image from its package
// files, the idle checks and the pieces, the activation - reported as a
// ratio to the baseline copy of the image in the download's pieces
// (host_cost.h), without the time the simulated PC spends in its services:
// the drive's requests, the registry's writes, the file searches of the
// package's files (machine_time.h).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "DeviceLibraryImports.h"
#include "FlashwrightApp.h"
#include "FlashwrightDlg.h"
#include "Messages.h"
#include "OwnedText.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "QrxSSD.h"
#include "engine_startup.h"
#include "host_cost.h"
#include "platform/debug_sink.h"
#include "platform/machine_hooks.h"
#include "platform/path_map.h"
#include "sim/machine.h"
#include "sim/template_parts.h"
#include "test_machine.h"
#include "usb_bridge_devices.h"

namespace {

using nlohmann::json;
namespace parts = sim::template_parts;

constexpr DWORD kImageBytes = 0x200000;
constexpr DWORD kFirmwareBytes = kImageBytes - 0x4000;
constexpr ULONGLONG kUsbSectors = 500118192;

// The drives of the bench machine: the "irst" template's QC1200 behind
// Intel RST as disk 1, and one QC1200 on each other route.
enum class Route { Inbox, Ofa, Irst, Maker, Asmedia, Jmicron };
constexpr DWORD kIrstDisk = 1;
constexpr DWORD kMakerDisk = 5;
constexpr DWORD kAsmediaDisk = 6;
constexpr DWORD kJmicronDisk = 7;

json BridgedQc1200(int port) {
  return test_support::BridgedDrive("QC1200", "QC12U00000000" + std::to_string(port),
                                    "QRX QC1200 256GB", "C1200R10", kUsbSectors);
}

// On a clock so fast that the idle checks' waits cost no real time.
void AddDrives(json& machine) {
  machine["clock"]["scale"] = 1e6;
  machine["pci"].push_back(parts::Qc1200Controller("nvmeIn", 5, 3));
  machine["pci"].push_back(parts::OfaDriver(parts::Qc1200Controller("nvmeOfa", 6, 4)));
  machine["pci"].push_back(parts::UsbHostController(
      "usb0", 4,
      json::array(
          {test_support::UsbBridgeDevice(test_support::kMakerBridge, 1, "QB2100000000A1",
                                         BridgedQc1200(1), kMakerDisk),
           test_support::UsbBridgeDevice(test_support::kAsmediaBridge, 2, "MSFT30AA0000000000001",
                                         BridgedQc1200(2), kAsmediaDisk),
           test_support::UsbBridgeDevice(test_support::kJmicronBridge, 3, "DD564198838A0",
                                         BridgedQc1200(3), kJmicronDisk)})));
}

const bool g_machineReady =
    !test_support::SelectMachine("irst", AddDrives, "fw-road-bench").empty();

bool IsUsb(Route route) {
  return route == Route::Maker || route == Route::Asmedia || route == Route::Jmicron;
}

// The piece the download copies into its request on the route: the job's
// piece (128 KiB; 4 KiB through the USB bridges), cut to 64 KiB by Intel
// RST's firmware request.
std::size_t DownloadPieceBytes(Route route) {
  if (IsUsb(route)) return 4096;
  return route == Route::Irst ? 64 * 1024 : 128 * 1024;
}

DEVINST DriveInstance(Route route) {
  const sim::Topology& topology = sim::Machine::Current().GetTopology();
  const auto disk = [&](DWORD number) {
    const sim::DiskInfo* found = topology.FindDiskByNumber(number);
    return found == nullptr ? DEVINST{0} : found->devInst;
  };
  const auto controller = [&](const char* key) {
    const sim::ControllerInfo* found = topology.FindController(key);
    return found == nullptr ? DEVINST{0} : found->devInst;
  };
  switch (route) {
    case Route::Inbox: return controller("nvmeIn");
    case Route::Ofa: return controller("nvmeOfa");
    case Route::Irst: return disk(kIrstDisk);
    case Route::Maker: return disk(kMakerDisk);
    case Route::Asmedia: return disk(kAsmediaDisk);
    case Route::Jmicron: return disk(kJmicronDisk);
  }
  return 0;
}

// The package: a firmware that every drive accepts (its revision where
// each reads it), zero feature words, small tables.
void WritePackage(const std::filesystem::path& folder) {
  std::string firmware(kFirmwareBytes, '\0');
  for (DWORD i = 0; i < kFirmwareBytes; ++i) firmware[i] = static_cast<char>(i * 7 + 3);
  for (const DWORD offset : {0xFFFC0u, 0x33FC0u}) firmware.replace(offset, 8, "C12BEN01");
  firmware.replace(0x67FEC, 12, 12, '\0');
  std::ofstream(folder / "bank_imem.ram", std::ios::binary) << firmware;
  for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                            "parser_sequencer_index_table.bin", "seed_table.bin"}) {
    std::ofstream(folder / table, std::ios::binary) << std::string(512, 'T');
  }
}

// Drops what the job posted to the thread's queue, freeing owned texts.
void DrainPosts() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if ((msg.message == WM_UPDATE_FW_RESULT || msg.message == WM_UPDATE_SPI_RESULT) &&
        msg.lParam != 0) {
      const ReceivedText received(msg.lParam);
    }
  }
}

void Road(benchmark::State& state, Route route) {
  if (!g_machineReady) {
    state.SkipWithError("no machine");
    return;
  }
  platform::EnsureMachineLoaded();
  const test_support::TempFolder folder("fw-road-bench-pkg");
  WritePackage(folder.Path());
  platform::SetDriveMapping(L'T', folder.Path());
  engine_test::StartEngineServices();
  {
    CFlashwrightApp app;
    CFlashwrightDlg dialog;
    dialog.m_strFwPath = L"T:\\";
    dialog.m_bUsbDevices = IsUsb(route) ? 1 : 0;
    (void)NvmeSetUsbMode(IsUsb(route) ? 1 : 0);
    if (route == Route::Irst) {
      // The shell's scan puts the library on the RST route (for the rest
      // of the process: the RST bench runs last).
      DEVINST found[128] = {};
      int count = 0;
      (void)NvmeScanIrstDisk(found, &count, 0, 1);
    }
    QrxSSD drive(0, DriveInstance(route), SSD_INTERFACE_NVME);
    if (!drive.GetControllerInfo() || !drive.GetDiskInfo()) {
      state.SkipWithError("the drive does not answer");
    } else {
      MPTestOperationQC1200Nvme operation;
      operation.m_pOwnerWnd = &dialog;
      const bench_support::CopyShape shape{operation.m_fwBuffer, kImageBytes,
                                           DownloadPieceBytes(route)};
      bench_support::MeasureAgainstCopy(
          state, shape,
          [&] {
            operation.ResetState(0);
            operation.SetSsdDevice(0, &drive);
            return operation.UpdateFirmwareTask() != 0;
          },
          [] {
            DrainPosts();
            platform::debug::ClearCaptured();
          });
    }
    (void)NvmeSetUsbMode(0);
  }
  engine_test::StopEngineServices();
  platform::RemoveDriveMapping(L'T');
}

}  // namespace

BENCHMARK_CAPTURE(Road, inbox, Route::Inbox)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Road, ofa, Route::Ofa)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Road, maker_usb, Route::Maker)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Road, asmedia_usb, Route::Asmedia)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Road, jmicron_usb, Route::Jmicron)->Unit(benchmark::kMillisecond);
// Last: the library keeps to the RST route once its scan found a drive there.
BENCHMARK_CAPTURE(Road, irst, Route::Irst)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
