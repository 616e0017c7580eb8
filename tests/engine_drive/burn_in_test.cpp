// The read/write burn-in on a drive that runs its full firmware: 10 MiB in
// transfers of the adapter's maximum size, and the ends that say which part
// failed.
#include <algorithm>
#include <string>
#include <vector>

#include "drive_fixture.h"
#include "sim/faults.h"
#include "sim/machine.h"

namespace drive_test {
namespace {

constexpr char kTitle[] = "-- Step 00 -- Read/Write Test  -> ";
constexpr char kWhere[] = "MPTestOperation::RawDiskBurnIn -> [DUT 0] ";

// The burn-in's transfer lines, as logged.
std::vector<std::string> TransferLines() {
  std::vector<std::string> transfers;
  for (const std::string& line : test_support::DebugLines()) {
    if (line.rfind(std::string(kWhere) + "Burnin test, index: ", 0) == 0) transfers.push_back(line);
  }
  return transfers;
}

TEST_F(DriveTest, TheBurnInWritesTenMebibytesInTransfersOfTheAdaptersSize) {
  struct Case {
    const char* name;
    nlohmann::json fault;  // null for none
    BOOL result;
    const char* text;    // after the title
    const char* reason;  // how the burn-in's log line begins, nullptr for none
    std::size_t transfers;
  };
  const Case cases[] = {
      // 128 KiB transfers of 256 sectors: 80 of them, the last from LBA 20224.
      {"the adapter's limit", nullptr, 1,
       "Pass \r\nSerial Num: QC11AqcFull, Model Name: QRX QC1100 256GB, Capacity: 238.47GB",
       nullptr, 80},
      // No transfer size, no transfer: the burn-in fails before any write.
      {"a zero maximum transfer",
       {{"kind", "zero_max_transfer"}},
       0,
       "Burnin fail",
       "Get max tx size fail\n",
       0},
      {"a write refused",
       {{"kind", "nvme_status"}, {"nvme_opcode", "0x01"}, {"queue", "io"}, {"sc", 2}, {"nth", 1}},
       0,
       "Burnin fail",
       "Write data to disk fail, ErrorCode: ",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BindNvme(kFullDrive);
    if (!c.fault.is_null()) AddFault(c.fault);
    EXPECT_EQ(Operation().ReadWriteTest(), c.result);
    sim::Machine::Current().GetFaults().Clear();
    EXPECT_EQ(platform::ToUtf8(Operation().m_szMessage), std::string(kTitle) + c.text);
    if (c.reason != nullptr) {
      const auto lines = test_support::DebugLines();
      const std::string begins = kWhere + std::string(c.reason);
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.rfind(begins, 0) == 0; }));
    }
    const std::vector<std::string> transfers = TransferLines();
    ASSERT_EQ(transfers.size(), c.transfers);
    if (c.result) {
      EXPECT_EQ(transfers.back(),
                std::string(kWhere) + "Burnin test, index: 79, startlba: 20224\n");
    }
    platform::debug::ClearCaptured();
  }
}

}  // namespace
}  // namespace drive_test
