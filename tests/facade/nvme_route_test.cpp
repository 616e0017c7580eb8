// The facade's NVMe side (interface kind 0): its calls go to the device
// library's first export family, never to the SATA library, and identify the
// QC1200 controller of the machine by its PCI device ID.
#include <string>
#include <vector>

#include "facade_machine.h"
#include "sim/machine.h"

namespace facade_test {
namespace {

using nlohmann::json;

DEVINST Controller(const std::string& key) {
  const sim::ControllerInfo* controller = sim::Machine::Current().GetTopology().FindController(key);
  return controller == nullptr ? 0 : controller->devInst;
}

// Every decoded NVMe command in a trace record, wherever the route put it.
void CollectCommands(const json& node, std::vector<json>& out) {
  if (node.is_object()) {
    if (node.contains("opcode") && node.contains("cdw10")) out.push_back(node);
    for (const auto& [key, value] : node.items()) CollectCommands(value, out);
  } else if (node.is_array()) {
    for (const json& value : node) CollectCommands(value, out);
  }
}

TEST_F(FacadeTest, NvmeControllerIsIdentifiedThroughTheDeviceLibrary) {
  QrxSSD device;
  device.init(0, Controller("nvme1"), SSD_INTERFACE_NVME);
  ASSERT_TRUE(device.GetControllerInfo());
  EXPECT_EQ(device.m_strInterface, L"NVMe");
  EXPECT_EQ(device.m_strVendorId, L"1FAB");
  EXPECT_EQ(device.m_strDeviceId, L"4C22");
  EXPECT_EQ(device.m_strDriverName, L"stornvme");
  ASSERT_TRUE(device.GetDiskInfo());
  EXPECT_EQ(device.IcTypeCode, 4);  // by the device ID
  EXPECT_EQ(device.IcEdition, 1);
  EXPECT_EQ(device.m_lbaCount, 1000215216u);
  EXPECT_TRUE(Calls().empty());  // nothing went to the SATA library
}

TEST_F(FacadeTest, NvmeFirmwarePieceGoesInDwords) {
  QrxSSD device;
  device.init(0, Controller("nvme1"), SSD_INTERFACE_NVME);
  ASSERT_EQ(device.DeviceOpen(), 1);
  std::vector<BYTE> piece(0x10000, 0x5A);
  // The drive takes an image's pieces in order: the first piece, then the
  // one under test.
  ASSERT_EQ(device.DeviceFwDownload(0, 0x10000, piece.data()), 1);
  Mark();
  ASSERT_EQ(device.DeviceFwDownload(0x10000, 0x10000, piece.data()), 1);
  std::vector<json> commands;
  for (const json& record : window_.Records()) {
    if (record.value("type", "") == "io")
      CollectCommands(record.value("decoded", json()), commands);
  }
  bool found = false;
  for (const json& command : commands) {
    if (command.value("opcode", "") != "0x11") continue;
    found = true;
    EXPECT_EQ(command["cdw10"], "0x3FFF");  // dwords - 1
    EXPECT_EQ(command["cdw11"], "0x4000");  // offset in dwords
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(Calls().empty());
  (void)device.DeviceClose();
}

}  // namespace
}  // namespace facade_test
