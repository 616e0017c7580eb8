// The flow fixture with the QC1200 line's package beside the flow
// fixture's, DL_MODE set, and a QC1200 NVMe object bound to a drive as the
// worker binds one for a flow request.
#pragma once

#include <string>
#include <vector>

#include "DeviceState.h"
#include "Qc1200/MPTestOperationQC1200Nvme.h"
#include "Qc1200/Qc1200UpdateRecord.h"
#include "flash_test_support.h"
#include "flow_fixture.h"

namespace drive_test {

// The QC1200 NOR as the ROM code maps it.
inline constexpr DWORD kQc1200RecordUpper = 0xBFC7FA00;
inline constexpr DWORD kQc1200SettingsBlock = 0xBFC7FE00;
inline constexpr DWORD kQc1200DoneWord = 0xBFC7FF40;

inline std::string Text(const MPTestOperation& operation) {
  return platform::ToUtf8(operation.m_szMessage);
}

class Qc1200FlowTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    WritePackage();
    Configure({"DL_MODE=1"});
  }

  // The line's package files beside the flow fixture's.
  void WritePackage() {
    auto write = [this](const std::string& name, const std::vector<BYTE>& bytes) {
      WriteFile("pkg/" + name, std::string(bytes.begin(), bytes.end()));
    };
    write("QC1200.bin", spiImage_);
    write("bank_imem.ram", bankImage_);
    fcTables_.clear();
    BYTE seed = 0x66;
    for (const char* table : {"parser_table.bin", "sequencer_table.bin",
                              "parser_sequencer_index_table.bin", "seed_table.bin"}) {
      const std::vector<BYTE> bytes = Pattern(512, seed++);
      write(table, bytes);
      fcTables_.insert(fcTables_.end(), bytes.begin(), bytes.end());
    }
    write("banka1_llf.ram", banka1_);
  }

  // A fresh QC1200 object (or one of a subclass) on `key`, started as the
  // worker starts a flow.
  template <typename Flow = MPTestOperationQC1200Nvme>
  BOOL Start(const std::string& key, int state) {
    Flow& flow = BindFlow<Flow>(key);
    flow_ = &flow;
    return flow.StartOperationWithoutBridge(state);
  }
  MPTestOperationQC1200Nvme& Flow() { return *flow_; }

  // The drive's update record, as the whole-system chain left it, and the
  // tag word m_chTag beside the settings.
  void SeedRecord(const std::string& key, DWORD chTag) {
    BYTE record[kUpdateRecordBytes];
    UpdateRecordTexts texts;
    texts.serialNum = L"SN-0042";
    texts.packagePath = L"T:\\pkg\\";
    BuildUpdateRecord(texts, record);
    record_.assign(record, record + sizeof(record));
    ASSERT_TRUE(ControllerOf(key).WriteMemory(kQc1200RecordUpper, record_));
    ASSERT_TRUE(ControllerOf(key).WriteMemory(kQc1200SettingsBlock + 500, WordBytes(chTag)));
  }

  std::vector<BYTE> record_;
  // The four FC tables in their order, as the package holds them.
  std::vector<BYTE> fcTables_;

 private:
  MPTestOperationQC1200Nvme* flow_ = nullptr;
};

}  // namespace drive_test
