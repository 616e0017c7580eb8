#include "drive_fixture.h"

#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

using nlohmann::json;

DWORD Field(const json& command, const char* name) {
  const json value = command.value(name, json());
  if (value.is_string())
    return static_cast<DWORD>(std::stoul(value.get<std::string>(), nullptr, 16));
  return value.is_number() ? value.get<DWORD>() : 0xFFFFFFFF;
}

// Every decoded NVMe command in a trace record, wherever the route put it.
void CollectCommands(const json& node, std::vector<json>& out) {
  if (node.is_object()) {
    if (node.contains("opcode") && node.contains("cdw10")) {
      out.push_back(node);
      return;
    }
    for (const auto& item : node.items()) CollectCommands(item.value(), out);
  } else if (node.is_array()) {
    for (const json& value : node) CollectCommands(value, out);
  }
}

}  // namespace

std::vector<BYTE> Pattern(std::size_t length, BYTE seed) {
  std::vector<BYTE> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<BYTE>(seed + i * 7);
  return bytes;
}

void DriveTest::SetUp() {
  engine_test::EngineTest::SetUp();
  ASSERT_TRUE(MachineReady());
  sim::Machine::Current().GetFaults().Clear();
}

void DriveTest::TearDown() {
  (void)ssd_.DeviceClose();
  sim::Machine::Current().GetFaults().Clear();
  engine_test::EngineTest::TearDown();
}

void DriveTest::BindNvme(const std::string& key) {
  key_ = key;
  ssd_.Reset();
  ssd_.init(0, ControllerInstance(key), SSD_INTERFACE_NVME);
  ASSERT_NE(ssd_.m_devInst, 0u) << key;
  ASSERT_TRUE(ssd_.GetControllerInfo()) << key;
  ASSERT_TRUE(ssd_.GetDiskInfo()) << key;
  Dialog().m_strFwPath = L"T:\\pkg\\";
  operation_ = NewOperation();
  operation_->ResetState(0);
  operation_->SetSsdDevice(0, &ssd_);
  (void)TakePosts();
  platform::debug::ClearCaptured();
  Mark();
}

std::vector<VendorCommand> DriveTest::VendorCommands() const {
  std::vector<VendorCommand> commands;
  for (const json& record : window_.RecordsFromFiles()) {
    if (record.value("type", "") != "io" || !sim::IsKeyUnder(record.value("device", ""), key_))
      continue;
    std::vector<json> decoded;
    CollectCommands(record.value("decoded", json()), decoded);
    for (const json& command : decoded) {
      if (!command.contains("sub")) continue;
      const bool ok = Field(command, "sct") == 0 && Field(command, "sc") == 0;
      commands.push_back({Field(command, "opcode"), Field(command, "sub"), Field(command, "cdw12"),
                          Field(command, "cdw13") & 0xFFFF, ok});
    }
  }
  return commands;
}

std::vector<BYTE> DriveTest::Memory(DWORD address, DWORD length) const {
  std::vector<BYTE> bytes(length);
  EXPECT_TRUE(ControllerOf(key_).ReadMemory(address, bytes)) << std::hex << address;
  return bytes;
}

void DriveTest::AddFault(json entry) const {
  entry["device"] = key_;
  std::string error;
  const auto rule = sim::FaultRule::FromJson(entry, &error);
  ASSERT_TRUE(rule.has_value()) << error;
  sim::Machine::Current().GetFaults().Add(*rule);
}

}  // namespace drive_test
