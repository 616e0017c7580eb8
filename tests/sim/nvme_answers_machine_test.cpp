// NVMe answers of a whole machine's drive, sent through the OFA miniport
// with DeviceIoControl: Format NVM refuses what the drive does not advertise
// (a cryptographic erase, protection information) and erases what it does;
// Compare counts in the SMART read counters; the largest transfer is the
// adapter's maximum, then the controller's MDTS; a self-test abort ends the
// running test.
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "machine_route_support.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

constexpr BYTE kGetLogPage = 0x02;
constexpr BYTE kIdentify = 0x06;
constexpr BYTE kSelfTest = 0x14;
constexpr BYTE kFormat = 0x80;
constexpr BYTE kWrite = 0x01;
constexpr BYTE kRead = 0x02;
constexpr BYTE kCompare = 0x05;
constexpr BYTE kSmartLog = 0x02;
constexpr BYTE kSelfTestLog = 0x06;
constexpr DWORD kBlock = 512;
constexpr DWORD kMdtsBytes = 2 * 1024 * 1024;  // Identify MDTS 9 with 4 KiB pages
constexpr DWORD kDefaultAdapter = 128 * 1024;  // "max_transfer_length" unset
constexpr DWORD kLargeAdapter = 4 * 1024 * 1024;
constexpr size_t kFnaAt = 524;  // Identify Controller: Format NVM Attributes

struct Status {
  BYTE sct = 0;
  BYTE sc = 0;
  friend bool operator==(const Status&, const Status&) = default;
};
void PrintTo(const Status& s, std::ostream* out) {
  *out << "SCT " << int{s.sct} << " SC 0x" << std::hex << int{s.sc};
}
constexpr Status kSuccess{0, 0};
constexpr Status kInvalidField{0, 0x02};
constexpr Status kInvalidFormat{1, 0x0A};

class NvmeAnswersTest : public MachineRouteTest {
 protected:
  // The "ofa" machine, its drive's model object changed by `edit`, served.
  void Open(const std::function<void(nlohmann::json& model)>& edit = {}) {
    if (!created_) {
      Create("ofa");
      created_ = true;
    }
    port_.reset();
    Close();
    const auto file = Dir() / "machine.json";
    nlohmann::json machine = nlohmann::json::parse(std::ifstream(file));
    for (nlohmann::json& controller : machine["pci"]) {
      if (controller.value("key", "") == "nvme1" && edit) edit(controller["model"]);
    }
    std::ofstream(file) << machine.dump(2);
    Reopen();
    port_ = std::make_unique<Device>(PortPath("nvme1"));
    ASSERT_TRUE(port_->Valid()) << port_->OpenError();
  }

  // One command; the request as it came back.
  Bytes Send(DWORD queue, const NVME_COMMAND& command, DWORD direction, DWORD bytes,
             const Bytes& payload = {}) {
    Bytes request = OfaRequest(command, direction, queue, bytes, bytes, payload);
    const IoOutcome sent = Ioctl(port_->Get(), IOCTL_SCSI_MINIPORT, request);
    EXPECT_TRUE(sent.ok) << sent.error;
    return request;
  }
  static Status StatusOf(const Bytes& request) {
    const DWORD dw3 =
        Get<NVME_COMPLETION_ENTRY>(request, offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry))
            .DW3.AsUlong;
    return {static_cast<BYTE>((dw3 >> 25) & 7), static_cast<BYTE>(dw3 >> 17)};
  }
  static Bytes Data(const Bytes& request, size_t bytes) {
    const auto* at = request.data() + NVME_PASS_THROUGH_DATA_OFFSET;
    return Bytes(at, at + bytes);
  }

  Status Write(DWORD lba, const Bytes& blocks) {
    const auto count = static_cast<DWORD>(blocks.size() / kBlock);
    return StatusOf(Send(NVME_IO_QUEUE, Command(kWrite, 1, lba, 0, count - 1),
                         NVME_FROM_HOST_TO_DEV, count * kBlock, blocks));
  }
  Bytes Read(DWORD lba, DWORD count) {
    return Data(Send(NVME_IO_QUEUE, Command(kRead, 1, lba, 0, count - 1), NVME_FROM_DEV_TO_HOST,
                     count * kBlock),
                count * kBlock);
  }
  Bytes Identify() {
    return Data(Send(NVME_ADMIN_QUEUE, Command(kIdentify, 0, 1), NVME_FROM_DEV_TO_HOST, 4096),
                4096);
  }
  Bytes LogPage(BYTE id, DWORD bytes) {
    return Data(Send(NVME_ADMIN_QUEUE, Command(kGetLogPage, 0xFFFFFFFF, id | (bytes / 4 - 1) << 16),
                     NVME_FROM_DEV_TO_HOST, bytes),
                bytes);
  }
  // SMART data units read (thousands of blocks) and host read commands.
  std::pair<ULONGLONG, ULONGLONG> ReadCounters() {
    const Bytes smart = LogPage(kSmartLog, 512);
    return {Get<ULONGLONG>(smart, 32), Get<ULONGLONG>(smart, 64)};
  }

  bool created_ = false;
  std::unique_ptr<Device> port_;
};

Bytes Pattern(DWORD blocks, BYTE seed) {
  Bytes data(blocks * kBlock);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 + seed);
  return data;
}

