// The trace follower the roads read their steps with: what came after the
// point, across the file's move aside, and a line still being written.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sim/trace.h"
#include "test_machine.h"
#include "trace_tail.h"

namespace road_test {
namespace {

class TraceTailTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_.Path() / "trace.jsonl"; }
  void Append(const std::filesystem::path& file, const std::string& text) const {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
  }
  void Line(std::uint64_t seq) const {
    Append(File(), "{\"seq\":" + std::to_string(seq) + ",\"type\":\"event\"}\n");
  }
  // trace.jsonl moves aside as the trace does at its size.
  void Rotate() const { std::filesystem::rename(File(), sim::Trace::RotatedFile(File())); }
  static std::vector<std::uint64_t> Seqs(const std::vector<nlohmann::json>& records) {
    std::vector<std::uint64_t> seqs;
    seqs.reserve(records.size());
    for (const nlohmann::json& record : records) seqs.push_back(record.value("seq", 0u));
    return seqs;
  }

  test_support::TempFolder folder_{"fw-trace-tail"};
};

TEST_F(TraceTailTest, GivesWhatCameAfterThePointEachOnce) {
  Line(1);
  Line(2);
  TraceTail tail(File());
  tail.Restart();
  EXPECT_TRUE(tail.Records().empty());
  Line(3);
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{3}));
  Line(4);
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{3, 4}));
  tail.Restart();
  Line(5);
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{5}));
}

TEST_F(TraceTailTest, AHalfWrittenLineWaitsForItsEnd) {
  TraceTail tail(File());
  tail.Restart();  // no file yet
  Line(1);
  Append(File(), "{\"seq\":2,");
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{1}));
  Append(File(), "\"type\":\"event\"}\n");
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{1, 2}));
}

TEST_F(TraceTailTest, FollowsTheFileAcrossItsMovesAside) {
  Line(1);
  TraceTail tail(File());
  tail.Restart();
  Line(2);
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{2}));
  Line(3);
  Rotate();
  Line(4);
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{2, 3, 4}));
  // Twice between two reads: the file read last is gone with its rest;
  // what was read stays, then the rotated file and the new one.
  Line(5);
  Rotate();
  Line(6);
  Rotate();
  Line(7);
  EXPECT_EQ(Seqs(tail.Records()), (std::vector<std::uint64_t>{2, 3, 4, 6, 7}));
}

// The records come without the bytes requests sent and took back, and with
// all else: the decoded form whole (its own "in" too), a device and a path
// with escaped characters, and the events beside them. The trace is new: its first
// record, numbered 0, comes too.
TEST_F(TraceTailTest, LeavesOutTheBytesOfEachRequestAndKeepsTheRest) {
  TraceTail tail(File());
  tail.Restart();
  {
    sim::Trace trace(File());
    const BYTE sent[] = {0xFB, 0x01, 0x7D, 0x22};
    BYTE taken[] = {0x5B, 0x5C, 0xAA};
    sim::IoRequest request;
    request.code = 0x4D008;
    request.in = sent;
    request.inSize = sizeof sent;
    request.out = taken;
    request.outSize = sizeof taken;
    sim::IoResult result;
    result.ok = TRUE;
    result.bytesReturned = sizeof taken;
    result.decoded = R"({"in":"kept","opcode":"0xFB","out":["a]",{"in":"b"}]})";
    trace.DeviceRequest("nvme\"1", L"\\\\.\\Scsi2:\"q\"", request, result);
    trace.Event("power-off", {{"reason", "user"}});
  }
  const std::vector<nlohmann::json>& records = tail.Records();
  ASSERT_EQ(records.size(), 2u);
  const nlohmann::json& io = records[0];
  EXPECT_EQ(io.value("in", "?"), "");
  EXPECT_EQ(io.value("out", "?"), "");
  EXPECT_EQ(io.value("in_size", 0u), 4u);
  EXPECT_EQ(io.value("returned", 0u), 3u);
  EXPECT_EQ(io.value("path", ""), "\\\\.\\Scsi2:\"q\"");
  EXPECT_EQ(io.value("device", ""), "nvme\"1");
  EXPECT_EQ(io.at("decoded"),
            nlohmann::json::parse(R"({"in":"kept","opcode":"0xFB","out":["a]",{"in":"b"}]})"));
  EXPECT_EQ(records[1].value("type", ""), "power-off");
  EXPECT_EQ(records[1].value("reason", ""), "user");
}

}  // namespace
}  // namespace road_test
