// The controller's SPI NOR in its state folder: a request that changes the
// NOR writes the pages it changed where they lie in nor.bin, the next
// process (a new controller on the folder) reads what the last one wrote,
// and a writer killed in the middle of a request leaves every page of the
// file whole, with no completed request lost.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "nvme_fixture.h"
#include "state_file_facts.h"

namespace nvme_test {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kNorView = 0xBFC40000;  // QC1200: a view of the whole NOR, no register in it
constexpr std::size_t kNorBytes = 0x40000;
constexpr std::size_t kPage = 4096;

NvmeCommand EraseSector(DWORD offset) { return Command(0xFC, 0, 0, offset, 0x02u << 16); }

class NorStateTest : public ControllerTest {
 protected:
  std::vector<BYTE> ReadNor(Controller& c) { return Memory(c, kNorView, kNorBytes); }
  fs::path folder = TempFolder("nor");
  fs::path file = folder / "nor.bin";
};

TEST_F(NorStateTest, TheFirstChangeWritesTheWholeFileAndTheNextOnlyTheirPagesInPlace) {
  auto writer = Make("QC1200", folder);
  const std::vector<BYTE> factory = ReadNor(*writer);
  EXPECT_FALSE(fs::exists(file)) << "a read writes nothing";
  const std::vector<BYTE> word{0x11, 0x22, 0x33, 0x44};
  ASSERT_TRUE(writer->WriteMemory(kNorView + 0x10, word));
  std::vector<BYTE> expected = factory;
  std::copy(word.begin(), word.end(), expected.begin() + 0x10);
  ASSERT_EQ(FileBytes(file), expected);
  const ino_t inode = Inode(file);

  // A write across a page boundary, then a sector erase elsewhere.
  std::vector<BYTE> piece(0x300);
  for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<BYTE>(i * 5 + 1);
  ASSERT_TRUE(writer->WriteMemory(kNorView + 3 * kPage - 0x100, piece));
  std::copy(piece.begin(), piece.end(), expected.begin() + 3 * kPage - 0x100);
  EXPECT_EQ(Inode(file), inode) << "the file was replaced, not written in place";
  EXPECT_EQ(FileBytes(file), expected);

  std::fill_n(expected.begin() + 2 * kPage, 0x10, BYTE{0});
  ASSERT_TRUE(writer->WriteMemory(kNorView + 2 * kPage, std::vector<BYTE>(0x10, 0)));
  ASSERT_TRUE(Admin(*writer, EraseSector(3 * kPage)).Ok());
  std::fill_n(expected.begin() + 3 * kPage, kPage, BYTE{0xFF});
  EXPECT_EQ(Inode(file), inode);
  EXPECT_EQ(FileBytes(file), expected);

  auto next = Make("QC1200", folder);
  EXPECT_EQ(ReadNor(*next), expected);
}

TEST_F(NorStateTest, EachProcessSeesTheOthersChangesAndWritesOverThem) {
  auto a = Make("QC1200", folder);
  auto b = Make("QC1200", folder);
  ASSERT_TRUE(a->WriteMemory(kNorView + 5 * kPage, std::vector<BYTE>(kPage, 0x5A)));
  std::vector<BYTE> expected = ReadNor(*a);
  EXPECT_EQ(ReadNor(*b), expected);

  ASSERT_TRUE(b->WriteMemory(kNorView + 9 * kPage + 8, std::vector<BYTE>(8, 0x9B)));
  std::fill_n(expected.begin() + 9 * kPage + 8, 8, BYTE{0x9B});
  EXPECT_EQ(ReadNor(*a), expected);
  // a's next change keeps b's: it writes its own page, not what it last held.
  ASSERT_TRUE(Admin(*a, EraseSector(5 * kPage)).Ok());
  std::fill_n(expected.begin() + 5 * kPage, kPage, BYTE{0xFF});
  EXPECT_EQ(FileBytes(file), expected);
  EXPECT_EQ(ReadNor(*b), expected);
}

// The weak cell of a faulty SPI program is in the file the next process reads.
TEST_F(NorStateTest, AWeakProgramsFlippedBitReachesTheNextProcess) {
  constexpr DWORD kRam = 0x80100000;
  constexpr DWORD kNorOffset = 0x2010;
  auto writer = Make("QC1200", folder);
  ASSERT_TRUE(writer->WriteMemory(kRam, std::vector<BYTE>(16, 0xA4)));
  writer->SetCommandFaults([](Queue, const NvmeCommand& command) {
    using sim::nvme::CommandFault;
    return command.opcode == 0xFC ? CommandFault{CommandFault::Kind::WeakProgram} : CommandFault{};
  });
  // The SPI program: 16 bytes from RAM into the NOR.
  ASSERT_TRUE(Admin(*writer, Command(0xFC, 0, 0, kRam, (0x07u << 16) | 16, 0, kNorOffset)).Ok());

  std::vector<BYTE> expected(16, 0xA4);
  expected[0] ^= 0x01;
  const std::vector<BYTE> nor = ReadNor(*Make("QC1200", folder));
  EXPECT_EQ(std::vector<BYTE>(nor.begin() + kNorOffset, nor.begin() + kNorOffset + 16), expected);
}

// A nor.bin that another writer replaced under a process's open file: the
// process writes into the file the name holds once it reloaded.
TEST_F(NorStateTest, AFileReplacedBetweenTwoRequestsIsTheOneWritten) {
  auto writer = Make("QC1200", folder);
  ASSERT_TRUE(writer->WriteMemory(kNorView, std::vector<BYTE>(4, 0x01)));
  ASSERT_TRUE(writer->WriteMemory(kNorView + kPage, std::vector<BYTE>(4, 0x02)));

  auto other = Make("QC1200", folder);
  std::vector<BYTE> replaced(kNorBytes, 0x33);
  {
    const fs::path temp = folder / "nor.bin.new";
    std::ofstream(temp, std::ios::binary)
        .write(reinterpret_cast<const char*>(replaced.data()),
               static_cast<std::streamsize>(replaced.size()));
    fs::rename(temp, file);
  }
  // The other process's request, which reloads its state, tells the writer
  // that the NOR changed.
  ASSERT_TRUE(other->WriteMemory(kNorView + 2 * kPage, std::vector<BYTE>(4, 0x44)));
  std::fill_n(replaced.begin() + 2 * kPage, 4, BYTE{0x44});
  ASSERT_TRUE(writer->WriteMemory(kNorView + 7 * kPage, std::vector<BYTE>(4, 0x77)));
  std::fill_n(replaced.begin() + 7 * kPage, 4, BYTE{0x77});
  EXPECT_EQ(FileBytes(file), replaced);
  EXPECT_EQ(ReadNor(*Make("QC1200", folder)), replaced);
}

// A child process writes the whole NOR over and over, each round's pages
// telling the round and the page, and says after each request that it
// completed. Killed at some point of a round, it leaves each page as the
// round it completed last or the next one wrote it.
TEST_F(NorStateTest, AKilledWriterLeavesEveryPageWholeAndKeepsWhatCompleted) {
  const auto page = [](std::size_t round, std::size_t index) {
    return static_cast<BYTE>(round * 64 + index + 1);
  };
  ASSERT_TRUE(Make("QC1200", folder)->WriteMemory(kNorView, std::vector<BYTE>(kNorBytes, 0)));
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    auto writer = Make("QC1200", folder);
    std::vector<BYTE> nor(kNorBytes);
    for (std::size_t round = 1;; ++round) {
      for (std::size_t i = 0; i < nor.size(); ++i) nor[i] = page(round, i / kPage);
      if (!writer->WriteMemory(kNorView, nor)) ::_exit(2);
      const auto done = static_cast<BYTE>(round);
      if (::write(pipeEnds[1], &done, 1) != 1) ::_exit(3);
    }
  }
  ::close(pipeEnds[1]);
  BYTE last = 0;
  for (int rounds = 0; rounds < 5; ++rounds) ASSERT_EQ(::read(pipeEnds[0], &last, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  while (::read(pipeEnds[0], &last, 1) == 1) {
  }
  ::close(pipeEnds[0]);

  const std::vector<BYTE> nor = ReadNor(*Make("QC1200", folder));
  ASSERT_EQ(FileBytes(file), nor);
  for (std::size_t index = 0; index < kNorBytes / kPage; ++index) {
    const BYTE first = nor[index * kPage];
    EXPECT_TRUE(first == page(last, index) || first == page(last + 1U, index))
        << "page " << index << " holds " << int(first) << " after round " << int(last);
    EXPECT_EQ(std::count(nor.begin() + static_cast<std::ptrdiff_t>(index * kPage),
                         nor.begin() + static_cast<std::ptrdiff_t>((index + 1) * kPage), first),
              static_cast<std::ptrdiff_t>(kPage))
        << "page " << index << " is torn";
  }
}

}  // namespace
}  // namespace nvme_test
