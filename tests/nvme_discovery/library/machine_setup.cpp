// The discovery machine of this test program (see discovery_machine.h), with
// more USB disks behind no bridge the library knows, one for each name rule
// of the USB scan (and a few that nearly match one):
//   port  VID:PID    disk (vendor, product)    the rule that decides
//   6     1234:5678  Generic NVME Enclosure    2: "NVME" in the disk ID
//   7     1234:5679  JMicron Generic           3: "JM" in the disk ID
//   8     1234:0583  VORNA Drive               4: "VORNA" and PID_0583
//   9     0E7B:0562  Generic External          5: VID_0E7B and PID_0562
//   10    152D:0580  Generic Portable          6: VID_152D and PID_0580
//   11    174C:1F00  Generic USB3 Bridge       7: VID_174C and PID_1F00
//   12    174C:9999  Generic Other             none (no listed PID)
//   13    1234:0584  VORNA Drive2              none (not PID_0583)
//   14    1234:5680  QRX TK520 NVMe            1: the maker's name, no bridge answers
//   15    1234:5681  QRX QB2000 NVMe           1: the same
#include "discovery_machine.h"
#include "test_machine.h"

namespace {

using nlohmann::json;

json PlainUsbDisk(int port, const char* vid, const char* pid, const std::string& vendor,
                  const std::string& product) {
  return {{"port", port},
          {"vid", vid},
          {"pid", pid},
          {"serial", "RULE0000000" + std::to_string(port)},
          {"product", product},
          {"bridge", ""},
          {"disk",
           {{"number", port + 6},
            {"vendor", vendor},
            {"product", product},
            {"revision", "1.00"},
            {"sectors", 62500000},
            {"partition_style", "raw"}}}};
}

void AddRuleDisks(json& machine) {
  json* host = test_support::UsbHost(machine);
  if (host == nullptr) return;
  (*host)["usb"]["ports"] = 16;
  json& devices = (*host)["usb"]["devices"];
  devices.push_back(PlainUsbDisk(6, "0x1234", "0x5678", "Generic", "NVME Enclosure"));
  devices.push_back(PlainUsbDisk(7, "0x1234", "0x5679", "JMicron", "Generic"));
  devices.push_back(PlainUsbDisk(8, "0x1234", "0x0583", "VORNA", "Drive"));
  devices.push_back(PlainUsbDisk(9, "0x0E7B", "0x0562", "Generic", "External"));
  devices.push_back(PlainUsbDisk(10, "0x152D", "0x0580", "Generic", "Portable"));
  devices.push_back(PlainUsbDisk(11, "0x174C", "0x1F00", "Generic", "USB3 Bridge"));
  devices.push_back(PlainUsbDisk(12, "0x174C", "0x9999", "Generic", "Other"));
  devices.push_back(PlainUsbDisk(13, "0x1234", "0x0584", "VORNA", "Drive2"));
  devices.push_back(PlainUsbDisk(14, "0x1234", "0x5680", "QRX", "TK520 NVMe"));
  devices.push_back(PlainUsbDisk(15, "0x1234", "0x5681", "QRX", "QB2000 NVMe"));
}

[[maybe_unused]] const bool g_ready = discovery_test::PrepareMachine(AddRuleDisks);

}  // namespace
