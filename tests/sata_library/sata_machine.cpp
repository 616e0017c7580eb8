/*
 * Builds the "sata" simulated machine and gives its tests their shared helpers. `AddUsbDisks` adds
 * a USB host controller holding three disks to the machine description before the machine is
 * selected. `g_machineReady` runs that selection once, during static initialization.
 * `SataTest::SetUp` fails a test if the selection failed, then marks the trace window.
 * `AtaRequests` and `Calls` filter only the trace records written after that mark, and `TearDown`
 * closes every slot so no open handle carries into the next test.
 */
#include "sata_machine.h"

#include "QrxAtad.h"
#include "qc1100_sata_drives.h"
#include "sim/machine.h"
#include "sim/template_parts.h"
#include "test_machine.h"
#include "usb_bridge_devices.h"

namespace sata_test {
namespace {

using nlohmann::json;

// On "usb0": the QC1100 SATA drive behind a USB-SATA bridge, the maker's
// USB-NVMe bridge with a drive and a plain USB stick.
void AddUsbDisks(json& machine) {
  // The stick takes port 3. The SATA bridge device and the maker's bridge below take ports 1 and
  // 2.
  const json stick = {{"port", 3},
                      {"vid", "0x0781"},
                      {"pid", "0x5567"},
                      {"serial", "USBSTICK0003"},
                      {"product", "Cruzer Blade"},
                      {"bridge", ""},
                      {"disk",
                       {{"number", kUsbStickDisk},
                        {"vendor", "SanDisk"},
                        {"product", "Cruzer Blade"},
                        {"revision", "1.00"},
                        {"sectors", 30031872},
                        {"partition_style", "raw"}}}};
  machine["pci"].push_back(sim::template_parts::UsbHostController(
      "usb0", 4,
      json::array({test_support::Qc1100SataBehindBridge(
                       1, {.serial = "QC11U0000005", .disk = kUsbSataDisk}),
                   test_support::UsbBridgeDevice(test_support::kMakerBridge, 2, "QB2100SERIAL2",
                                                 test_support::BridgedQc1100(2), kUsbNvmeDisk),
                   stick})));
}

// Evaluated once per test binary, before any test runs. It is true only when `SelectMachine`
// returns a non-empty result.
const bool g_machineReady =
    !test_support::SelectMachine("sata", AddUsbDisks, "fw-sata-tests").empty();

}  // namespace

// Returns 0 when the current topology has no disk of that number.
DEVINST DiskInst(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? 0 : disk->devInst;
}

std::string DiskKey(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? std::string() : disk->key;
}

// The trailer is the revision padded with spaces, or cut, to exactly eight bytes. For example,
// "R1" becomes "R1" followed by six spaces. The image needs at least eight bytes to hold it.
std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes) {
  std::vector<BYTE> image(bytes);
  // Each byte is the low eight bits of i*13+5. For example, byte 20 is 265, which keeps 9.
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<BYTE>(i * 13 + 5);
  std::string trailer = revision;
  trailer.resize(8, ' ');
  std::copy(trailer.begin(), trailer.end(), image.end() - 8);
  return image;
}

void SataTest::SetUp() {
  ASSERT_TRUE(g_machineReady);
  Mark();
}

void SataTest::TearDown() {
  // Slots 0 to 15 are closed through both the Qa and Disk functions. Results are ignored because
  // most slots were never opened.
  for (int slot = 0; slot < 16; ++slot) {
    (void)QaClose(slot);
    (void)DiskClose(slot);
  }
}

std::vector<json> SataTest::AtaRequests(DWORD disk) const {
  std::vector<json> requests;
  const std::string key = DiskKey(disk);
  for (const json& record : window_.Records()) {
    // Only "io" records addressed to this disk's key are kept, and of those only the ones whose
    // decoded route is "ata".
    if (record.value("type", "") != "io" || record.value("device", "") != key) continue;
    const json decoded = record.value("decoded", json());
    if (decoded.is_object() && decoded.value("route", "") == "ata") requests.push_back(decoded);
  }
  return requests;
}

std::vector<json> SataTest::Calls(const std::string& function) const {
  std::vector<json> calls;
  for (const json& record : window_.Records()) {
    if (record.value("type", "") != "library-call") continue;
    // An empty name keeps every library-call record.
    if (!function.empty() && record.value("function", "") != function) continue;
    calls.push_back(record);
  }
  return calls;
}

}  // namespace sata_test
