// The machine's trace: one JSON object per device request or registry event,
// appended to trace.jsonl in the machine folder and kept in memory (the most
// recent records) for tests. Every record carries "seq", numbered across the
// machine's processes; the file moves aside to trace.1.jsonl at its size and
// the numbers go on.
#pragma once

#include "sim/api.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/endpoint.h"

namespace sim {

class SequenceCounter;
class TraceSink;

class SIM_API Trace {
 public:
  // Data bytes beyond this many are counted but not written out. Every
  // request record (header, command and the data of the non-transfer
  // commands) fits whole; the payload of a large transfer is cut.
  // A record's "in" and "out" leave out the zero bytes that end the kept
  // bytes: "in_size" and "returned" tell how many there were, so a reader
  // takes a byte past the text as zero. (A pass-through buffer is mostly
  // its empty data area: an Intel RST request carries 4,772 bytes each way.)
  static constexpr DWORD kMaxDataBytes = 4096;
  // The records a process keeps in memory; older ones are only in the file.
  static constexpr std::size_t kMemoryRecords = 4096;
  // The size at which trace.jsonl moves aside.
  static constexpr std::uint64_t kDefaultRotateBytes = 64ull << 20;

  // An empty file path keeps records in memory only.
  explicit Trace(std::filesystem::path file, std::uint64_t rotateBytes = kDefaultRotateBytes);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // A device request and its result. The request's buffers are read only up
  // to their stated sizes (the output only up to bytesReturned).
  void DeviceRequest(const std::string& device, const std::wstring& path, const IoRequest& request,
                     const IoResult& result);
  // A registry operation ("open", "create", "query", "set", "delete", ...),
  // its key path, value name (may be empty) and the returned code.
  void RegistryEvent(const std::string& operation, const std::wstring& keyPath,
                     const std::wstring& valueName, LONG result);
  // Any other event the simulated PC wants seen ("power-cycle", "fault", ...).
  void Event(const std::string& kind, nlohmann::json fields);

  // The records this process keeps in memory, oldest first.
  [[nodiscard]] std::vector<nlohmann::json> Records() const;
  // The sequence number the next record takes: a position to read on from.
  [[nodiscard]] std::uint64_t Position() const;
  // This process's records from `position` on (those still in memory).
  [[nodiscard]] std::vector<nlohmann::json> Since(std::uint64_t position) const;
  // Drops the records kept in memory; positions go on counting.
  void ClearMemory();
  [[nodiscard]] const std::filesystem::path& File() const { return file_; }

  // Where trace.jsonl goes when it reaches its size (trace.1.jsonl).
  [[nodiscard]] static std::filesystem::path RotatedFile(const std::filesystem::path& file);
  // Which records a reader takes.
  using Filter = std::function<bool(const nlohmann::json&)>;
  // The last `count` records (of those `keep` takes, when given), read from
  // the end of the file (and of the rotated one before it when the file
  // holds fewer); `end` receives the end of the file's last whole line when
  // read, where a reader that follows goes on (a line still being written is
  // no record yet). Lines that hold no JSON object are skipped.
  [[nodiscard]] static std::vector<nlohmann::json> ReadLast(const std::filesystem::path& file,
                                                            std::size_t count,
                                                            std::uint64_t* end = nullptr,
                                                            const Filter& keep = {});
  // Every record of a trace file: its whole lines that hold a JSON object.
  [[nodiscard]] static std::vector<nlohmann::json> ReadFile(const std::filesystem::path& file);
  // One readable line for a record (fwsim trace).
  [[nodiscard]] static std::string Describe(const nlohmann::json& record);

 private:
  // Numbers, stamps and writes the record; `decoded` is JSON text the
  // device built, spliced into the line as it stands.
  void Append(nlohmann::json record, std::string_view decoded = {});
  // The same for a record that carries its time stamp.
  void AppendStamped(nlohmann::json record, std::string_view decoded);
  // Writes a numbered line (ending in '\n') to the file and keeps it in
  // memory; the caller holds mutex_.
  void Write(std::uint64_t seq, std::string line);

  std::filesystem::path file_;
  std::unique_ptr<SequenceCounter> sequence_;
  std::unique_ptr<TraceSink> sink_;
  mutable std::mutex mutex_;
  std::deque<std::pair<std::uint64_t, std::string>> lines_;  // seq and line, oldest first
};

}  // namespace sim
