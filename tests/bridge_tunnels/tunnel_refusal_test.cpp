// Lengths the tunnels' CDB fields cannot carry are refused before anything
// is sent; the JMicron register read refuses more than its 512-byte block.
// The largest lengths that fit go through.
#include <functional>
#include <string>
#include <vector>

#include "tunnel_machine.h"

namespace {

using namespace tunnel_test;

constexpr DWORD kRamAddress = 0x80040000;
// A read of this register returns the QC1200's identity in its upper 16 bits, as checked below.
constexpr DWORD kChipRegister = 0xFF501098;

// The raw CDB senders report a refusal with 0, while the tunnel forms report it with -1. The
// logged line must match exactly, including its trailing newline.
struct Refusal {
  const char* what;
  const char* disk;
  std::function<int(VendorOperation&, HANDLE, std::vector<BYTE>&)> call;
  int expected;
  const wchar_t* line;  // the refusal as it is logged
};

void PrintTo(const Refusal& value, std::ostream* out) { *out << value.what; }

class TunnelRefusals : public TunnelTest, public ::testing::WithParamInterface<Refusal> {};

// The 128 KiB buffer covers every length asked for, up to 70000. The sentinel last error shows
// that the refusal itself set ERROR_INVALID_PARAMETER. A zero pass-through count and an untouched
// buffer[0] show that nothing reached the device.
TEST_P(TunnelRefusals, NothingIsSent) {
  BridgedDisk disk(GetParam().disk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  std::vector<BYTE> buffer(0x20000, 0xEE);
  SetLastError(0xDEADBEEF);
  EXPECT_EQ(GetParam().call(tunnel_, disk.Handle(), buffer), GetParam().expected);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(DirectPassThroughCount(), 0u);
  EXPECT_EQ(buffer[0], 0xEE);
  EXPECT_TRUE(Logged(GetParam().line));
}

// Standard forms allow up to 65535, and 0x10000 is one past that. Vendor forms allow 65024,
// because 65025 rounds up to 65536, which no longer fits. The register read allows one 512-byte
// block, and a null buffer with a non-zero length is refused.
const Refusal kRefusals[] = {
    {"AsmediaStandardReadAbove16Bits", kAsmediaDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.AsUsbNvmeStandardRead(h, 0, 0x02, 0x02, 0, 0, b.data(), 0x10000);
     },
     -1,
     L"VendorOperation::AsUsbNvmeStandardRead -> Refused: length 65536 above the tunnel's 65535\n"},
    {"JmicronStandardWriteAbove16Bits", kJmicronDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.JmUsbNvmeStandardWrite(h, 0, 0x11, 0, 0, 0, b.data(), 70000);
     },
     -1,
     L"VendorOperation::JmUsbNvmeStandardWrite -> Refused: length 70000 above the tunnel's "
     L"65535\n"},
    {"AsmediaVendorReadWhoseRoundingSpills", kAsmediaDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.AsUsbNvmeVendorRead(h, 0xFA, kRamAddress, 65025, 0, b.data(), 65025);
     },
     -1,
     L"VendorOperation::AsUsbNvmeVendorRead -> Refused: length 65025 above the tunnel's 65024\n"},
    {"JmicronVendorWriteWhoseRoundingSpills", kJmicronDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.JmUsbNvmeVendorWrite(h, 0xFB, kRamAddress, 65025, 0, b.data(), 65025);
     },
     -1,
     L"VendorOperation::JmUsbNvmeVendorWrite -> Refused: length 65025 above the tunnel's 65024\n"},
    {"AsmediaCdbAbove16Bits", kAsmediaDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.AsSendCdb(h, 0xEB, 0x81, 0, 1, b.data(), 0x10000, 1);
     },
     0, L"VendorOperation::AsSendCdb -> Refused: length 65536 does not fit the CDB\n"},
    {"JmicronCdbAbove16Bits", kJmicronDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.JmSendCdb(h, 1, 2, b.data(), 0x10000, 1);
     },
     0, L"VendorOperation::JmSendCdb -> Refused: length 65536 does not fit the CDB\n"},
    {"JmicronRegisterReadAboveItsBlock", kJmicronDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>& b) {
       return t.JmUsbNvmeReadReg(h, kChipRegister, 513, b.data());
     },
     -1,
     L"VendorOperation::JmUsbNvmeReadReg -> Refused: length 513 above the bridge's 512-byte "
     L"block\n"},
    {"StandardReadWithoutBuffer", kAsmediaDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>&) {
       return t.AsUsbNvmeStandardRead(h, 0, 0x06, 1, 0, 0, nullptr, 4096);
     },
     -1, L"VendorOperation::AsUsbNvmeStandardRead -> Refused: no buffer for 4096 bytes\n"},
    {"CdbWithoutBuffer", kAsmediaDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>&) {
       return t.AsSendCdb(h, 0xEB, 0x81, 0, 1, nullptr, 16, 1);
     },
     0, L"VendorOperation::AsSendCdb -> Refused: no buffer for 16 bytes\n"},
    {"DataOutCdbWithoutBuffer", kJmicronDisk,
     [](VendorOperation& t, HANDLE h, std::vector<BYTE>&) {
       return t.JmSendCdb(h, 1, 3, nullptr, 512, 0);
     },
     0, L"VendorOperation::JmSendCdb -> Refused: no buffer for 512 bytes\n"},
};

