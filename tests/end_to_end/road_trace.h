// What a drive received on the road, read from the machine's trace: the NVMe
// commands of one controller (with what the routes decoded of them) and the
// firmware download and commit among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace road_test {

// The records after sequence number `seq`.
[[nodiscard]] std::vector<nlohmann::json> After(const std::vector<nlohmann::json>& records,
                                                std::uint64_t seq);
// The sequence number of the last record (0 for none).
[[nodiscard]] std::uint64_t LastSeq(const std::vector<nlohmann::json>& records);

// The machine's events of this type ("power-off", "power-cycle").
[[nodiscard]] std::size_t CountEvents(const std::vector<nlohmann::json>& records,
                                      const std::string& type);

// The decoded NVMe commands of the requests to `device` (a controller key;
// its disks count too), in order, each with its completion when it had one.
[[nodiscard]] std::vector<nlohmann::json> NvmeCommands(const std::vector<nlohmann::json>& records,
                                                       const std::string& device);

struct Download {
  std::uint64_t offset = 0;  // bytes
  std::uint64_t bytes = 0;
  bool completed = false;  // completed with success
};
[[nodiscard]] std::vector<Download> FirmwareDownloads(const std::vector<nlohmann::json>& commands);

struct Commit {
  unsigned slot = 0;
  unsigned action = 0;
  bool completed = false;
};
[[nodiscard]] std::vector<Commit> FirmwareCommits(const std::vector<nlohmann::json>& commands);

// The admin commands with this opcode; the maker's vendor commands with
// this sub-command.
[[nodiscard]] std::size_t CountOpcode(const std::vector<nlohmann::json>& commands, unsigned opcode);
[[nodiscard]] std::size_t CountVendorSub(const std::vector<nlohmann::json>& commands, unsigned sub);

}  // namespace road_test