TEST_F(NvmeAnswersTest, FormatErasesOnlyWithSettingsTheDriveAdvertises) {
  constexpr DWORD kSecureErase = 9;  // Secure Erase Settings, CDW10 bits 11:9
  constexpr DWORD kProtection = 5;   // Protection Information, bits 7:5
  struct Case {
    const char* name;
    bool cryptoErase;  // the model's "formatCryptoErase"
    DWORD cdw10;
    Status status;
  } cases[] = {
      {"no secure erase", true, 0, kSuccess},
      {"user data erase", false, 1u << kSecureErase, kSuccess},
      {"cryptographic erase, advertised", true, 2u << kSecureErase, kSuccess},
      {"cryptographic erase, not advertised", false, 2u << kSecureErase, kInvalidField},
      {"reserved erase setting", true, 3u << kSecureErase, kInvalidField},
      {"protection information type 1", true, 1u << kProtection, kInvalidFormat},
      {"protection type 3, first bytes", true, 3u << kProtection | 1u << 8, kInvalidFormat},
      {"LBA format 1", true, 1, kInvalidFormat},
  };
  for (const bool cryptoErase : {true, false}) {
    Open([&](nlohmann::json& model) { model["formatCryptoErase"] = cryptoErase; });
    EXPECT_EQ(Identify()[kFnaAt] & 0x04, cryptoErase ? 0x04 : 0x00);  // crypto erase supported
    for (const Case& c : cases) {
      if (c.cryptoErase != cryptoErase) continue;
      SCOPED_TRACE(c.name);
      const Bytes data = Pattern(2, 0x31);
      ASSERT_EQ(Write(7, data), kSuccess);
      const Bytes formatted =
          Send(NVME_ADMIN_QUEUE, Command(kFormat, 1, c.cdw10), NVME_NO_DATA_TX, 0);
      EXPECT_EQ(StatusOf(formatted), c.status);
      // A refused format leaves the data; a format reads back zeros.
      EXPECT_EQ(Read(7, 2), c.status == kSuccess ? Bytes(data.size(), 0) : data);
    }
  }
}

TEST_F(NvmeAnswersTest, CompareCountsInTheReadCountersAsReadDoes) {
  Open([](nlohmann::json& model) { model["max_transfer_length"] = kLargeAdapter; });
  const Bytes data = Pattern(1000, 0x52);
  ASSERT_EQ(Write(0, data), kSuccess);
  const auto before = ReadCounters();
  const Bytes compared = Send(NVME_IO_QUEUE, Command(kCompare, 1, 0, 0, 999), NVME_FROM_HOST_TO_DEV,
                              1000 * kBlock, data);
  ASSERT_EQ(StatusOf(compared), kSuccess);
  const auto afterCompare = ReadCounters();
  EXPECT_EQ(afterCompare.first, before.first + 1);  // 1000 blocks: one data unit
  EXPECT_EQ(afterCompare.second, before.second + 1);

  Bytes different = data;
  different[600 * kBlock] ^= 1;
  const Bytes failed = Send(NVME_IO_QUEUE, Command(kCompare, 1, 0, 0, 999), NVME_FROM_HOST_TO_DEV,
                            1000 * kBlock, different);
  EXPECT_EQ(StatusOf(failed), (Status{2, 0x85}));  // media error: compare failure
}

// A transfer beyond the adapter's maximum is one the miniport cannot map;
// with a larger adapter, one beyond MDTS reaches the controller, which
// refuses it without moving data.
TEST_F(NvmeAnswersTest, LargestTransferIsTheAdaptersThenMdts) {
  Open();
  const DWORD adapterBlocks = kDefaultAdapter / kBlock;
  Bytes beyondAdapter =
      OfaRequest(Command(kRead, 1, 0, 0, adapterBlocks), NVME_FROM_DEV_TO_HOST, NVME_IO_QUEUE,
                 (adapterBlocks + 1) * kBlock, (adapterBlocks + 1) * kBlock);
  ASSERT_TRUE(Ioctl(port_->Get(), IOCTL_SCSI_MINIPORT, beyondAdapter).ok);
  EXPECT_EQ(ReturnCode(beyondAdapter), DWORD{NVME_IOCTL_PRP_TRANSLATION_ERROR});
  EXPECT_EQ(ReturnCode(Send(NVME_IO_QUEUE, Command(kRead, 1, 0, 0, adapterBlocks - 1),
                            NVME_FROM_DEV_TO_HOST, adapterBlocks * kBlock)),
            DWORD{NVME_IOCTL_SUCCESS});

  Open([](nlohmann::json& model) { model["max_transfer_length"] = kLargeAdapter; });
  const DWORD mdtsBlocks = kMdtsBytes / kBlock;
  const Bytes data = Pattern(mdtsBlocks + 1, 0x17);
  EXPECT_EQ(Write(0, Bytes(data.begin(), data.end() - kBlock)), kSuccess);
  EXPECT_EQ(Write(0, data), kInvalidField);
  EXPECT_EQ(Read(mdtsBlocks, 1), Bytes(kBlock, 0));  // the refused write wrote nothing
}

TEST_F(NvmeAnswersTest, SelfTestAbortEndsTheRunningTestAsAborted) {
  Open();
  auto selfTest = [&](DWORD code) {
    return StatusOf(Send(NVME_ADMIN_QUEUE, Command(kSelfTest, 1, code), NVME_NO_DATA_TX, 0));
  };
  ASSERT_EQ(selfTest(1), kSuccess);            // short
  EXPECT_EQ(LogPage(kSelfTestLog, 32)[0], 1);  // a short test runs
  ASSERT_EQ(selfTest(0xF), kSuccess);
  const Bytes log = LogPage(kSelfTestLog, 32);
  EXPECT_EQ(log[0], 0);              // none runs
  EXPECT_EQ(log[4], 0x11);           // newest result: short test, aborted by the abort command
  EXPECT_EQ(selfTest(2), kSuccess);  // a new test may start
}

}  // namespace
