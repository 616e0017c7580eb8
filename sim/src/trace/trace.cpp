#include "sim/trace.h"

#include <algorithm>
#include <cstdio>

#include "common/json_util.h"
#include "platform/clock.h"
#include "sequence_counter.h"
#include "trace_sink.h"

namespace sim {

using nlohmann::json;

namespace {

json HexOf(const void* data, DWORD size) {
  if (data == nullptr || size == 0) return "";
  const DWORD shown = std::min(size, Trace::kMaxDataBytes);
  return json_util::BytesToHex(static_cast<const BYTE*>(data), shown);
}

const char* KindName(IoRequest::Kind kind) {
  switch (kind) {
    case IoRequest::Kind::Ioctl: return "ioctl";
    case IoRequest::Kind::Read: return "read";
    case IoRequest::Kind::Write: return "write";
  }
  return "?";
}

// Machine time as "2024-05-01T12:00:00.123Z" plus milliseconds since boot.
void Stamp(json& record) {
  const ULONGLONG now = platform::clock::NowUtc();
  const ULONGLONG ms = now / 10'000;
  const ULONGLONG days = ms / 86'400'000;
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
  const ULONGLONG inDay = ms % 86'400'000;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02llu:%02llu:%02llu.%03lluZ",
                static_cast<long long>(year), month, day,
                static_cast<unsigned long long>(inDay / 3'600'000),
                static_cast<unsigned long long>(inDay / 60'000 % 60),
                static_cast<unsigned long long>(inDay / 1000 % 60),
                static_cast<unsigned long long>(inDay % 1000));
  record["time"] = buffer;
  record["ms"] = platform::clock::MillisecondsSinceBoot();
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
  json record;
  record["type"] = "io";
  record["device"] = device;
  record["path"] = json_util::Narrow(path);
  record["op"] = KindName(request.kind);
  if (request.kind == IoRequest::Kind::Ioctl) {
    record["code"] = json_util::Hex(request.code, 8);
  } else {
    record["offset"] = request.offset;
  }
  record["in_size"] = request.inSize;
  record["out_size"] = request.outSize;
  record["in"] = HexOf(request.in, request.inSize);
  const DWORD returned = std::min(result.bytesReturned, request.outSize);
  record["returned"] = result.bytesReturned;
  record["out"] = result.ok ? HexOf(request.out, returned) : json("");
  record["ok"] = result.ok != FALSE;
  record["error"] = result.ok ? 0 : result.error;
  Append(std::move(record), result.decoded);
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
  Stamp(record);
  // The device's decoded form is JSON text already: it goes into the line
  // as it stands, unless it is not JSON, when it is kept as a string.
  const bool spliced = !decoded.empty() && json::accept(decoded);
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
