// NVMe commands tunnelled through the simulated ASMedia and JMicron bridges
// on the real path: the library's tunnel forms, the SCSI sender,
// DeviceIoControl on the bridged disk, the bridge, the controller behind it.
// The trace shows the exact CDBs and the command the controller received.
#include <string>
#include <vector>

#include "tunnel_machine.h"

namespace {

using namespace tunnel_test;

using StandardForm = int (VendorOperation::*)(HANDLE, DWORD, BYTE, DWORD, DWORD, DWORD, void*,
                                              DWORD);
using VendorForm = int (VendorOperation::*)(HANDLE, BYTE, DWORD, DWORD, DWORD, void*, DWORD);
using StandardNoDataForm = int (VendorOperation::*)(HANDLE, DWORD, BYTE, DWORD, DWORD, DWORD);
using VendorNoDataForm = int (VendorOperation::*)(HANDLE, DWORD, BYTE, DWORD, DWORD, DWORD);

constexpr BYTE kIdentify = 0x06;
constexpr BYTE kGetLogPage = 0x02;
constexpr BYTE kVendorRead = 0xFA;
constexpr BYTE kVendorWrite = 0xFB;
constexpr DWORD kRamAddress = 0x80040000;  // controller RAM after the NOR window
constexpr DWORD kUnmappedAddress = 0x40000000;

struct Bridge {
  const char* name;
  const char* disk;
  StandardForm standardRead;
  VendorForm vendorRead;
  VendorForm vendorWrite;
  const wchar_t* standardReadName;
  // Get Log Page as the standard operations send it on this bridge.
  DWORD logNsid;
  DWORD logCdw10;
  std::vector<std::string> identifyCdbs;
  std::vector<std::string> logCdbs;
  std::string write600DataCdb;
  std::string read100DataCdb;
  // How the form logs a completion with SC 2 (Invalid Field).
  const wchar_t* failedStatusLine;
  StandardNoDataForm standardNoData;
  VendorNoDataForm vendorNoData;  // the form with the NSID first
  std::vector<std::string> noDataCdbs;
};

const Bridge kAsmedia{"Asmedia",
                      kAsmediaDisk,
                      &VendorOperation::AsUsbNvmeStandardRead,
                      &VendorOperation::AsUsbNvmeVendorRead,
                      &VendorOperation::AsUsbNvmeVendorWrite,
                      L"VendorOperation::AsUsbNvmeStandardRead",
                      0,
                      0x02,
                      {"EA5A8000010000000000000000400000", "EB5A8100010000000000000010000000",
                       "EB5A8200010000000000000000100000"},
                      {"EA5A8000010000000000000000400000", "EB5A8100010000000000000002000000",
                       "EB5A8200010000000000000000100000"},
                      "EA5A8100020000000000000004000000",
                      "EB5A8100010000000000000002000000",
                      L" -> Get cpl error! pCplDword3->SF.SC: 2\n",
                      &VendorOperation::AsUsbNvmeStandardNoData,
                      &VendorOperation::AsUsbNvmeVendorNoData,
                      {"EA5A8000000000000000000000400000", "EB5A8100000000000000000000000000",
                       "EB5A8200000000000000000000100000"}};

const Bridge kJmicron{
    "Jmicron",
    kJmicronDisk,
    &VendorOperation::JmUsbNvmeStandardRead,
    &VendorOperation::JmUsbNvmeVendorRead,
    &VendorOperation::JmUsbNvmeVendorWrite,
    L"VendorOperation::JmUsbNvmeStandardRead",
    0xFFFFFFFF,
    0x02 + 127 * 0x10000,
    {"A18000000200000000000000", "A18200001000000000000000", "A18F00000200000000000000"},
    {"A18000000200000000000000", "A18200000200000000000000", "A18F00000200000000000000"},
    "A18300000400000000000000",
    "A18200000200000000000000",
    // The status word's two bytes: SC 2 above the clear phase tag, DNR.
    L" -> DW0: 0x00000000, SC: 4, SCT: 128\n",
    &VendorOperation::JmUsbNvmeStandardNoData,
    &VendorOperation::JmUsbNvmeVendorNoData,
    {"A18000000200000000000000", "A18100000000000000000000", "A18F00000200000000000000"}};

void PrintTo(const Bridge& value, std::ostream* out) { *out << value.name; }

class TunnelCommands : public TunnelTest, public ::testing::WithParamInterface<Bridge> {
 protected:
  void SetUp() override {
    TunnelTest::SetUp();
    ASSERT_NE(disk_.Handle(), INVALID_HANDLE_VALUE);
  }
  int StandardRead(DWORD nsid, BYTE opcode, DWORD cdw10, std::vector<BYTE>& data) {
    return (tunnel_.*GetParam().standardRead)(disk_.Handle(), nsid, opcode, cdw10, 0, 0,
                                              data.data(), static_cast<DWORD>(data.size()));
  }
  int VendorRead(DWORD address, DWORD length, std::vector<BYTE>& data) {
    return (tunnel_.*GetParam().vendorRead)(disk_.Handle(), kVendorRead, address, length, 0,
                                            data.data(), length);
  }
  int VendorWrite(DWORD address, DWORD length, std::vector<BYTE>& data) {
    return (tunnel_.*GetParam().vendorWrite)(disk_.Handle(), kVendorWrite, address, length, 0,
                                             data.data(), length);
  }
  // The tunnelled command as the controller received it (the execute step).
  static nlohmann::json ExecutedCommand() {
    for (const nlohmann::json& request : BridgeRequests()) {
      if (request.value("step", "") == "execute") return request.value("nvme", nlohmann::json());
    }
    return {};
  }

