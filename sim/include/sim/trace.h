// The machine's trace: one JSON object per device request or registry event,
// appended to trace.jsonl in the machine folder (flushed per record) and kept
// in memory for tests.
#pragma once

#include "sim/api.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/endpoint.h"

namespace sim {

class SIM_API Trace {
 public:
  // Data bytes beyond this many are counted but not written out. Every
  // request record (header, command and the data of the non-transfer
  // commands) fits whole; the payload of a large transfer is cut.
  static constexpr DWORD kMaxDataBytes = 4096;

  // An empty file path keeps records in memory only.
  explicit Trace(std::filesystem::path file);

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

  [[nodiscard]] std::vector<nlohmann::json> Records() const;
  // The number of records written so far: a position to read on from.
  [[nodiscard]] std::uint64_t Position() const;
  // The records written since `position` (those still in memory).
  [[nodiscard]] std::vector<nlohmann::json> Since(std::uint64_t position) const;
  // Drops the records kept in memory; positions go on counting.
  void ClearMemory();
  [[nodiscard]] const std::filesystem::path& File() const { return file_; }

  // Reads every record of a trace file (skips lines that do not parse).
  [[nodiscard]] static std::vector<nlohmann::json> ReadFile(const std::filesystem::path& file);
  // One readable line for a record (fwsim trace).
  [[nodiscard]] static std::string Describe(const nlohmann::json& record);

 private:
  void Append(nlohmann::json record);

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::vector<nlohmann::json> records_;
  std::uint64_t dropped_ = 0;  // records no longer in memory, before records_
};

}  // namespace sim
