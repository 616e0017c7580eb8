// A drive's state folder shared by the processes of a machine (two Machine
// objects on one folder stand for two processes): each sees the other's
// changes at its next command, a command that changes nothing writes
// nothing (not even the same bytes again), and a state file that cannot be
// read stops the process with its name, never a silent return to the
// factory state.
#include <gtest/gtest.h>
#include <nvme/types.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>

#include "sim/nvme/nvme_drive_model.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using sim::nvme::Controller;
using sim::nvme::NvmeCommand;
using sim::nvme::Queue;

Controller& DriveOf(sim::Machine& machine) {
  auto* model = dynamic_cast<sim::nvme::NvmeDriveModel*>(machine.Model("nvme1"));
  EXPECT_NE(model, nullptr);
  return model->GetController();
}

NvmeCommand Io(BYTE opcode, ULONGLONG lba) {
  NvmeCommand command;
  command.opcode = opcode;
  command.nsid = 1;
  command.cdw10 = static_cast<DWORD>(lba);
  command.cdw11 = static_cast<DWORD>(lba >> 32);
  return command;
}

std::vector<BYTE> ReadBlock(Controller& drive, ULONGLONG lba) {
  std::vector<BYTE> block(512);
  EXPECT_TRUE(drive.Execute(Queue::Io, Io(nvme_cmd_read, lba), block).Ok());
  return block;
}

// Each file of the folder with its content.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().string()] =
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  return files;
}

