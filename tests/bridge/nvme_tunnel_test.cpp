// NVMe commands tunnelled through the simulated bridge to its QC1200: the
// exact CDBs, what the controller received, the bridge's time-out, a
// command the SSD fails, and a process killed while its command holds the
// drive.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bridge_machine.h"
#include "spti_nvme.h"

namespace bridge_test {
namespace {

class NvmeTunnel : public BridgeTest {
 protected:
  [[nodiscard]] nlohmann::json TunnelledCommand(std::size_t index) const {
    return Requests().at(index).at("decoded").at("nvme").at(0);
  }
};

TEST_F(NvmeTunnel, IdentifyControllerTravelsAsE4WithTheCnsInWordOne) {
  SptiNvme nvme;
  std::vector<BYTE> data(4096, 0xEE);
  ASSERT_EQ(nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096), 0);
  EXPECT_EQ(Cdbs(), std::vector<std::string>{"E4001006010000000000000000000000"});
  const auto request = Requests().at(0);
  EXPECT_EQ(InField(request, 8, 1), 1u);                     // DataIn
  EXPECT_EQ(request["decoded"].value("length", 0u), 4096u);  // DataTransferLength
  EXPECT_EQ(InField(request, 16, 4), 12u);                   // TimeOutValue: the tunnel's 12 s
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + 24), 16), "QRX QC1200 256GB");
  const auto command = TunnelledCommand(0);
  EXPECT_EQ(command.value("opcode", ""), "0x6");
  EXPECT_EQ(command.value("cdw10", ""), "0x1");
}

TEST_F(NvmeTunnel, IdentifyNamespaceAsksNamespaceOne) {
  SptiNvme nvme;
  std::vector<BYTE> data(4096, 0);
  ASSERT_EQ(nvme.nvme_read(handle_, 0x06, 0, 0, 0, data.data(), 4096), 0);
  EXPECT_EQ(Cdbs(), std::vector<std::string>{"E4001006000000000000000000000000"});
  EXPECT_EQ(TunnelledCommand(0).value("nsid", ""), "0x1");
  ULONGLONG size = 0;
  std::memcpy(&size, data.data(), sizeof size);  // NSZE
  EXPECT_EQ(size, 500118192u);
}

TEST_F(NvmeTunnel, SmartLogPageGetsItsDwordCountFromTheLength) {
  SptiNvme nvme;
  std::vector<BYTE> data(512, 0xEE);
  ASSERT_EQ(nvme.nvme_read(handle_, 0x02, 2, 0, 0, data.data(), 512), 0);
  EXPECT_EQ(Cdbs(), std::vector<std::string>{"E4000202020000000000000000000000"});
  const auto command = TunnelledCommand(0);
  EXPECT_EQ(command.value("cdw10", ""), "0x7F0002");
  EXPECT_EQ(command.value("nsid", ""), "0xFFFFFFFF");
  // Composite temperature (bytes 1-2, kelvin) of a running drive.
  EXPECT_GT(data[1] | data[2] << 8, 273);
}

TEST_F(NvmeTunnel, BridgeTimeoutIsSetAndUsedByLaterCommands) {
  handle_.impl().padding_checked = 1;  // the no-data write would make the padding decision first
  SptiNvme nvme;
  ASSERT_EQ(nvme.set_nvme_timeouts(handle_, 30), 0);
  std::vector<BYTE> data(4096, 0);
  ASSERT_EQ(nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096), 0);
  const auto cdbs = Cdbs();
  ASSERT_EQ(cdbs.size(), 2u);
  EXPECT_EQ(cdbs[0], "E50000FD000000001E00000000000000");
  EXPECT_EQ(InField(Requests()[0], 16, 4), 30u);
  EXPECT_EQ(Requests()[0]["decoded"].value("length", 1u), 0u);
  EXPECT_EQ(InField(Requests()[1], 16, 4), 30u);
}

TEST_F(NvmeTunnel, NoDataWriteSendsAZeroLengthDataOut) {
  handle_.impl().padding_checked = 1;
  SptiNvme nvme;
  ASSERT_EQ(nvme.nvme_write(handle_, 0x80, 0, 0, 0, nullptr, 0), 0);  // Format NVM
  EXPECT_EQ(Cdbs(), std::vector<std::string>{"E5000080000000000000000000000000"});
  EXPECT_EQ(InField(Requests()[0], 8, 1), 0u);                  // data out
  EXPECT_EQ(Requests()[0]["decoded"].value("length", 1u), 0u);  // no data
  EXPECT_EQ(TunnelledCommand(0).value("nsid", ""), "0x1");
}

