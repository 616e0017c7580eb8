/*
 * Filters a trace's JSON records and reads NVMe admin commands out of them. After and LastSeq cut
 * the records at a sequence number, and NvmeCommands gathers one controller's decoded commands.
 * The counting and firmware functions then read fields of those commands through Number, which
 * accepts hex strings or JSON numbers.
 */
#include "road_trace.h"

namespace road_test {
namespace {

using nlohmann::json;

constexpr unsigned kFirmwareCommit = 0x10;
constexpr unsigned kFirmwareDownload = 0x11;

// A string is read as hex, so "1f" gives 31. A field that is missing or of another type gives 0.
std::uint64_t Number(const json& command, const char* field) {
  const json value = command.value(field, json());
  if (value.is_string()) return std::stoull(value.get<std::string>(), nullptr, 16);
  if (value.is_number()) return value.get<std::uint64_t>();
  return 0;
}

// Success needs sct to be present and both codes to be zero; a missing sc reads as 0.
bool Completed(const json& command) {
  return command.contains("sct") && Number(command, "sct") == 0 && Number(command, "sc") == 0;
}

}  // namespace

std::vector<json> After(const std::vector<json>& records, std::uint64_t seq) {
  std::vector<json> out;
  for (const json& record : records) {
    // A record without a seq counts as 0, so it never comes after any seq.
    if (record.value("seq", std::uint64_t{0}) > seq) out.push_back(record);
  }
  return out;
}

std::uint64_t LastSeq(const std::vector<json>& records) {
  // This takes the last record's seq, not the largest one.
  return records.empty() ? 0 : records.back().value("seq", std::uint64_t{0});
}

std::size_t CountEvents(const std::vector<json>& records, const std::string& type) {
  std::size_t count = 0;
  for (const json& record : records) {
    if (record.value("type", "") == type) ++count;
  }
  return count;
}

std::vector<json> NvmeCommands(const std::vector<json>& records, const std::string& device) {
  std::vector<json> out;
  for (const json& record : records) {
    if (record.value("type", "") != "io") continue;
    const std::string key = record.value("device", "");
    // Matches the key itself or a key below it: "nvme1" takes "nvme1" and "nvme1.x" but not
    // "nvme10".
    if (key != device && key.rfind(device + ".", 0) != 0) continue;
    const json decoded = record.value("decoded", json());
    if (!decoded.is_object()) continue;
    // One decoded request may carry a single command, a list of commands, or both.
    if (decoded.contains("opcode")) out.push_back(decoded);
    if (decoded.contains("commands")) {
      for (const json& command : decoded["commands"]) out.push_back(command);
    }
  }
  return out;
}

std::vector<Download> FirmwareDownloads(const std::vector<json>& commands) {
  std::vector<Download> downloads;
  for (const json& command : commands) {
    // A command without a queue field counts as admin.
    if (command.value("queue", "admin") != "admin") continue;
    if (Number(command, "opcode") != kFirmwareDownload) continue;
    downloads.push_back(
        {Number(command, "cdw11") * 4, (Number(command, "cdw10") + 1) * 4, Completed(command)});
  }
  return downloads;
}

std::vector<Commit> FirmwareCommits(const std::vector<json>& commands) {
  std::vector<Commit> commits;
  for (const json& command : commands) {
    if (command.value("queue", "admin") != "admin") continue;
    if (Number(command, "opcode") != kFirmwareCommit) continue;
    const auto cdw10 = static_cast<unsigned>(Number(command, "cdw10"));
    // Bits 2:0 hold the slot and bits 5:3 the action: cdw10 0x0B gives slot 3 and action 1.
    commits.push_back({cdw10 & 0x7u, (cdw10 >> 3) & 0x7u, Completed(command)});
  }
  return commits;
}

std::size_t CountOpcode(const std::vector<json>& commands, unsigned opcode) {
  std::size_t count = 0;
  for (const json& command : commands) {
    if (command.value("queue", "admin") == "admin" && Number(command, "opcode") == opcode) ++count;
  }
  return count;
}

std::size_t CountVendorSub(const std::vector<json>& commands, unsigned sub) {
  std::size_t count = 0;
  for (const json& command : commands) {
    // Unlike CountOpcode, this counts commands on any queue.
    if (command.contains("sub") && Number(command, "sub") == sub) ++count;
  }
  return count;
}

}  // namespace road_test
