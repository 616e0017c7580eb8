#include "trace_tail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "road_trace.h"
#include "sim/trace.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr std::size_t kHeadBytes = 64;

ino_t InodeOf(const std::filesystem::path& file) {
  struct stat facts {};
  return ::stat(file.c_str(), &facts) == 0 ? facts.st_ino : 0;
}

// The file's first bytes, up to `bytes`.
std::string HeadOf(const std::filesystem::path& file, std::size_t bytes) {
  std::string head(bytes, '\0');
  std::ifstream in(file, std::ios::binary);
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

// The index of the quote that ends the JSON string opened at `open`, or npos.
std::size_t StringEnd(const std::string& text, std::size_t open) {
  for (std::size_t quote = text.find('"', open + 1); quote != std::string::npos;
       quote = text.find('"', quote + 1)) {
    std::size_t backslashes = 0;
    while (text[quote - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return quote;
  }
  return std::string::npos;
}

// Empties the string values of the record's own "in" and "out" (a decoded
// form's keys of those names stay). Jumps from one bracket or string to the
// next: the hex is never looked at byte by byte.
void EmptyTheBytes(std::string& line) {
  int depth = 0;
  for (std::size_t at = std::strcspn(line.c_str(), "\"{}[]"); at < line.size();
       at += std::strcspn(line.c_str() + at, "\"{}[]")) {
    const char c = line[at];
    if (c != '"') {
      depth += c == '{' || c == '[' ? 1 : -1;
      ++at;
      continue;
    }
    const std::size_t end = StringEnd(line, at);
    if (end == std::string::npos) return;
    const std::string_view name(line.data() + at + 1, end - at - 1);
    at = end + 1;
    const bool bytes = depth == 1 && (name == "in" || name == "out");
    if (!bytes || line.compare(at, 2, ":\"") != 0) continue;
    const std::size_t valueEnd = StringEnd(line, at + 1);
    if (valueEnd == std::string::npos) return;
    line.erase(at + 2, valueEnd - at - 2);
    at += 3;
  }
}

}  // namespace

void TraceTail::Restart() {
  records_.clear();
  std::uint64_t end = 0;
  const std::vector<json> last = sim::Trace::ReadLast(file_, 1, &end);
  seq_ = last.empty() ? std::nullopt : std::optional(LastSeq(last));
  offset_ = end;
  Identify();
}

void TraceTail::Identify() {
  inode_ = InodeOf(file_);
  head_ = HeadOf(file_, std::min<std::uint64_t>(offset_, kHeadBytes));
}

bool TraceTail::IsFollowed(const std::filesystem::path& file) const {
  return inode_ != 0 && InodeOf(file) == inode_ && HeadOf(file, head_.size()) == head_;
}

const std::vector<json>& TraceTail::Records() {
  if (!IsFollowed(file_)) {
    // The file the offset counts in moved aside (or there was none yet):
    // its rest first, then the new file from its start. A file's number
    // alone does not tell: a new file may take a removed one's.
    const std::filesystem::path rotated = sim::Trace::RotatedFile(file_);
    if (IsFollowed(rotated)) {
      ReadFrom(rotated, &offset_);
    } else if (inode_ != 0) {
      ReadRotatedWhole();
    }
    offset_ = 0;
  }
  ReadFrom(file_, &offset_);
  Identify();
  return records_;
}

void TraceTail::ReadFrom(const std::filesystem::path& file, std::uint64_t* offset) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  if (size <= static_cast<std::streamoff>(*offset)) return;
  std::string chunk(static_cast<std::size_t>(size - static_cast<std::streamoff>(*offset)), '\0');
  in.seekg(static_cast<std::streamoff>(*offset));
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  chunk.resize(static_cast<std::size_t>(in.gcount()));
  const std::size_t complete = chunk.rfind('\n');
  if (complete == std::string::npos) return;
  std::string line;
  for (std::size_t at = 0; at < complete;) {
    const std::size_t end = chunk.find('\n', at);
    line.assign(chunk, at, end - at);
    EmptyTheBytes(line);
    json record = json::parse(line, nullptr, false);
    if (!record.is_discarded() && (!seq_ || record.value("seq", std::uint64_t{0}) > *seq_)) {
      records_.push_back(std::move(record));
    }
    at = end + 1;
  }
  *offset += complete + 1;
}

void TraceTail::ReadRotatedWhole() {
  std::uint64_t from = 0;
  ReadFrom(sim::Trace::RotatedFile(file_), &from);
}

}  // namespace road_test
