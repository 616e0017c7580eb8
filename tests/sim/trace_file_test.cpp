// The trace as processes share it: records numbered across every writer of
// the machine's file, the file moved aside at its size with the numbers
// going on, the last records read from the end (over the move), and a
// process's memory bounded to the latest records.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/trace.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

std::vector<std::uint64_t> Seqs(const std::vector<nlohmann::json>& records) {
  std::vector<std::uint64_t> seqs;
  seqs.reserve(records.size());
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

// A line its writer has not finished (no '\n' yet) is no record, nor is a
// whole line that holds no JSON object: readers skip them, and a reader that
// follows goes on from the end of the last whole line, where the rest of the
// unfinished one comes.
TEST(TraceFile, OnlyWholeLinesHoldingAnObjectAreRecords) {
  const struct {
    const char* row;
    std::string appended;  // after three whole records
    bool whole;            // the appended text ends the file in a whole line
  } cases[] = {
      {"a record cut short", "{\"i\":3,\"seq\":3,\"ty", false},
      {"a record without its line's end", "{\"i\":3,\"seq\":3,\"type\":\"note\"}", false},
      {"a number cut short", "12", false},
      {"whole lines of a number and a text", "12\n\"x\"\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    TempFolder folder;
    const fs::path file = folder.Path() / "trace.jsonl";
    {
      sim::Trace trace(file);
      for (int i = 0; i < 3; ++i) Note(trace, i);
    }
    const std::uint64_t records = fs::file_size(file);
    std::ofstream(file, std::ios::app | std::ios::binary) << c.appended;
    std::uint64_t end = 0;
    EXPECT_EQ(Seqs(sim::Trace::ReadLast(file, 2, &end)), Range(1, 2));
    EXPECT_EQ(end, c.whole ? fs::file_size(file) : records);
    EXPECT_EQ(Seqs(sim::Trace::ReadLast(file, 5)), Range(0, 3));
    EXPECT_EQ(Seqs(sim::Trace::ReadFile(file)), Range(0, 3));
  }
}

// A writer killed in the middle of its record leaves the file without the
// line's end: the next record of any writer starts a line of its own, so
// that every reader reads it, and the cut line stays no record.
TEST(TraceFile, ARecordAfterALineLeftUnendedStartsALineOfItsOwn) {
  TempFolder folder;
  const fs::path file = folder.Path() / "trace.jsonl";
  const auto cut = [&] {
    std::ofstream(file, std::ios::app | std::ios::binary) << "{\"seq\":1,\"type\":\"power-";
  };
  sim::Trace first(file);
  sim::Trace second(file);
  Note(first, 0);
  cut();
  Note(first, 1);   // where its own last line ended, the file no longer does
  Note(second, 2);  // after another writer's whole line
  Note(second, 3);  // after its own
  cut();
  Note(second, 4);
  std::vector<int> read;
  for (const auto& record : sim::Trace::ReadFile(file)) read.push_back(record.value("i", -1));
  EXPECT_EQ(read, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(Seqs(sim::Trace::ReadLast(file, 5)), Range(0, 5));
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

// The trace tells JSON from other text as the JSON library does: a decoded
// form that the library accepts goes into the record as its value, any
// other is kept as a string (so is one led by a byte-order mark, which would
// break the line). Cases at each edge of the grammar, of string escapes and
// of UTF-8, with plain runs long enough to be read sixteen bytes at a time.
TEST(TraceFile, DecodedFormsAreJsonExactlyWhenTheLibraryAcceptsThem) {
  const std::string run(40, 'a');
  const std::vector<std::string> forms = {
      R"({"route":"scsi","cdb":"12000000240000","length":36})",
      R"( { "a" : [ 1 , -2 , 0 , true , false , null , "x" , { } , [ ] ] } )",
      "{\"" + run + "\":\"" + run + "\"}",
      "\"" + run + "\\n" + run + "\"",
      "[\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t \\u00e9 \\u0000\"]",
      "[\"\\ud83d\\ude00\"]",
      "[\"\\ud83d\"]",
      "[\"\\ude00\"]",
      "[\"\\ud83d\\u0041\"]",
      "[\"\\u12G4\"]",
      "[\"\\x\"]",
      "[\"" + run + "\t" + run + "\"]",
      "[\"" + run + "\x7F" + run + "\"]",
      "[\"\xC3\xA9" + run + "\xE4\xB8\xAD\xF0\x9F\x98\x80\"]",
      "[\"\xC0\x80\"]",
      "[\"\xE0\x80\x80\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xC3\"]",
      "[\"" + run + "\xFF\"]",
      "\"unterminated" + run,
      "[1,2",
      "[1,]",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{1:2}",
      "[01]",
      "[-]",
      "[-0]",
      "[1.5e3, -0.25, 2E-2]",
      "[1e999]",
      "[1.]",
      "[18446744073709551615, -9223372036854775808, 123456789012345678901234567890]",
      "[tru]",
      "[truex]",
      "nul",
      "\xEF\xBB\xBF{}",
      "{} {}",
      "   ",
      "not json",
      std::string(100, '[') + std::string(100, ']'),
      std::string(100, '[') + std::string(99, ']'),
      std::string("[\"a\0b\"]", 7),
  };
  sim::Trace trace{fs::path()};
  sim::IoRequest request;
  request.code = 0x4D004;
  sim::IoResult result;
  result.ok = TRUE;
  for (const std::string& form : forms) {
    result.decoded = form;
    trace.DeviceRequest("disk1", L"\\\\.\\PhysicalDrive1", request, result);
  }
  const auto records = trace.Records();
  ASSERT_EQ(records.size(), forms.size());
  for (std::size_t i = 0; i < forms.size(); ++i) {
    SCOPED_TRACE(forms[i]);
    // Kept as a string, a form's invalid UTF-8 reads back mended. A leading
    // byte-order mark, which the library skips, keeps the form a string.
    const bool json = nlohmann::json::accept(forms[i]) && !forms[i].starts_with("\xEF\xBB\xBF");
    const nlohmann::json expected =
        json ? nlohmann::json::parse(forms[i])
             : nlohmann::json::parse(nlohmann::json(forms[i]).dump(
                   -1, ' ', false, nlohmann::json::error_handler_t::replace));
    EXPECT_EQ(records[i].at("decoded"), expected);
  }
}

// A request's record is written from its fields; its line reads exactly
// as the JSON library writes the same record (keys in its order, its
// escapes), for each kind of request and a path of every kind of character.
TEST(TraceFile, RequestRecordsReadAsTheJsonLibraryWritesThem) {
  TempFolder folder;
  const fs::path file = folder.Path() / "trace.jsonl";
  sim::Trace trace(file);
  const BYTE in[] = {0x12, 0x00, 0xAB};
  BYTE out[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  sim::IoRequest ioctl;
  ioctl.code = 0x2D1400;
  ioctl.in = in;
  ioctl.inSize = sizeof in;
  ioctl.out = out;
  ioctl.outSize = sizeof out;
  sim::IoResult done;
  done.ok = TRUE;
  done.bytesReturned = 3;
  trace.DeviceRequest("nvme1", L"\\\\.\\Scsi1:", ioctl, done);
  sim::IoRequest read;
  read.kind = sim::IoRequest::Kind::Read;
  read.offset = 1ull << 40;
  read.out = out;
  read.outSize = sizeof out;
  sim::IoResult failed;
  failed.error = 1117;
  failed.bytesReturned = 2;
  trace.DeviceRequest("nvme1.disk1", L"tab\tquote\"back\\slash\x01\x1F\x7F \u00e9\u4e2d", read,
                      failed);
  sim::IoRequest write = read;
  write.kind = sim::IoRequest::Kind::Write;
  write.in = in;
  write.inSize = sizeof in;
  trace.DeviceRequest("usb0.port2", L"", write, done);

  std::ifstream lines(file);
  std::string line;
  int count = 0;
  for (; std::getline(lines, line); ++count) {
    SCOPED_TRACE(line);
    EXPECT_EQ(nlohmann::json::parse(line).dump(), line);
  }
  EXPECT_EQ(count, 3);
  const auto records = trace.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].at("in"), "1200ab");
  EXPECT_EQ(records[0].at("out"), "deadbe");
  EXPECT_EQ(records[0].at("code"), "0x002D1400");
  EXPECT_EQ(records[1].at("path"), "tab\tquote\"back\\slash\x01\x1F\x7F \u00e9\u4e2d");
  EXPECT_EQ(records[1].at("out"), "");
  EXPECT_EQ(records[1].at("error"), 1117);
  EXPECT_EQ(records[1].at("offset"), 1ull << 40);
  EXPECT_EQ(records[2].at("in"), "1200ab");
  EXPECT_EQ(records[2].at("op"), "write");
}

}  // namespace
