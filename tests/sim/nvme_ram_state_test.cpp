// The controller's RAM in its state folder: a request that writes RAM
// writes the pages it changed where they lie, the next process (a new
// controller on the folder) reads what the last one wrote, and a folder
// from before the page file still loads.

#include <fstream>

#include "nvme_fixture.h"
#include "ram_state_file.h"
#include "state_file_facts.h"

namespace nvme_test {
namespace {

namespace fs = std::filesystem;

constexpr DWORD kRam = 0x80100000;  // QC1100 RAM, far from its ends
constexpr std::size_t kPage = 4096;

// Page `k` of a run: each page's bytes tell its number.
std::vector<BYTE> Pages(std::size_t count, BYTE salt = 0) {
  std::vector<BYTE> bytes(count * kPage);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<BYTE>(i / kPage * 7 + i % 251 + salt);
  return bytes;
}

class RamStateTest : public ControllerTest {
 protected:
  fs::path folder = TempFolder("ram");
  fs::path file = folder / "ram_pages.bin";
};

TEST_F(RamStateTest, AWriteOfPartOfOnePageRewritesThatPageInPlaceAndNothingElse) {
  auto writer = Make("QC1100", folder);
  ASSERT_TRUE(writer->WriteMemory(kRam, Pages(3)));
  const std::vector<BYTE> before = FileBytes(file);
  const ino_t inode = Inode(file);

  // Every byte of the piece differs from the one it replaces.
  const std::vector<BYTE> written = Pages(3);
  std::vector<BYTE> piece(written.begin() + kPage + 0x200, written.begin() + kPage + 0x400);
  for (BYTE& b : piece) b = static_cast<BYTE>(~b);
  ASSERT_TRUE(writer->WriteMemory(kRam + kPage + 0x200, piece));

  const std::vector<BYTE> after = FileBytes(file);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Inode(file), inode) << "the file was replaced, not written in place";
  std::vector<std::size_t> differing;
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != before[i]) differing.push_back(i);
  }
  ASSERT_EQ(differing.size(), piece.size());
  EXPECT_EQ(differing.front() / kPage, differing.back() / kPage) << "more than one page changed";
  EXPECT_EQ(differing.front() % kPage, 0x200u);

  std::vector<BYTE> expected = Pages(3);
  std::copy(piece.begin(), piece.end(), expected.begin() + kPage + 0x200);
  auto next = Make("QC1100", folder);
  EXPECT_EQ(Memory(*next, kRam, expected.size()), expected);
  EXPECT_EQ(test_support::StateRam(folder, kRam, expected.size()), expected);
}

// 1026 pages fill the first directory's 1024 slots and open a second one.
TEST_F(RamStateTest, PagesBeyondOneDirectoryGoToTheNextGroup) {
  const std::vector<BYTE> pages = Pages(1026, 0x5A);
  {
    auto writer = Make("QC1100", folder);
    ASSERT_TRUE(writer->WriteMemory(kRam, pages));
  }
  EXPECT_EQ(fs::file_size(file), (1025 + 1 + 2) * kPage);
  EXPECT_EQ(test_support::StateRam(folder, kRam, pages.size()), pages);
  auto next = Make("QC1100", folder);
  EXPECT_EQ(Memory(*next, kRam, pages.size()), pages);
}

TEST_F(RamStateTest, EachProcessSeesThePagesTheOtherAddedAndAPowerCycleRemovesThem) {
  auto a = Make("QC1100", folder);
  auto b = Make("QC1100", folder);
  ASSERT_TRUE(a->WriteMemory(kRam, Pages(1, 1)));
  EXPECT_EQ(Memory(*b, kRam, kPage), Pages(1, 1));
  ASSERT_TRUE(b->WriteMemory(kRam + 5 * kPage, Pages(1, 2)));
  EXPECT_EQ(Memory(*a, kRam + 5 * kPage, kPage), Pages(1, 2));

  a->PowerCycle();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(Memory(*b, kRam, kPage), std::vector<BYTE>(kPage, 0));
  // The slots start again from the first: the page cleared is not there.
  ASSERT_TRUE(b->WriteMemory(kRam + 9 * kPage, Pages(1, 3)));
  EXPECT_EQ(fs::file_size(file), 2 * kPage);
  EXPECT_EQ(Memory(*a, kRam + 5 * kPage, kPage), std::vector<BYTE>(kPage, 0));
  EXPECT_EQ(Memory(*a, kRam + 9 * kPage, kPage), Pages(1, 3));
}