  BridgedDisk disk_{GetParam().disk};
};

TEST_P(TunnelCommands, IdentifyControllerTakesTheThreeSteps) {
  std::vector<BYTE> identify(4096, 0xCC);
  ASSERT_EQ(StandardRead(0, kIdentify, 1, identify), 0);
  EXPECT_EQ(FieldText(identify, 24, 40), kDriveModel);
  EXPECT_EQ(SentCdbs(), GetParam().identifyCdbs);
  const nlohmann::json command = ExecutedCommand();
  EXPECT_EQ(command.value("opcode", ""), "0x6");
  EXPECT_EQ(command.value("cdw10", ""), "0x1");
  EXPECT_EQ(command["transfer"].value("bytes", 0), 4096);
  EXPECT_EQ(command.value("sc", ""), "0x0");
}

TEST_P(TunnelCommands, SmartLogPageComesBackWhole) {
  std::vector<BYTE> log(512, 0xCC);
  ASSERT_EQ(StandardRead(GetParam().logNsid, kGetLogPage, GetParam().logCdw10, log), 0);
  EXPECT_EQ(SentCdbs(), GetParam().logCdbs);
  const int kelvin = log[1] | (log[2] << 8);
  EXPECT_GT(kelvin, 273);  // composite temperature
  EXPECT_EQ(log[3], 100);  // available spare
  EXPECT_EQ(log[511], 0);  // the page's last reserved byte, not the sentinel
  // Both bridges hand the controller a page of 512 bytes: NUMD 127.
  const nlohmann::json command = ExecutedCommand();
  EXPECT_EQ(command.value("cdw10", ""), "0x7F0002");
  EXPECT_EQ(command["transfer"].value("bytes", 0), 512);
}

TEST_P(TunnelCommands, NoDataFormsHaveNoDataPhase) {
  // Set Features, volatile write cache on.
  ASSERT_EQ((tunnel_.*GetParam().standardNoData)(disk_.Handle(), 0, 0x09, 0x06, 1, 0), 0);
  EXPECT_EQ(SentCdbs(), GetParam().noDataCdbs);
  nlohmann::json command = ExecutedCommand();
  EXPECT_EQ(command.value("cdw11", ""), "0x1");
  EXPECT_EQ(command["transfer"].value("bytes", -1), 0);

  // The vendor control that reads the firmware mode, with the NSID given.
  ClearTraces();
  ASSERT_EQ((tunnel_.*GetParam().vendorNoData)(disk_.Handle(), 1, 0xFC, 0, 0x30000, 0), 0);
  EXPECT_EQ(SentCdbs(), GetParam().noDataCdbs);
  command = ExecutedCommand();
  EXPECT_EQ(command.value("nsid", ""), "0x1");
  EXPECT_EQ(command.value("cdw10", ""), "0x0");
  EXPECT_EQ(command.value("sub", ""), "0x3");
}

TEST_P(TunnelCommands, VendorTransfersMoveWholeBlocks) {
  std::vector<BYTE> pattern(600);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<BYTE>(i * 13 + 7);
  ASSERT_EQ(VendorWrite(kRamAddress, 600, pattern), 0);
  EXPECT_EQ(SentCdbs().at(1), GetParam().write600DataCdb);  // 1024 bytes
  nlohmann::json command = ExecutedCommand();
  EXPECT_EQ(command.value("cdw10", ""), "0x96");  // 150 dwords
  EXPECT_EQ(command.value("cdw12", ""), "0x80040000");
  EXPECT_EQ(command.value("cdw13", ""), "0x258");

  ClearTraces();
  std::vector<BYTE> back(200, 0xEE);
  ASSERT_EQ(VendorRead(kRamAddress, 100, back), 0);
  EXPECT_EQ(SentCdbs().at(1), GetParam().read100DataCdb);  // 512 bytes
  command = ExecutedCommand();
  EXPECT_EQ(command.value("cdw10", ""), "0x19");  // 25 dwords
  EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + 100),
            std::vector<BYTE>(pattern.begin(), pattern.begin() + 100));
  EXPECT_EQ(back[100], 0xEE);  // nothing beyond the caller's length
}

