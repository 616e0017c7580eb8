// The QC1600's banka1 download in two sections and its LLF with three
// response reads per poll; the QC1600's configuration accepted when ready.
#include <cstring>
#include <functional>

#include "Banka1AddressTrailer.h"
#include "EngineLocks.h"
#include "FlashIdentification.h"
#include "NandFlashConfig.h"
#include "fast_clock.h"
#include "qc1600_fixture.h"

namespace qc1600_test {
namespace {

using qc1300_test::Bytes;
using qc1300_test::RefusedVendor;

class Qc1600Llf : public Qc1600Test {
 protected:
  // A banka1 image of `length` bytes, with the address trailer at
  // `trailerAt` (none when 0) naming `banka1` as its load address.
  std::string Banka1(std::size_t length, std::size_t trailerAt, DWORD banka1) {
    std::string image = Bytes(length, 3);
    if (trailerAt != 0) {
      const Banka1AddressTrailer trailer{kBanka1TrailerTag, 0x80180000, banka1,
                                         0x80190000,        0xC1000000, kBanka1TrailerTag};
      std::memcpy(image.data() + trailerAt, &trailer, sizeof trailer);
    }
    WriteFile("pkg/banka1_llf.ram", image);
    return image;
  }
  // `length` bytes at `address`, read 64 blocks at a time.
  std::string Memory(DWORD address, std::size_t length) {
    std::string bytes;
    for (std::size_t done = 0; done < length; done += 64 * 512) {
      const std::vector<BYTE> blocks = ReadBlocks(address + static_cast<DWORD>(done), 64);
      bytes.append(blocks.begin(), blocks.end());
    }
    return bytes.substr(0, length);
  }
  // The LLF's bank image and fast polls.
  void PrepareLlf() {
    Bind(kQc1600Disk);
    WriteFile("pkg/bank_imem.ram", Bytes(1024, 9));
    auto& op = Qc1600();
    op.m_nLlfAllWaitTime = 0;
    op.m_nLlfPollCount = 200;
    op.m_nLlfPollInterval = 500;
    Mark();
  }
};

// 300000 bytes: the load addresses from bytes 204776-204799, the first
// 204800 bytes there, the rest at 0x80220000.
TEST_F(Qc1600Llf, Banka1InTwoSections) {
  Bind(kQc1600Disk);
  const std::string image = Banka1(300000, 204776, 0x80400000);
  ASSERT_EQ(Qc1600().DownloadBanka1(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Download banka1  -> Pass");
  EXPECT_EQ(Qc1600().m_dwBanka1Address, 0x80400000u);
  EXPECT_EQ(Qc1600().m_dwConfigAddress, 0x80180000u);
  EXPECT_EQ(Qc1600().m_dwFcTableAddress, 0x80190000u);
  EXPECT_EQ(Qc1600().m_dwBankImageAddress, 0xC1000000u);
  EXPECT_EQ(Memory(0x80400000, 204800), image.substr(0, 204800));
  EXPECT_EQ(Memory(0x80220000, 95200), image.substr(204800));
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1600Sata::DownloadBanka1 -> [DUT 0] SectionLen1: 204800, SectionLen2: "
      "95232\n"));
}

// A short image without a trailer: one section at the class's address.
TEST_F(Qc1600Llf, Banka1OfOneSection) {
  Bind(kQc1600Disk);
  const std::vector<BYTE> zero(512, 0);
  WriteBlocks(0x80220000, zero);
  const std::string image = Banka1(1000, 0, 0);
  ASSERT_EQ(Qc1600().DownloadBanka1(), 1) << Text();
  EXPECT_EQ(Qc1600().m_dwBanka1Address, 0x80100000u);
  EXPECT_EQ(Memory(0x80100000, 1000), image);
  EXPECT_EQ(ReadBlocks(0x80220000), zero);
  EXPECT_TRUE(Logged(
      "MPTestOperationQC1600Sata::DownloadBanka1 -> [DUT 0] SectionLen1: 1024, SectionLen2: 0\n"));
}

// A failed transfer gets a second attempt; a second failure, or data that
// came back different, ends the step.
TEST_F(Qc1600Llf, Banka1Attempts) {
  Bind(kQc1600Disk);
  (void)Banka1(1000, 0, 0);
  AddFault(RefusedVendor(0xFB, 2));
  EXPECT_EQ(Qc1600().DownloadBanka1(), 1) << Text();
  EXPECT_TRUE(Logged("MPTestOperationQC1600Sata::DownloadBanka1 -> [DUT 0] Retry index: 2\n"));
  ClearFaults();
  Bind(kQc1600Disk);
  AddFault(RefusedVendor(0xFA, 1));
  AddFault(RefusedVendor(0xFA, 2));
  EXPECT_EQ(Qc1600().DownloadBanka1(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download banka1  -> Read block(0x80100000) fail");
  ClearFaults();
  // The SPI code's version tag at 0xA003FFD0 drops what is written there.
  Bind(kQc1600Disk);
  (void)Banka1(1024, 1000, 0xA003FE00);
  EXPECT_EQ(Qc1600().DownloadBanka1(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Download banka1  -> Compare block(0xa003fe00) fail");
  EXPECT_FALSE(Logged("MPTestOperationQC1600Sata::DownloadBanka1 -> [DUT 0] Retry index: 2\n"));
}

TEST_F(Qc1600Llf, LlfPassesAfterTwoFailedResponseReads) {
  PrepareLlf();
  // The bank image's two pieces read back first.
  AddFault(RefusedVendor(0xFA, 3));
  AddFault(RefusedVendor(0xFA, 4));
  ASSERT_EQ(Qc1600().DoLlf(), 1) << Text();
  EXPECT_EQ(Text(), "-- Step 00 -- Do LLF  -> Pass");
  EXPECT_TRUE(Logged("MPTestOperationQC1600Sata::DoLlf [DUT 0] DeviceLlfResp Fail,count 1\n"));
  EXPECT_TRUE(Logged("MPTestOperationQC1600Sata::DoLlf [DUT 0] DeviceLlfResp Ok,count 2\n"));
}

// The waits on the machine's clock, between the requests around them: the
// mode bits' settle between their write and the switch into LLF mode;
// LLF_ALL_WAIT_TIME after the LLF-all command, before the first poll's
// interval and its response read. The clock runs at real time here, so
// that a shorter wait cannot hide behind the host's own time; one poll
// then ends the LLF.
TEST_F(Qc1600Llf, WaitsOnTheMachineClock) {
  const test_support::FastClock realTime(1.0);
  PrepareLlf();
  Qc1600().m_nLlfAllWaitTime = 1500;
  Qc1600().m_nLlfPollCount = 1;
  ASSERT_EQ(Qc1600().SwitchToLlfMode(), 1) << Text();
  EXPECT_EQ(Qc1600().DoLlf(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Do LLF  -> Timeout");
  const std::vector<qc1300_test::AtaCommand> commands = AtaCommands();
  const std::vector<ULONGLONG> times = AtaCommandTimes();
  ASSERT_EQ(times.size(), commands.size());
  // The machine-clock gap from the first command matching `from` to the
  // first matching `to` after it.
  const auto gap = [&](const std::function<bool(const qc1300_test::AtaCommand&)>& from,
                       const std::function<bool(const qc1300_test::AtaCommand&)>& to) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      if (!from(commands[i])) continue;
      for (std::size_t j = i + 1; j < commands.size(); ++j) {
        if (to(commands[j])) return static_cast<long long>(times[j] - times[i]);
      }
    }
    return -1LL;
  };
  const auto control = [](DWORD sub) {
    return [sub](const qc1300_test::AtaCommand& c) {
      return c.command == qc1300_test::kAtaVendorControl && (c.features & 0xFF) == sub;
    };
  };
  const auto modeWrite = [](const qc1300_test::AtaCommand& c) {
    return c.command == qc1300_test::kAtaVendorWrite && c.lba == 0xFF501020;
  };
  const auto responseRead = [](const qc1300_test::AtaCommand& c) {
    return c.command == qc1300_test::kAtaVendorRead && (c.features & 0xFF) == 0x41;
  };
  EXPECT_GE(gap(modeWrite, control(0x04)), 1000);
  EXPECT_GE(gap(control(0x46), responseRead), 1500 + 500);
  // The job the poll left still runs on the drive the next test takes: let
  // it end, as the fault cases do.
  const test_support::FastClock fast(1000.0);
  Sleep(30000);
}

TEST_F(Qc1600Llf, LlfFaults) {
  // Rounds and jobs that run out are counted here, never timed from above.
  const test_support::FastClock fast(1000.0);
  struct Case {
    std::vector<nlohmann::json> faults;
    const char* text;
  };
  const Case cases[] = {
      {{RefusedVendor(0xFA, 3), RefusedVendor(0xFA, 4), RefusedVendor(0xFA, 5)},
       "-- Step 00 -- Do LLF  -> Llf get response fail"},
      {{nlohmann::json{{"kind", "llf_fault"}, {"error_code", "0x0501"}}},
       "-- Step 00 -- Do LLF  -> Pass"},
      {{nlohmann::json{{"kind", "llf_fault"}, {"error_code", "0x0200"}}},
       "-- Step 00 -- Do LLF  -> Fail  --  Technical error. ErrorCode: 0x0200"},
      {{RefusedVendor(0xFB, 1)}, "-- Step 00 -- Do LLF  -> Write block(0xcfff0000) fail"},
      {{RefusedVendor(0xFC, 1)}, "-- Step 00 -- Do LLF  -> Llf all fail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    PrepareLlf();
    for (const nlohmann::json& fault : c.faults) AddFault(fault);
    EXPECT_EQ(Qc1600().DoLlf(), 0);
    EXPECT_EQ(Text(), c.text);
    ClearFaults();
    // A job whose response went unread still runs: the next case starts
    // on a drive that has ended it.
    Sleep(30000);
  }
  // A job that never finishes, however slowly the host polls: the polls run
  // out. Without the fault the job ends and the next case finds it ended.
  PrepareLlf();
  AddFault(nlohmann::json{{"kind", "llf_fault"}, {"never_finish", true}});
  Qc1600().m_nLlfPollCount = 2;
  EXPECT_EQ(Qc1600().DoLlf(), 0);
  EXPECT_EQ(Text(), "-- Step 00 -- Do LLF  -> Timeout");
  ClearFaults();
  Sleep(30000);
}

// A ready configuration and no support list: passed without the drive, the
// SPI taken as present when DL_MODE is on.
TEST_F(Qc1600Llf, ReadyConfigurationPassesWithoutTheDrive) {
  for (const int dlMode : {0, 1}) {
    Bind(kQc1600Disk);
    NandFlashConfig::ConfigReady = 1;
    FlashListLoaded = 0;
    Qc1600().m_bDlMode = dlMode;
    Qc1600().m_bSpiDetected = 7;
    ASSERT_EQ(Qc1600().AutoGenConfig(), 1);
    EXPECT_EQ(Text(), "-- Step 00 -- Generate Config  -> Pass");
    EXPECT_EQ(Qc1600().m_bSpiDetected, dlMode);
    EXPECT_TRUE(AtaCommands().empty());
    NandFlashConfig::ConfigReady = 0;
  }
}

}  // namespace
}  // namespace qc1600_test
