// The host-side cost of assembling the QC1200 line's update image (five
// package files read into the operation's buffer, the system block, the
// CRC trailer), reported as a ratio to one copy of the image's bytes from
// the operation's buffer in one go (host_cost.h).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "DebugPrint.h"
#include "MPTestOperation.h"
#include "UpdateImage.h"
#include "host_cost.h"
#include "platform/debug_sink.h"
#include "platform/path_map.h"
#include "test_machine.h"

namespace {

constexpr std::size_t kFirmwareBytes = 0x200000 - 0x4000;

const bool g_machineReady = !test_support::SelectMachine("default", {}, "fw-image-bench").empty();

void WritePackage(const std::filesystem::path& folder) {
  std::string firmware(kFirmwareBytes, '\0');
  for (std::size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 7 + 3);
  std::ofstream(folder / "bank_imem.ram", std::ios::binary) << firmware;
  for (const wchar_t* table : kUpdateTableFiles) {
    std::ofstream(folder / std::filesystem::path(table), std::ios::binary) << std::string(512, 'T');
  }
}

void BuildImage(benchmark::State& state) {
  if (!g_machineReady) {
    state.SkipWithError("no machine");
    return;
  }
  CreateDebugPrintLock();
  test_support::TempFolder folder("fw-image-bench");
  platform::SetDriveMapping(L'T', folder.Path());
  WritePackage(folder.Path());
  auto operation = std::make_unique<MPTestOperation>();
  operation->m_strBankImageName = L"bank_imem.ram";
  const std::size_t imageBytes = kFirmwareBytes + kImageTailBytes;
  bench_support::MeasureAgainstCopy(
      state, {operation->m_fwBuffer, imageBytes, imageBytes},
      [&] { return BuildUpdateImage(*operation, L"T:\\", UpdateImageForm::NvmeWithoutSpi) != 0; },
      [] { platform::debug::ClearCaptured(); });
  platform::RemoveDriveMapping(L'T');
  DeleteDebugPrintLock();
}
BENCHMARK(BuildImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