INSTANTIATE_TEST_SUITE_P(Lengths, TunnelRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

// 65024 is 127 blocks of 512, or 0xFE00, which appears big-endian as "FE00" at bytes 12 and 13 of
// the execute CDB.
TEST_F(TunnelTest, LargestVendorTransferThatFitsIsSent) {
  BridgedDisk disk(kAsmediaDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  std::vector<BYTE> buffer(65024);
  ASSERT_EQ(
      tunnel_.AsUsbNvmeVendorRead(disk.Handle(), 0xFA, kRamAddress, 65024, 0, buffer.data(), 65024),
      0);
  EXPECT_EQ(SentCdbs().at(1), "EB5A81000100000000000000FE000000");
}

// Only 4 bytes are asked for, yet the command moves one whole block: the CDB length is 0x0200,
// CDW13 is 0x200 (512), and CDW10 is 0x80, which is 128 dwords.
TEST_F(TunnelTest, JmicronRegisterReadAsksForTheWholeBlock) {
  BridgedDisk disk(kJmicronDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  std::vector<BYTE> value(4, 0xEE);
  ASSERT_EQ(tunnel_.JmUsbNvmeReadReg(disk.Handle(), kChipRegister, 4, value.data()), 0);
  EXPECT_EQ(DwordAt(value, 0) >> 16, 0x1200u);  // the QC1200's chip identity
  EXPECT_EQ(SentCdbs().at(1), "A18200000200000000000000");
  nlohmann::json command;
  // Any earlier match is overwritten, so the last execute step seen is the one kept.
  for (const nlohmann::json& request : BridgeRequests()) {
    if (request.value("step", "") == "execute") command = request["nvme"];
  }
  EXPECT_EQ(command.value("cdw12", ""), "0xFF501098");
  EXPECT_EQ(command.value("cdw13", ""), "0x200");  // 512 bytes, sub-command 0
  EXPECT_EQ(command.value("cdw10", ""), "0x80");
}

// A register the controller refuses: the bridge still moves its block, but
// the caller's bytes stay as they were.
TEST_F(TunnelTest, FailedJmicronRegisterReadLeavesTheBufferAlone) {
  // The controller fails this address, but all three steps still go out, as the CDB count of 3
  // shows, and the caller's bytes stay 0xEE.
  constexpr DWORD kUnmappedAddress = 0x40000000;
  BridgedDisk disk(kJmicronDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  std::vector<BYTE> value(4, 0xEE);
  EXPECT_EQ(tunnel_.JmUsbNvmeReadReg(disk.Handle(), kUnmappedAddress, 4, value.data()), -1);
  EXPECT_EQ(SentCdbs().size(), 3u);
  EXPECT_EQ(value, std::vector<BYTE>(4, 0xEE));
}

}  // namespace
