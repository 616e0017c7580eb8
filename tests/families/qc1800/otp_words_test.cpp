// The QC1800's OTP words as its steps write them, over a table of words
// (the host's efuse access does not reach this controller's OTP): the
// low-power halves from word 12, never past word 15 where the setting slots
// begin, and the settings written into the first slot that can take them.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "Qc1800/Qc1800Otp.h"

namespace {

// OTP words that take what is written; unset words read blank for the
// slots' indices and 0 for the low-power ones, as in a new part.
class OtpTable {
 public:
  // The map holds only the words a case sets; any index it lacks falls back to the blank value
  // chosen in the read lambda.
  explicit OtpTable(std::map<int, DWORD> words) : words_(std::move(words)) {}
  // The read and write lambdas capture this, so the table must outlive every use of the returned
  // access; each test builds its table first and calls the function under test while it is alive.
  qc1800::OtpAccess Access() {
    return {.read =
                [this](int index, DWORD* value) {
                  // The index is recorded before the failure check, so a refused read still shows
                  // in reads_, which the check test relies on when it expects 17 last.
                  reads_.push_back(index);
                  if (index == failRead_) return false;
                  // Indices outside 12 to 15 read 0xFFFFFFFF and the low-power words read 0: with
                  // an empty map, index 16 gives 0xFFFFFFFF and index 13 gives 0.
                  const auto it = words_.find(index);
                  *value = it != words_.end() ? it->second : (index < 12 || index > 15 ? ~0u : 0u);
                  return true;
                },
            .write =
                [this](int index, DWORD value) {
                  // A refused write returns false before it is recorded, so writes_ lists only the
                  // writes that were accepted.
                  if (index == failWrite_) return false;
                  // The write is recorded even when dropWrites_ is set, so the log still shows it
                  // while the stored word keeps its old value.
                  writes_.emplace_back(index, value);
                  if (!dropWrites_) words_[index] = value;
                  return true;
                },
            .log = {}};
  }
  std::map<int, DWORD> words_;
  std::vector<int> reads_;
  std::vector<std::pair<int, DWORD>> writes_;
  // -1 matches no index the functions use, which turns the fault off.
  int failRead_ = -1;
  int failWrite_ = -1;
  // When set, writes are accepted but change nothing, so a read back returns the old word.
  bool dropWrites_ = false;
};

using Writes = std::vector<std::pair<int, DWORD>>;

// One PutLowPower scenario: the starting words, the setting, and the expected result with every
// accepted write in order.
struct LowPowerCase {
  const char* name;
  std::map<int, DWORD> words;
  DWORD lowPower;
  qc1800::LowPowerResult result;
  Writes writes;
};

TEST(Qc1800OtpWords, LowPowerHalvesFromWord12) {
  using R = qc1800::LowPowerResult;
  // In "both halves taken", word 12 holds 0x56785678, so neither half is 0x1234; it is marked used
  // with 0xFFFFFFFF, then word 13 reads 0 and takes 0x1234 in its low half.
  const LowPowerCase cases[] = {
      {"no setting, word 12 unused", {}, 0xFFFFFFFF, R::Done, {}},
      {"a free low half", {}, 0x1234, R::Done, {{12, 0x1234}}},
      {"the low half holds it", {{12, 0x1234}}, 0x1234, R::Done, {}},
      {"the high half free", {{12, 0x5678}}, 0x1234, R::Done, {{12, 0x1234FFFF}}},
      {"the high half holds it", {{12, 0x12345678}}, 0x1234, R::Done, {}},
      {"both halves taken", {{12, 0x56785678}}, 0x1234, R::Done, {{12, 0xFFFFFFFF}, {13, 0x1234}}},
      {"used-up words skipped",
       {{12, 0x80000000}, {13, 0x80000000}},
       0x1234,
       R::Done,
       {{14, 0x1234}}},
      {"all four used up",
       {{12, 0x80000000}, {13, 0x80000000}, {14, 0x80000000}, {15, 0x80000000}},
       0x1234,
       R::NoWordLeft,
       {}},
      {"the last ones marked, then none left",
       {{12, 0x80000000}, {13, 0x80000000}, {14, 0x56785678}, {15, 0x11112222}},
       0x1234,
       R::NoWordLeft,
       {{14, 0xFFFFFFFF}, {15, 0xFFFFFFFF}}},
  };
  for (const LowPowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table per case keeps one case's writes out of the next.
    OtpTable otp(c.words);
    EXPECT_EQ(qc1800::PutLowPower(otp.Access(), c.lowPower), c.result);
    EXPECT_EQ(otp.writes_, c.writes);
    // The setting slots from word 16 are never touched.
    for (const int index : otp.reads_) EXPECT_LE(index, 15);
  }
}

TEST(Qc1800OtpWords, LowPowerFaults) {
  using R = qc1800::LowPowerResult;
  // Each fault starts from an empty table, so word 12 reads 0 and the first move writes its low
  // half; each fault then hits a different stage of that move.
  OtpTable unreadable({});
  unreadable.failRead_ = 12;
  EXPECT_EQ(qc1800::PutLowPower(unreadable.Access(), 0x1234), R::ReadFailed);
  OtpTable unwritable({});
  unwritable.failWrite_ = 12;
  EXPECT_EQ(qc1800::PutLowPower(unwritable.Access(), 0x1234), R::WriteFailed);
  OtpTable dropping({});
  dropping.dropWrites_ = true;
  // The dropped write leaves word 12 at 0, so the expected result is VerifyFailed rather than
  // Done.
  EXPECT_EQ(qc1800::PutLowPower(dropping.Access(), 0x1234), R::VerifyFailed);
}

struct SlotCase {
  const char* name;
  std::map<int, DWORD> words;
  qc1800::SlotWriteResult result;
  Writes writes;
};

// Wanted: flash type 0x12345675, mapping 0x01302006, ROM word 0xFFFFFFF7.
TEST(Qc1800OtpWords, SettingsIntoTheFirstSlotThatTakesThem) {
  using R = qc1800::SlotWriteResult;
  const DWORD wanted[3] = {0x12345675, 0x01302006, 0xFFFFFFF7};
  // Slot 0 takes the flash type, mapping and ROM word at indices 1, 2 and 5, in that order.
  const Writes intoSlot0 = {{1, 0x12345675}, {2, 0x01302006}, {5, 0xFFFFFFF7}};
  // A slot tagged with other settings is blanked to 0xFFFFFFFF and rewritten in place rather than
  // skipped; only untagged slots send the writes on, to 16 to 18 and then 19 to 21.
  const SlotCase cases[] = {
      {"slot 0 empty", {}, R::Ready, intoSlot0},
      {"slot 0 ready", {{1, 0x12345675}, {2, 0x01302006}, {5, 0xFFFFFFF7}}, R::Ready, {}},
      {"slot 0 untagged, slot 1 empty",
       {{1, 0}, {2, 0}, {5, 0}},
       R::Ready,
       {{16, 0x12345675}, {17, 0x01302006}, {18, 0xFFFFFFF7}}},
      {"slot 0 tagged with other settings",
       {{1, 0x11111115}, {2, 0x01302006}, {5, 0xFFFFFFF7}},
       R::Ready,
       {{1, 0xFFFFFFFF},
        {2, 0xFFFFFFFF},
        {5, 0xFFFFFFFF},
        {1, 0x12345675},
        {2, 0x01302006},
        {5, 0xFFFFFFF7}}},
      {"all three untagged",
       {{1, 0}, {2, 0}, {5, 0}, {16, 0}, {17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}},
       R::RanOut,
       {}},
  };
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.name);
    OtpTable otp(c.words);
    int failedIndex = -1;
    EXPECT_EQ(qc1800::WriteSettingSlots(otp.Access(), wanted, &failedIndex), c.result);
    EXPECT_EQ(otp.writes_, c.writes);
  }
  OtpTable unwritable({});
  // The write to index 1 is accepted and the one to index 2 is refused, which failedIndex must
  // report.
  unwritable.failWrite_ = 2;
  int failedIndex = -1;
  EXPECT_EQ(qc1800::WriteSettingSlots(unwritable.Access(), wanted, &failedIndex), R::WriteFailed);
  EXPECT_EQ(failedIndex, 2);
  OtpTable unreadable({});
  // Index 5 is slot 0's third read, so the failure comes before any slot is classified.
  unreadable.failRead_ = 5;
  EXPECT_EQ(qc1800::WriteSettingSlots(unreadable.Access(), wanted, &failedIndex), R::ReadFailed);
}

