// Runs unmodified Linux tools against a simulated machine through
// `fwsim exec`, and reads the fields they print. Each test makes its machine
// with `fwsim new` (run in this process) in a temp folder and compares what
// the tool prints with the machine's description (machine.json).
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fwsim_in_process.h"
#include "fwsim_runner.h"
#include "test_machine.h"

namespace conformance {

using sim_test::Fwsim;
using sim_test::FwsimInProcess;
using sim_test::ToolRun;

// The tool's full path from PATH and the system folders where root's tools
// live; empty when it is not installed.
inline std::string ToolPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  dirs += ":/usr/sbin:/sbin:/usr/bin:/bin";
  std::istringstream list(dirs);
  for (std::string dir; std::getline(list, dir, ':');) {
    if (dir.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// Skips the test when the tool is absent; the only reason a test here skips.
#define SKIP_WITHOUT_TOOL(tool, package)                             \
  if (::conformance::ToolPath(tool).empty()) {                       \
    GTEST_SKIP() << tool << " (Debian package " << package           \
                 << ") is not installed; scripts/setup installs it"; \
  }

// A machine made by `fwsim new` from a template, in its own temp folder.
class ToolMachine {
 public:
  explicit ToolMachine(const std::string& templateName) : folder_(temp_.Path() / "machine") {
    const ToolRun made = FwsimInProcess({"new", folder_.string(), "--template", templateName});
    EXPECT_EQ(made.exitCode, 0) << made.output;
    std::ifstream file(folder_ / "machine.json");
    description_ = nlohmann::json::parse(file, nullptr, false);
  }

  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_; }
  [[nodiscard]] const nlohmann::json& Description() const { return description_; }

  // `fwsim exec` of the tool (by its full path) with its arguments.
  [[nodiscard]] ToolRun Run(const std::string& tool, const std::vector<std::string>& args) const {
    std::vector<std::string> words = {"exec", folder_.string(), "--", ToolPath(tool)};
    words.insert(words.end(), args.begin(), args.end());
    return Fwsim(words);
  }
  [[nodiscard]] ToolRun PowerCycle() const {
    return FwsimInProcess({"power-cycle", folder_.string()});
  }

  // The "pci" entry with that key; null when none.
  [[nodiscard]] const nlohmann::json& Controller(const std::string& key) const {
    for (const auto& entry : description_.at("pci")) {
      if (entry.value("key", "") == key) return entry;
    }
    return Null();
  }
  // The disk entry with that number, on a controller or behind a USB device.
  [[nodiscard]] const nlohmann::json& Disk(unsigned number) const {
    auto numbered = [number](const nlohmann::json& disk) {
      return disk.value("number", -1) == static_cast<int>(number);
    };
    for (const auto& entry : description_.at("pci")) {
      if (entry.contains("disks")) {
        for (const auto& disk : entry["disks"]) {
          if (numbered(disk)) return disk;
        }
      }
      for (const auto& device : UsbDevices(entry)) {
        if (device.contains("disk") && numbered(device["disk"])) return device["disk"];
      }
    }
    return Null();
  }
  // The drive model behind the first USB bridge ("model"."drive").
  [[nodiscard]] const nlohmann::json& BridgedDrive() const {
    for (const auto& entry : description_.at("pci")) {
      for (const auto& device : UsbDevices(entry)) return device.at("model").at("drive");
    }
    return Null();
  }

 private:
  static const nlohmann::json& UsbDevices(const nlohmann::json& controller) {
    if (controller.contains("usb") && controller["usb"].contains("devices"))
      return controller["usb"]["devices"];
    static const nlohmann::json none = nlohmann::json::array();
    return none;
  }
  static const nlohmann::json& Null() {
    static const nlohmann::json null;
    return null;
  }

  test_support::TempFolder temp_{"fw-conformance"};
  std::filesystem::path folder_;
  nlohmann::json description_;
};

// The value of the first line "LABEL : value" (any blanks around the colon,
// leading blanks allowed), trailing blanks dropped; nullopt when none.
inline std::optional<std::string> Field(const std::string& output, const std::string& label) {
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, label.size(), label) != 0) continue;
    auto at = start + label.size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size() || line[at] != ':') continue;
    std::string value = line.substr(at + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t\r") + 1);
    return value;
  }
  return std::nullopt;
}

// A number written in decimal or with 0x, with thousands commas allowed.
inline unsigned long long Number(std::string text) {
  std::erase(text, ',');
  return std::stoull(text, nullptr, 0);
}

// Numbers of machine.json may be JSON numbers or "0x..." texts.
inline unsigned long long DescriptionNumber(const nlohmann::json& value) {
  return value.is_string() ? std::stoull(value.get<std::string>(), nullptr, 0)
                           : value.get<unsigned long long>();
}

// A QC1200 update image (the drive has DRAM): the revision text at 0xFFFC0 and
// the trailer "TCRC", CRC-32 of the image with the trailer zeroed, "TCRC".
inline std::vector<unsigned char> Qc1200Image(const std::string& revision,
                                              bool corruptCrc = false) {
  constexpr std::size_t kSize = 0x100000;
  constexpr std::size_t kRevisionAt = 0xFFFC0;
  std::vector<unsigned char> image(kSize);
  for (std::size_t i = 0; i < kSize - 12; ++i) image[i] = static_cast<unsigned char>(i * 131 + 7);
  std::fill_n(image.begin() + kRevisionAt, 8, ' ');
  std::copy(revision.begin(), revision.end(), image.begin() + kRevisionAt);
  std::fill(image.end() - 12, image.end(), 0);
  unsigned long crc = crc32(0L, image.data(), static_cast<uInt>(image.size()));
  if (corruptCrc) crc ^= 1;
  const unsigned char tag[4] = {'T', 'C', 'R', 'C'};
  std::copy(tag, tag + 4, image.end() - 12);
  for (int i = 0; i < 4; ++i) image[kSize - 8 + i] = static_cast<unsigned char>(crc >> (8 * i));
  std::copy(tag, tag + 4, image.end() - 4);
  return image;
}

inline std::string WriteImage(const ToolMachine& machine, const std::vector<unsigned char>& image) {
  const auto path = machine.Folder().parent_path() / "update.bin";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()),
             static_cast<std::streamsize>(image.size()));
  return path.string();
}

}  // namespace conformance
