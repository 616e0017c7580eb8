#include "sim/trace.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "common/json_check.h"
#include "common/json_object_text.h"
#include "common/json_util.h"
#include "platform/clock.h"
#include "sequence_counter.h"
#include "trace_sink.h"

namespace sim {

using nlohmann::json;

namespace {

const char* KindName(IoRequest::Kind kind) {
  switch (kind) {
    case IoRequest::Kind::Ioctl: return "ioctl";
    case IoRequest::Kind::Read: return "read";
    case IoRequest::Kind::Write: return "write";
  }
  return "?";
}

// Machine time as "2024-05-01T12:00:00.123Z" plus milliseconds since boot.
struct Stamp {
  char time[48];
  ULONGLONG ms;
};

// Writes `value` as `width` decimal digits at `at`.
void PutDigits(char* at, ULONGLONG value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
}

Stamp StampNow() {
  Stamp stamp{};
  const ULONGLONG now = platform::clock::NowUtc();
  const ULONGLONG ms = now / 10'000;
  stamp.ms = platform::clock::MillisecondsSinceBoot();
  // Requests come many to a day: the date's text of the last one serves,
  // and the time of day is written digit by digit.
  thread_local ULONGLONG lastDay = ~0ULL;
  thread_local char lastDate[16] = {};  // "2024-05-01T"
  thread_local std::size_t dateChars = 0;
  const ULONGLONG days = ms / 86'400'000;
  if (days != lastDay) {
    // Civil date from days since 1601-01-01.
    const LONGLONG z = static_cast<LONGLONG>(days) - 134774 + 719468;
    const LONGLONG era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const LONGLONG year = static_cast<LONGLONG>(yoe) + era * 400 + (month <= 2);
    // A FILETIME's years have at most five digits.
    const int yearDigits = year >= 10000 ? 5 : 4;
    PutDigits(lastDate, static_cast<ULONGLONG>(year), yearDigits);
    char* at = lastDate + yearDigits;
    at[0] = '-';
    PutDigits(at + 1, month, 2);
    at[3] = '-';
    PutDigits(at + 4, day, 2);
    at[6] = 'T';
    dateChars = static_cast<std::size_t>(yearDigits) + 7;
    lastDay = days;
  }
  std::memcpy(stamp.time, lastDate, dateChars);
  char* at = stamp.time + dateChars;
  const ULONGLONG inDay = ms % 86'400'000;
  PutDigits(at, inDay / 3'600'000, 2);
  at[2] = ':';
  PutDigits(at + 3, inDay / 60'000 % 60, 2);
  at[5] = ':';
  PutDigits(at + 6, inDay / 1000 % 60, 2);
  at[8] = '.';
  PutDigits(at + 9, inDay % 1000, 3);
  at[12] = 'Z';
  at[13] = '\0';
  return stamp;
}

// A device's path as a JSON string (UTF-8, its backslashes escaped); a
// handle sends many requests, so the last path's text serves again.
const std::string& PathJson(const std::wstring& path) {
  thread_local std::wstring lastPath;
  thread_local std::string lastText;
  if (path != lastPath || lastText.empty()) {
    lastPath = path;
    lastText.clear();
    AppendJsonString(lastText, json_util::Narrow(path));
  }
  return lastText;
}

// The first `size` bytes of `data` without the zero bytes that end them.
DWORD WithoutTrailingZeros(const void* data, DWORD size) {
  const auto* bytes = static_cast<const BYTE*>(data);
  if (bytes == nullptr) return 0;
  while (size >= sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + size - sizeof word, sizeof word);
    if (word != 0) break;
    size -= sizeof word;
  }
  while (size > 0 && bytes[size - 1] == 0) --size;
  return size;
}

void AddStamp(json& record) {
  const Stamp stamp = StampNow();
  record["time"] = stamp.time;
  record["ms"] = stamp.ms;
}

}  // namespace

Trace::Trace(std::filesystem::path file, std::uint64_t rotateBytes)
    : file_(std::move(file)),
      sequence_(std::make_unique<SequenceCounter>(
          file_.empty() ? file_ : std::filesystem::path(file_).replace_extension(".seq"))),
      sink_(std::make_unique<TraceSink>(file_, rotateBytes)) {}

Trace::~Trace() = default;

void Trace::DeviceRequest(const std::string& device, const std::wstring& path,
                          const IoRequest& request, const IoResult& result) {
  // The record's text straight from its fields, its keys in the order the
  // JSON library gives an object's keys (Append's records); "seq" is taken
  // under the lock, the device's decoded form goes last as it stands.
  const std::string_view decoded = result.decoded;
  const Stamp stamp = StampNow();
  const DWORD inBytes = WithoutTrailingZeros(request.in, std::min(request.inSize, kMaxDataBytes));
  const DWORD returned = std::min(result.bytesReturned, request.outSize);
  const DWORD outBytes =
      result.ok ? WithoutTrailingZeros(request.out, std::min(returned, kMaxDataBytes)) : 0;
  JsonObjectText head(512 + 2 * (std::size_t{inBytes} + outBytes) + decoded.size());
  if (request.kind == IoRequest::Kind::Ioctl) head.HexNumber("code", request.code, 8);
  head.Text("device", device).Number("error", result.ok ? 0 : result.error);
  head.Hex("in", request.in, inBytes);
  head.Number("in_size", request.inSize).Number("ms", stamp.ms);
  if (request.kind != IoRequest::Kind::Ioctl) head.Number("offset", request.offset);
  head.Flag("ok", result.ok != FALSE).Text("op", KindName(request.kind));
  head.Hex("out", result.ok ? request.out : nullptr, outBytes);
  head.Number("out_size", request.outSize);
  head.Value("path", PathJson(path)).Number("returned", result.bytesReturned);
  assert(!result.decodedIsJson || decoded.empty() || IsJsonText(decoded));
  if (!decoded.empty() && !result.decodedIsJson && !IsJsonText(decoded)) {
    // A decoded form that is no JSON is kept as a string, in its place
    // among the keys.
    json record = json::parse(std::move(head).Close());
    record["time"] = stamp.time;
    AppendStamped(std::move(record), decoded);
    return;
  }
  std::lock_guard lock(mutex_);
  const std::uint64_t seq = sequence_->Next();
  head.Number("seq", seq).Text("time", stamp.time).Text("type", "io");
  if (!decoded.empty()) head.Value("decoded", decoded);
  std::string line = std::move(head).Close();
  line.push_back('\n');
  Write(seq, std::move(line));
}

void Trace::RegistryEvent(const std::string& operation, const std::wstring& keyPath,
                          const std::wstring& valueName, LONG result) {
  json record;
  record["type"] = "registry";
  record["op"] = operation;
  record["key"] = json_util::Narrow(keyPath);
  if (!valueName.empty()) record["value"] = json_util::Narrow(valueName);
  record["result"] = result;
  Append(std::move(record));
}

void Trace::Event(const std::string& kind, json fields) {
  json record = fields.is_object() ? std::move(fields) : json::object();
  record["type"] = kind;
  Append(std::move(record));
}

void Trace::Append(json record, std::string_view decoded) {
  AddStamp(record);
  AppendStamped(std::move(record), decoded);
}

void Trace::AppendStamped(json record, std::string_view decoded) {
  // The device's decoded form is JSON text already: it goes into the line
  // as it stands, unless it is not JSON, when it is kept as a string.
  const bool spliced = !decoded.empty() && IsJsonText(decoded);
  if (!decoded.empty() && !spliced) record["decoded"] = std::string(decoded);
  std::lock_guard lock(mutex_);
  const std::uint64_t seq = sequence_->Next();
  record["seq"] = seq;
  std::string line = record.dump(-1, ' ', false, json::error_handler_t::replace);
  if (spliced) {
    line.pop_back();  // the closing brace
    line.append(",\"decoded\":").append(decoded).push_back('}');
  }
  line.push_back('\n');
  Write(seq, std::move(line));
}

void Trace::Write(std::uint64_t seq, std::string line) {
  sink_->Write(line);
  line.pop_back();
  lines_.emplace_back(seq, std::move(line));
  if (lines_.size() > kMemoryRecords) lines_.pop_front();
}

std::vector<json> Trace::Records() const { return Since(0); }

std::uint64_t Trace::Position() const {
  std::lock_guard lock(mutex_);
  return sequence_->Peek();
}

std::vector<json> Trace::Since(std::uint64_t position) const {
  std::lock_guard lock(mutex_);
  auto first =
      std::lower_bound(lines_.begin(), lines_.end(), position,
                       [](const auto& entry, std::uint64_t seq) { return entry.first < seq; });
  std::vector<json> records;
  records.reserve(static_cast<std::size_t>(lines_.end() - first));
  for (; first != lines_.end(); ++first) records.push_back(json::parse(first->second));
  return records;
}

void Trace::ClearMemory() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace sim