// Sees every file written in a folder from its start on.
class WriteWatch {
 public:
  explicit WriteWatch(const fs::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 &&
        ::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~WriteWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  [[nodiscard]] bool Watching() const { return fd_ >= 0; }
  // The first file written since the start; empty when none was.
  [[nodiscard]] std::string FirstWritten() const {
    alignas(inotify_event) std::array<char, 4096> events{};
    if (::read(fd_, events.data(), events.size()) <= 0) return {};
    return reinterpret_cast<const inotify_event*>(events.data())->name;
  }

 private:
  int fd_;
};

TEST(DriveStateFiles, EachProcessSeesTheOthersChangesAtItsNextCommand) {
  test_support::TempMachine first;
  ASSERT_TRUE(first.machine) << first.error;
  std::string error;
  auto second = sim::Machine::Open(first.machine->Folder(), &error);
  ASSERT_TRUE(second) << error;
  Controller& a = DriveOf(*first.machine);
  Controller& b = DriveOf(*second);

  std::vector<BYTE> data(512, 0xA1);
  ASSERT_TRUE(a.Execute(Queue::Io, Io(nvme_cmd_write, 9), data).Ok());
  EXPECT_EQ(ReadBlock(b, 9), data);
  data.assign(512, 0xB2);
  ASSERT_TRUE(b.Execute(Queue::Io, Io(nvme_cmd_write, 9), data).Ok());
  EXPECT_EQ(ReadBlock(a, 9), data);

  // A feature the one set is the other's current value: the drive kept power.
  NvmeCommand setPower;
  setPower.opcode = nvme_admin_set_features;
  setPower.cdw10 = NVME_FEAT_FID_POWER_MGMT;
  setPower.cdw11 = 3;
  ASSERT_TRUE(a.Execute(Queue::Admin, setPower, {}).Ok());
  NvmeCommand getPower;
  getPower.opcode = nvme_admin_get_features;
  getPower.cdw10 = NVME_FEAT_FID_POWER_MGMT;
  EXPECT_EQ(b.Execute(Queue::Admin, getPower, {}).dw0, 3u);
}

// The LBA range table: each set reaches the other process, and so does the
// reset that empties it.
TEST(DriveStateFiles, EverySetOfTheLbaRangeTableAndItsResetReachTheOtherProcess) {
  test_support::TempMachine first;
  ASSERT_TRUE(first.machine) << first.error;
  std::string error;
  auto second = sim::Machine::Open(first.machine->Folder(), &error);
  ASSERT_TRUE(second) << error;
  Controller& a = DriveOf(*first.machine);
  Controller& b = DriveOf(*second);
  const auto rangesOf = [](Controller& drive) {
    std::vector<BYTE> table(4096, 0xEE);
    NvmeCommand get;
    get.opcode = nvme_admin_get_features;
    get.cdw10 = NVME_FEAT_FID_LBA_RANGE;
    get.nsid = 1;
    EXPECT_TRUE(drive.Execute(Queue::Admin, get, table).Ok());
    return table;
  };
  NvmeCommand set;
  set.opcode = nvme_admin_set_features;
  set.cdw10 = NVME_FEAT_FID_LBA_RANGE;
  set.nsid = 1;
  for (const BYTE fill : {0x11, 0x22}) {
    std::vector<BYTE> entry(64, fill);
    ASSERT_TRUE(a.Execute(Queue::Admin, set, entry).Ok());
    std::vector<BYTE> expected(4096, 0);
    std::fill_n(expected.begin(), 64, fill);
    EXPECT_EQ(rangesOf(b), expected) << "fill " << int{fill};
  }
  a.Reset();
  EXPECT_EQ(rangesOf(b), std::vector<BYTE>(4096, 0));
}

TEST(DriveStateFiles, ACommandThatChangesNothingWritesNothing) {
  test_support::TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  Controller& drive = DriveOf(*m.machine);
  std::vector<BYTE> data(512, 0x5A);
  ASSERT_TRUE(drive.Execute(Queue::Io, Io(nvme_cmd_write, 1), data).Ok());
  const fs::path folder = m.machine->Folder() / "state" / "nvme1";
  const auto before = Contents(folder);
  // A write of the same bytes leaves the contents alike: the folder's
  // watch sees every write.
  const WriteWatch watch(folder);
  ASSERT_TRUE(watch.Watching());
  std::vector<BYTE> identify(4096);
  NvmeCommand command;
  command.opcode = nvme_admin_identify;
  command.cdw10 = NVME_IDENTIFY_CNS_CTRL;
  ASSERT_TRUE(drive.Execute(Queue::Admin, command, identify).Ok());
  EXPECT_EQ(Contents(folder), before);
  EXPECT_EQ(watch.FirstWritten(), "");
}

// A new drive powers on once: the process that first finds its folder
// empty writes the power-on down, with the system block the firmware laid
// in RAM. The next process finds the drive powered: it keeps what was
// written to RAM since, and its first command writes nothing.
TEST(DriveStateFiles, ANewDrivePowersOnOnceNotAgainInTheNextProcess) {
  constexpr DWORD kVendorWord = 0x00400C78;  // the QC1200 with DRAM's system block
  test_support::TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  const auto memoryCommand = [](BYTE opcode) {
    NvmeCommand command;
    command.opcode = opcode;  // vendor read or write of 4 bytes of memory
    command.cdw10 = 1;
    command.cdw12 = kVendorWord;
    command.cdw13 = 4;
    return command;
  };
  std::array<BYTE, 4> word{0x16, 0x40, 0, 0};
  ASSERT_TRUE(DriveOf(*m.machine).Execute(Queue::Admin, memoryCommand(0xFB), word).Ok());

  std::string error;
  auto next = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(next) << error;
  const WriteWatch watch(m.machine->Folder() / "state" / "nvme1");
  ASSERT_TRUE(watch.Watching());
  word.fill(0xEE);
  ASSERT_TRUE(DriveOf(*next).Execute(Queue::Admin, memoryCommand(0xFA), word).Ok());
  EXPECT_EQ(word, (std::array<BYTE, 4>{0x16, 0x40, 0, 0}));
  EXPECT_EQ(watch.FirstWritten(), "");
}

struct Corruption {
  const char* name;
  const char* file;     // in state/nvme1/
  std::string content;  // what the file is made to hold
  const char* message;  // what follows the file's path
};

class UnreadableStateFile : public ::testing::TestWithParam<Corruption> {};

TEST_P(UnreadableStateFile, StopsTheProcessNamingTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Corruption& c = GetParam();
  test_support::TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  const fs::path folder = m.machine->Folder() / "state" / "nvme1";
  fs::create_directories(folder);
  std::ofstream(folder / c.file, std::ios::binary) << c.content;
  EXPECT_EXIT((void)DriveOf(*m.machine).ActiveRevision(), ::testing::ExitedWithCode(1),
              std::string("flashwright: cannot load the machine: .*/state/nvme1/") + c.file + ": " +
                  c.message);
}

// A RAM page file that is there but cannot be read is no RAM never written.
TEST(UnreadableRamPageFile, StopsTheProcessNamingTheFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  test_support::TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  const fs::path folder = m.machine->Folder() / "state" / "nvme1";
  fs::create_directories(folder / "ram_pages.bin");
  EXPECT_EXIT((void)DriveOf(*m.machine).ActiveRevision(), ::testing::ExitedWithCode(1),
              "flashwright: cannot load the machine: .*/state/nvme1/ram_pages.bin: cannot be read");
}

std::string BlockRecordBeyondTheNamespace() {
  std::string record(8 + 512, '\0');
  for (int i = 0; i < 8; ++i) record[i] = static_cast<char>(0xFF);  // LBA 2^64 - 1
  return record;
}

// A RAM page file of `pages` pages whose first directory holds `entries`.
std::string RamPageFile(std::size_t pages, std::initializer_list<DWORD> entries) {
  std::string file(pages * 4096, '\0');
  std::size_t at = 0;
  for (const DWORD entry : entries) {
    for (int b = 0; b < 4; ++b) file[at++] = static_cast<char>(entry >> (8 * b));
  }
  return file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnreadableStateFile,
    ::testing::Values(
        Corruption{"StateNotJson", "state.json", "{\"slots\": [", "not JSON"},
        Corruption{"StateSlotsWrongType", "state.json", "{\"slots\": 3}", "slots: 3 is not a list"},
        Corruption{"NorTooShort", "nor.bin", std::string(100, '\xFF'),
                   "100 bytes where 262144 belong"},
        Corruption{"BlockBeyondTheNamespace", "blocks.bin", BlockRecordBeyondTheNamespace(),
                   "block 18446744073709551615 lies beyond the namespace"},
        Corruption{"PoweredModeOutOfRange", "powered.json",
                   "{\"firmwareMode\": 7, \"registers\": {}}", "firmwareMode: 7 is above 0x1"},
        Corruption{"RamNotWholePages", "ram.bin", std::string(10, '\0'),
                   "10 bytes are no whole number of pages"},
        Corruption{"RamPagesNotWholePages", "ram_pages.bin", std::string(10, '\0'),
                   "10 bytes are no whole number of pages"},
        Corruption{"RamSlotBeyondTheEnd", "ram_pages.bin", RamPageFile(2, {5, 0, 6}),
                   "slot 2 lies beyond the file's end"},
        Corruption{"RamPageInTwoSlots", "ram_pages.bin", RamPageFile(3, {8, 8}),
                   "page 7 is in two slots"},
        Corruption{"RamPageBeyondTheRam", "ram_pages.bin", RamPageFile(2, {0x100001}),
                   "slot 0 names page 1048576, beyond the RAM"}),
    [](const auto& corruption) { return std::string(corruption.param.name); });

}  // namespace
