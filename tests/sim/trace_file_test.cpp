// The trace as processes share it: records numbered across every writer of
// the machine's file, the file moved aside at its size with the numbers
// going on, the last records read from the end (over the move), and a
// process's memory bounded to the latest records.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/trace.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

std::vector<std::uint64_t> Seqs(const std::vector<nlohmann::json>& records) {
  std::vector<std::uint64_t> seqs;
  for (const auto& record : records) seqs.push_back(record.at("seq").get<std::uint64_t>());
  return seqs;
}

std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t count) {
  std::vector<std::uint64_t> seqs;
  for (std::uint64_t i = 0; i < count; ++i) seqs.push_back(first + i);
  return seqs;
}

void Note(sim::Trace& trace, int i) { trace.Event("note", {{"i", i}}); }

// Two writers of one file stand for two processes of the machine: their
// records take one series of numbers, and each sees the other's in its
// position.
TEST(TraceFile, WritersOfOneMachineNumberTheirRecordsInOneSeries) {
  TempFolder folder;
  const fs::path file = folder.Path() / "trace.jsonl";
  sim::Trace first(file);
  sim::Trace second(file);
  for (int i = 0; i < 6; ++i) Note(i % 2 == 0 ? first : second, i);
  EXPECT_EQ(Seqs(sim::Trace::ReadFile(file)), Range(0, 6));
  EXPECT_EQ(first.Position(), 6u);
  EXPECT_EQ(Seqs(first.Records()), (std::vector<std::uint64_t>{0, 2, 4}));
  EXPECT_EQ(Seqs(second.Since(3)), (std::vector<std::uint64_t>{3, 5}));
  // A later process goes on from there.
  sim::Trace later(file);
  Note(later, 6);
  EXPECT_EQ(Seqs(later.Records()), (std::vector<std::uint64_t>{6}));
}

TEST(TraceFile, MovesAsideAtItsSizeAndTheNumbersGoOn) {
  TempFolder folder;
  const fs::path file = folder.Path() / "trace.jsonl";
  constexpr std::uint64_t kRotateBytes = 1000;
  {
    sim::Trace trace(file, kRotateBytes);
    for (int i = 0; i < 40; ++i) Note(trace, i);
  }
  ASSERT_TRUE(fs::exists(sim::Trace::RotatedFile(file)));
  EXPECT_LT(fs::file_size(file), kRotateBytes);
  const auto current = Seqs(sim::Trace::ReadFile(file));
  const auto rotated = Seqs(sim::Trace::ReadFile(sim::Trace::RotatedFile(file)));
  ASSERT_FALSE(rotated.empty());
  EXPECT_EQ(rotated, Range(rotated.front(), rotated.size()));
  const std::uint64_t next = rotated.back() + 1;
  EXPECT_EQ(current, Range(next, 40 - next));

  EXPECT_EQ(Seqs(sim::Trace::ReadLast(file, 3)), Range(37, 3));
  // More than the new file holds: the moved one's last records come first.
  const std::size_t spanning = current.size() + 2;
  EXPECT_EQ(Seqs(sim::Trace::ReadLast(file, spanning)), Range(40 - spanning, spanning));
}

TEST(TraceFile, ReadLastTakesWholeLinesAcrossItsChunks) {
  TempFolder folder;
  const fs::path file = folder.Path() / "trace.jsonl";
  sim::Trace trace(file);
  // Records of about 20 KiB: the 64 KiB chunks read from the end cut them.
  const std::string filler(20000, 'x');
  for (int i = 0; i < 12; ++i) trace.Event("note", {{"i", i}, {"filler", filler}});
  std::uint64_t end = 0;
  const auto last = sim::Trace::ReadLast(file, 7, &end);
  EXPECT_EQ(Seqs(last), Range(5, 7));
  EXPECT_EQ(last.back().at("filler"), filler);
  EXPECT_EQ(end, fs::file_size(file));
  EXPECT_EQ(Seqs(sim::Trace::ReadLast(file, 100)), Range(0, 12));
  EXPECT_TRUE(sim::Trace::ReadLast(folder.Path() / "none.jsonl", 5).empty());
}

TEST(TraceFile, MemoryKeepsTheLatestRecords) {
  sim::Trace trace{fs::path()};
  const std::size_t extra = 5;
  for (std::size_t i = 0; i < sim::Trace::kMemoryRecords + extra; ++i)
    Note(trace, static_cast<int>(i));
  const auto records = trace.Records();
  ASSERT_EQ(records.size(), sim::Trace::kMemoryRecords);
  EXPECT_EQ(records.front().at("seq"), extra);
  EXPECT_EQ(Seqs(trace.Since(trace.Position() - 2)),
            Range(sim::Trace::kMemoryRecords + extra - 2, 2));
}

// The device's decoded form goes into the record as JSON; text that is not
// JSON stays a string.
TEST(TraceFile, DecodedFormsKeepTheirShape) {
  sim::Trace trace{fs::path()};
  sim::IoRequest request;
  request.code = 0x4D004;
  sim::IoResult result;
  result.ok = TRUE;
  result.decoded = R"({"route":"scsi","cdb":"12000000240000"})";
  trace.DeviceRequest("disk1", L"\\\\.\\PhysicalDrive1", request, result);
  result.decoded = "not json";
  trace.DeviceRequest("disk1", L"\\\\.\\PhysicalDrive1", request, result);
  const auto records = trace.Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].at("decoded"),
            nlohmann::json({{"route", "scsi"}, {"cdb", "12000000240000"}}));
  EXPECT_EQ(records[1].at("decoded"), "not json");
  EXPECT_EQ(records[0].at("code"), "0x0004D004");
}

}  // namespace