// A command the controller fails hands the caller nothing, although the
// data step brought bytes before the completion told of the failure.
TEST_P(TunnelCommands, FailedNvmeStatusIsAFailureAndLeavesTheBufferAlone) {
  std::vector<BYTE> identify(4096, 0xCC);
  EXPECT_EQ(StandardRead(0, kIdentify, 0x7F, identify), -1);  // CNS 0x7F: Invalid Field
  EXPECT_EQ(SentCdbs().size(), 3u);
  EXPECT_TRUE(Logged(GetParam().standardReadName + std::wstring(GetParam().failedStatusLine)));
  EXPECT_EQ(identify, std::vector<BYTE>(4096, 0xCC));

  std::vector<BYTE> data(16, 0xEE);
  EXPECT_EQ(VendorRead(kUnmappedAddress, 16, data), -1);
  EXPECT_EQ(data, std::vector<BYTE>(16, 0xEE));
}

TEST_P(TunnelCommands, FailedTransferEndsTheCommandWithItsError) {
  // The second transfer fails twice (the sender repeats it once).
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 2, ERROR_GEN_FAILURE);
  sim::Machine::Current().GetFaults().FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 3, ERROR_GEN_FAILURE);
  std::vector<BYTE> identify(4096);
  const int result = StandardRead(0, kIdentify, 1, identify);
  sim::Machine::Current().GetFaults().Clear();
  EXPECT_EQ(result, static_cast<int>(ERROR_GEN_FAILURE));
  const std::wstring name = GetParam().standardReadName;
  EXPECT_TRUE(Logged(name + L" -> DeviceIoControl1 fail, GetLastError: 31\n"));
  // The submission, then the execute step failed twice; no completion step.
  EXPECT_EQ(DirectPassThroughCount(), 3u);
  EXPECT_EQ(SentCdbs(),
            std::vector<std::string>{GetParam().identifyCdbs[0]});  // the bridge saw only the first
}

INSTANTIATE_TEST_SUITE_P(Bridges, TunnelCommands, ::testing::Values(kAsmedia, kJmicron),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