TEST_F(NvmeTunnel, FirmwareDownloadTakesTheByteOffsetInWordTwo) {
  handle_.impl().padding_checked = 1;
  SptiNvme nvme;
  std::vector<BYTE> piece(4096, 0x5A);
  ASSERT_EQ(nvme.nvme_write(handle_, 0x11, 1023, 0, 0, piece.data(), 4096), 0);
  ASSERT_EQ(nvme.nvme_write(handle_, 0x11, 1023, 4096, 0, piece.data(), 4096), 0);
  EXPECT_EQ(Cdbs().at(1), "E5001011FF0300000010000000000000");
  const auto command = TunnelledCommand(1);
  EXPECT_EQ(command.value("cdw10", ""), "0x3FF");
  EXPECT_EQ(command.value("cdw11", ""), "0x400");  // the offset in dwords
}

TEST_F(NvmeTunnel, ACommandTheSsdFailsReturnsCheckConditionAndLogsIt) {
  SptiNvme nvme;
  std::vector<BYTE> data(4096, 0);
  EXPECT_EQ(nvme.nvme_read(handle_, 0x06, 0x77, 0, 0, data.data(), 4096), 2);  // no such CNS
  const auto lines = LogLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("[CRITICAL]spti_direct_with_buffer("))
      << lines[lines.size() - 2];
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(") Error(0x2) Check condition.\n"));
  EXPECT_TRUE(lines.back().starts_with("[CRITICAL]SptiNvme::nvme_read(")) << lines.back();
  EXPECT_TRUE(lines.back().ends_with(") Error(2)\n"));
}

class StalledTunnel : public BridgeTest {
 protected:
  StalledTunnel() : BridgeTest(kStall) {}
};

TEST_F(StalledTunnel, ATunnelledCommandThatNeverCompletesTimesOutAfterItsTimeOut) {
  ULONGLONG waited = 0;
  {
    const test_support::FastClock fast(1000.0);  // the 12 s pass in 12 ms
    SptiNvme nvme;
    std::vector<BYTE> data(4096, 0);
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096), ERROR_SEM_TIMEOUT);
    waited = GetTickCount64() - before;
  }
  EXPECT_GE(waited, 12000u);         // the request's time-out, on the machine clock
  EXPECT_LT(waited, 1200000u);       // seconds, not milliseconds, of time-out
  EXPECT_EQ(Requests().size(), 1u);  // not a retried error
}

// The first word of the drive's mutex in its lock file (at 4144, after the
// versions' page, a magic number and the boot id): not zero while a process
// holds it.
int DriveLockWord(int port) {
  const auto file =
      sim::Machine::Current().Folder() / "state" / ("usb0.port" + std::to_string(port)) / "lock";
  std::ifstream in(file, std::ios::binary);
  in.seekg(4144);
  int word = 0;
  in.read(reinterpret_cast<char*>(&word), sizeof word);
  return in ? word : 0;
}

// A process killed in the middle of a request leaves the drive to the next
// one, which takes it without waiting for the dead one.
TEST_F(StalledTunnel, AProcessKilledWhileItHoldsTheDriveLeavesItToTheNext) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SptiNvme nvme;
    std::vector<BYTE> data(4096, 0);
    (void)nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096);  // waits its 12 s
    ::_exit(0);
  }
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (DriveLockWord(kStall) == 0 && GetTickCount64() < deadline) Sleep(1);
  const bool held = DriveLockWord(kStall) != 0;
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(held) << "the child never held the drive";
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child's request ended before the kill";

  {
    const test_support::FastClock fast(1000.0);
    SptiNvme nvme;
    std::vector<BYTE> data(4096, 0);
    EXPECT_EQ(nvme.nvme_read(handle_, 0x06, 1, 0, 0, data.data(), 4096), ERROR_SEM_TIMEOUT);
  }
  EXPECT_EQ(DriveLockWord(kStall), 0);
}

}  // namespace
}  // namespace bridge_test