// The process that cleared the RAM gives the slots again from the first.
TEST_F(RamStateTest, AfterAPowerCycleTheFirstPageWrittenTakesTheFirstSlot) {
  auto c = Make("QC1100", folder);
  ASSERT_TRUE(c->WriteMemory(kRam, Pages(2, 1)));
  c->PowerCycle();
  ASSERT_TRUE(c->WriteMemory(kRam + 4 * kPage, Pages(1, 2)));
  EXPECT_EQ(fs::file_size(file), 2 * kPage);
  EXPECT_EQ(test_support::StateRam(folder, kRam + 4 * kPage, kPage), Pages(1, 2));
  EXPECT_TRUE(test_support::StateRam(folder, kRam, kPage).empty());
}

// A writer killed after a new page's bytes reached their slot but before
// its entry did: the page is not there, and its slot is given again.
TEST_F(RamStateTest, ASlotWrittenButNotYetListedIsNotThere) {
  {
    auto writer = Make("QC1100", folder);
    ASSERT_TRUE(writer->WriteMemory(kRam, Pages(1, 1)));
  }
  {
    std::ofstream(file, std::ios::binary | std::ios::app)
        .write(std::string(kPage, '\x77').data(), kPage);
  }
  auto next = Make("QC1100", folder);
  EXPECT_EQ(Memory(*next, kRam + kPage, kPage), std::vector<BYTE>(kPage, 0));
  ASSERT_TRUE(next->WriteMemory(kRam + 3 * kPage, Pages(1, 2)));
  EXPECT_EQ(fs::file_size(file), 3 * kPage);
  auto last = Make("QC1100", folder);
  EXPECT_EQ(Memory(*last, kRam, 4 * kPage), [] {
    std::vector<BYTE> ram = Pages(1, 1);
    ram.resize(3 * kPage, 0);
    const std::vector<BYTE> third = Pages(1, 2);
    ram.insert(ram.end(), third.begin(), third.end());
    return ram;
  }());
}

// ram.bin, each page as its number and its bytes, from before the page file.
TEST_F(RamStateTest, AFolderWithTheOldRamFileLoadsAndIsCarriedOverAtTheFirstWrite) {
  std::vector<BYTE> old;
  for (const DWORD page : {kRam / kPage + 2, kRam / kPage}) {
    const std::size_t at = old.size();
    old.resize(at + 4 + kPage, static_cast<BYTE>(page));
    PutLe32(old, at, page);
  }
  fs::create_directories(folder);
  std::ofstream(folder / "ram.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  const std::vector<BYTE> first(kPage, static_cast<BYTE>(kRam / kPage));
  const std::vector<BYTE> third(kPage, static_cast<BYTE>(kRam / kPage + 2));

  auto c = Make("QC1100", folder);
  EXPECT_EQ(Memory(*c, kRam, kPage), first);
  EXPECT_EQ(Memory(*c, kRam + 2 * kPage, kPage), third);
  EXPECT_TRUE(fs::exists(folder / "ram.bin")) << "a read writes nothing";

  ASSERT_TRUE(c->WriteMemory(kRam + kPage, Pages(1, 4)));
  EXPECT_FALSE(fs::exists(folder / "ram.bin"));
  std::vector<BYTE> expected = first;
  const std::vector<BYTE> second = Pages(1, 4);
  expected.insert(expected.end(), second.begin(), second.end());
  expected.insert(expected.end(), third.begin(), third.end());
  auto next = Make("QC1100", folder);
  EXPECT_EQ(Memory(*next, kRam, 3 * kPage), expected);
  EXPECT_EQ(test_support::StateRam(folder, kRam, 3 * kPage), expected);
}

}  // namespace
}  // namespace nvme_test
