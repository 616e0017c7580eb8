// Reading trace files: from the end for the last records, so that a long
// trace costs what is shown, not its length. A record is a whole line (one
// that ends in '\n') holding a JSON object: what follows the last '\n' is a
// record its writer has not finished, read once it has.
#include <algorithm>
#include <fstream>
#include <string>

#include "sim/trace.h"

namespace sim {

using nlohmann::json;

namespace {

constexpr std::streamoff kChunkBytes = 64 * 1024;

// The record a line holds, or a discarded value for a line that holds none.
json Parsed(const std::string& line) {
  json record = json::parse(line, nullptr, false);
  return record.is_object() ? record : json(json::value_t::discarded);
}

// The end of the file's last whole line among its first `size` bytes: what
// lies beyond it is being written.
std::streamoff WholeLinesEnd(std::ifstream& in, std::streamoff size) {
  std::streamoff at = size;
  while (at > 0) {
    const std::streamoff length = std::min(kChunkBytes, at);
    std::string chunk(static_cast<std::size_t>(length), '\0');
    in.seekg(at - length);
    if (!in.read(chunk.data(), length)) return 0;
    const std::size_t newline = chunk.rfind('\n');
    if (newline != std::string::npos) return at - length + static_cast<std::streamoff>(newline) + 1;
    at -= length;
  }
  return 0;
}

// The last `count` records of the file's first `size` bytes that `keep`
// takes (every record when it is empty), oldest first; lines that do not
// parse are skipped.
std::vector<json> LastRecords(std::ifstream& in, std::streamoff size, std::size_t count,
                              const Trace::Filter& keep) {
  std::vector<json> records;  // newest first while collecting
  const auto take = [&](const std::string& line) {
    json record = Parsed(line);
    if (!record.is_discarded() && (!keep || keep(record))) records.push_back(std::move(record));
  };
  std::string tail;  // the part of a line that began in an earlier chunk
  std::streamoff at = size;
  while (at > 0 && records.size() < count) {
    const std::streamoff length = std::min(kChunkBytes, at);
    at -= length;
    std::string chunk(static_cast<std::size_t>(length), '\0');
    in.seekg(at);
    if (!in.read(chunk.data(), length)) break;
    chunk += tail;
    std::size_t end = chunk.size();
    for (std::size_t newline = chunk.rfind('\n', end == 0 ? 0 : end - 1);
         newline != std::string::npos && records.size() < count;
         newline = newline == 0 ? std::string::npos : chunk.rfind('\n', newline - 1)) {
      if (end > newline + 1) take(chunk.substr(newline + 1, end - newline - 1));
      end = newline;
    }
    tail = chunk.substr(0, end);
  }
  if (at == 0 && !tail.empty() && records.size() < count) take(tail);
  std::reverse(records.begin(), records.end());
  return records;
}

}  // namespace

std::filesystem::path Trace::RotatedFile(const std::filesystem::path& file) {
  return std::filesystem::path(file).replace_extension(".1.jsonl");
}

std::vector<json> Trace::ReadLast(const std::filesystem::path& file, std::size_t count,
                                  std::uint64_t* end, const Filter& keep) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size =
      in ? WholeLinesEnd(in, static_cast<std::streamoff>(in.tellg())) : std::streamoff{0};
  if (end != nullptr) *end = static_cast<std::uint64_t>(size);
  std::vector<json> records = LastRecords(in, size, count, keep);
  if (records.size() < count) {
    std::ifstream rotated(RotatedFile(file), std::ios::binary);
    rotated.seekg(0, std::ios::end);
    if (rotated) {
      const std::streamoff rotatedSize = WholeLinesEnd(rotated, rotated.tellg());
      std::vector<json> earlier = LastRecords(rotated, rotatedSize, count - records.size(), keep);
      records.insert(records.begin(), earlier.begin(), earlier.end());
    }
  }
  return records;
}

std::vector<json> Trace::ReadFile(const std::filesystem::path& file) {
  std::vector<json> records;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line) && !in.eof()) {
    json record = Parsed(line);
    if (!record.is_discarded()) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace sim
