#include "sata_machine.h"

#include "QrxAtad.h"
#include "sim/machine.h"
#include "test_machine.h"

namespace sata_test {
namespace {

using nlohmann::json;

const bool g_machineReady = !test_support::SelectMachine("sata", {}, "fw-sata-tests").empty();

}  // namespace

DEVINST DiskInst(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? 0 : disk->devInst;
}

std::string DiskKey(DWORD number) {
  const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDiskByNumber(number);
  return disk == nullptr ? std::string() : disk->key;
}

std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes) {
  std::vector<BYTE> image(bytes);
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
  for (int slot = 0; slot < 16; ++slot) {
    (void)QaClose(slot);
    (void)DiskClose(slot);
  }
}

std::vector<json> SataTest::AtaRequests(DWORD disk) const {
  std::vector<json> requests;
  const std::string key = DiskKey(disk);
  for (const json& record : window_.Records()) {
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
    if (!function.empty() && record.value("function", "") != function) continue;
    calls.push_back(record);
  }
  return calls;
}

}  // namespace sata_test
