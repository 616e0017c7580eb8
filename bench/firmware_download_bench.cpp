// The host-side cost of the firmware path: a 2 MiB image through
// NvmeSSD::FwDownload2 to a simulated drive on the inbox and OFA routes,
// reported as throughput and as a ratio to one memcpy of the same bytes
// (host_cost.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "device/NvmeSSD.h"
#include "host_cost.h"
#include "sim/machine.h"
#include "sim/template_parts.h"
#include "sim/topology.h"
#include "test_machine.h"

namespace {

using nlohmann::json;

constexpr std::size_t kImageBytes = 2u << 20;
constexpr DWORD kMaxTransfer = 0x200000;

// The default machine with its QC1200 as a QC1100 taking 2 MiB transfers,
// and the same drive again under the OFA miniport.
void SetUpDrives(json& machine) {
  for (json& controller : machine["pci"]) {
    if (!controller.contains("model") || controller["model"].value("kind", "") != "qrx_nvme")
      continue;
    controller["model"]["family"] = "QC1100";
    controller["model"]["max_transfer_length"] = kMaxTransfer;
  }
  json ofa = sim::template_parts::OfaDriver(sim::template_parts::Qc1200Controller("nvmeOfa", 6, 4));
  ofa["model"]["family"] = "QC1100";
  ofa["model"]["max_transfer_length"] = kMaxTransfer;
  machine["pci"].push_back(ofa);
}

const bool g_machineReady =
    !test_support::SelectMachine("default", SetUpDrives, "fw-bench").empty();

std::vector<BYTE> Image() {
  std::vector<BYTE> image(kImageBytes);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<BYTE>(i * 7 + 3);
  std::memcpy(image.data() + image.size() - 8, "Q1100R20", 8);
  return image;
}

DEVINST ControllerWithService(const wchar_t* service) {
  for (const sim::ControllerInfo& c : sim::Machine::Current().GetTopology().controllers) {
    if (c.kind == sim::ControllerKind::Nvme && c.model.value("kind", "") == "qrx_nvme" &&
        c.service == service) {
      return c.devInst;
    }
  }
  return 0;
}

void Download(benchmark::State& state, const wchar_t* service) {
  if (!g_machineReady) {
    state.SkipWithError("no machine");
    return;
  }
  NvmeSSD device;
  if (!device.OpenController(ControllerWithService(service))) {
    state.SkipWithError("open failed");
    return;
  }
  const std::vector<BYTE> image = Image();
  bench_support::MeasureAgainstMemcpy(state, kImageBytes, [&] {
    return device.FwDownload2(0, kImageBytes / 4, image.data()) != 0;
  });
  device.Close();
}

void BM_FirmwareDownloadInbox(benchmark::State& state) { Download(state, L"stornvme"); }
void BM_FirmwareDownloadOfa(benchmark::State& state) { Download(state, L"QrxNvme"); }

}  // namespace

BENCHMARK(BM_FirmwareDownloadInbox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirmwareDownloadOfa)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