struct CheckCase {
  const char* name;
  std::map<int, DWORD> words;
  qc1800::SlotCheck check;
  std::vector<int> reads;
};

// The check reads slot by slot and never writes; an untagged slot passes
// the question on to the next one.
TEST(Qc1800OtpWords, CheckFindsTheFirstSlotThatDecides) {
  using C = qc1800::SlotCheck;
  const DWORD wanted[3] = {0x12345675, 0x01302006, 0xFFFFFFF7};
  // Low nibbles of 0 carry none of the wanted words' tags, which leaves slot 0 untagged and sends
  // the check on to slot 1.
  const std::map<int, DWORD> untagged0 = {{1, 0x10}, {2, 0x20}, {5, 0x30}};
  std::map<int, DWORD> readyIn1 = untagged0;
  readyIn1.insert({{16, 0x12345675}, {17, 0x01302006}, {18, 0xFFFFFFF7}});
  std::map<int, DWORD> otherIn1 = untagged0;
  // Only the mapping differs from the wanted one (0x01302016 against 0x01302006), and its low
  // nibble 6 is kept, so slot 1 counts as other settings.
  otherIn1.insert({{16, 0x12345675}, {17, 0x01302016}, {18, 0xFFFFFFF7}});
  std::map<int, DWORD> allUntagged = untagged0;
  allUntagged.insert({{16, 0}, {17, 0}, {18, 0}, {19, 5}, {20, 6}, {21, 0}});
  const std::vector<int> slot0 = {1, 2, 5};
  const std::vector<int> slots01 = {1, 2, 5, 16, 17, 18};
  const CheckCase cases[] = {
      {"slot 0 empty", {}, C::Empty, slot0},
      {"slot 0 ready", {{1, 0x12345675}, {2, 0x01302006}, {5, 0xFFFFFFF7}}, C::Ready, slot0},
      // One word written, two blank: neither empty nor tagged.
      {"slot 0 partly written", {{1, 0x12345675}}, C::Empty, slots01},
      {"slot 0 other settings",
       {{1, 0x11111115}, {2, 0x01302006}, {5, 0xFFFFFFF7}},
       C::Other,
       slot0},
      {"slot 1 ready behind an untagged slot 0", readyIn1, C::Ready, slots01},
      {"slot 1 other behind an untagged slot 0", otherIn1, C::Other, slots01},
      {"no slot decides", allUntagged, C::Undecided, {1, 2, 5, 16, 17, 18, 19, 20, 21}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    OtpTable otp(c.words);
    EXPECT_EQ(qc1800::CheckSettingSlots(otp.Access(), wanted), c.check);
    EXPECT_EQ(otp.reads_, c.reads);
    EXPECT_TRUE(otp.writes_.empty());
  }
  OtpTable unreadable(untagged0);
  unreadable.failRead_ = 17;
  EXPECT_EQ(qc1800::CheckSettingSlots(unreadable.Access(), wanted), C::ReadFailed);
  // The reads stop at the refused index 17, so 18 is never read.
  EXPECT_EQ(unreadable.reads_, (std::vector<int>{1, 2, 5, 16, 17}));
}

}  // namespace
