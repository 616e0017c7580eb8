// The host-side cost of the whole update road: the QC1200 update job
// (UpdateFirmwareTask) with a 2 MiB image to a simulated drive on the inbox
// route and behind the maker's USB bridge - the mode check, the image from
// its package files, the idle checks and the pieces, the activation -
// reported as a ratio to one memcpy of the image (host_cost.h).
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

constexpr DWORD kImageBytes = 0x200000;
constexpr DWORD kFirmwareBytes = kImageBytes - 0x4000;
// The bridged drive's disk number (the default machine's own disks come first).
constexpr DWORD kUsbDisk = 2;

// The default machine (its QC1200 "nvme1" on the inbox driver) with a
// QC1200 behind the maker's bridge, on a clock so fast that the
// idle checks' waits cost no real time.
void AddBridge(json& machine) {
  machine["clock"]["scale"] = 1e6;
  const json drive = test_support::BridgedDrive("QC1200", "QC12U0000000001", "QRX QC1200 256GB",
                                                "C1200R10", 500118192);
  machine["pci"].push_back(sim::template_parts::UsbHostController(
      "usb0", 4,
      json::array({test_support::UsbBridgeDevice(test_support::kMakerBridge, 1, "QB2100000000A1",
                                                 drive, kUsbDisk)})));
}

const bool g_machineReady =
    !test_support::SelectMachine("default", AddBridge, "fw-road-bench").empty();

// The package: a firmware that both kinds of drive accept (its revision
// where each reads it), zero feature words, small tables.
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

void Road(benchmark::State& state, bool usb) {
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
    dialog.m_bUsbDevices = usb ? 1 : 0;
    (void)NvmeSetUsbMode(usb ? 1 : 0);
    const sim::Topology& topology = sim::Machine::Current().GetTopology();
    const DEVINST instance = usb ? topology.FindDiskByNumber(kUsbDisk)->devInst
                                 : topology.FindController("nvme1")->devInst;
    QrxSSD drive(0, instance, SSD_INTERFACE_NVME);
    if (!drive.GetControllerInfo() || !drive.GetDiskInfo()) {
      state.SkipWithError("the drive does not answer");
    } else {
      MPTestOperationQC1200Nvme operation;
      operation.m_pOwnerWnd = &dialog;
      bench_support::MeasureAgainstMemcpy(state, kImageBytes, [&] {
        operation.ResetState(0);
        operation.SetSsdDevice(0, &drive);
        const BOOL done = operation.UpdateFirmwareTask();
        DrainPosts();
        platform::debug::ClearCaptured();
        return done != 0;
      });
    }
    (void)NvmeSetUsbMode(0);
  }
  engine_test::StopEngineServices();
  platform::RemoveDriveMapping(L'T');
}

void BM_UpdateRoadInbox(benchmark::State& state) { Road(state, false); }
void BM_UpdateRoadMakerBridge(benchmark::State& state) { Road(state, true); }

}  // namespace

BENCHMARK(BM_UpdateRoadInbox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateRoadMakerBridge)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
