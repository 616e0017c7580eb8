// The proxy driver's tests run on the default machine (a QC1200 on bus 2
// behind root port 00:1C.1, ECAM at 0xE0000000), its clock fast, and start
// each test with the driver removed, the machine's own facts and a clear
// debug capture.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/debug_sink.h"
#include "platform/machine/os_facts.h"
#include "sim/os_facts.h"
#include "win/types.h"

namespace proxy_test {

inline constexpr int kSlot = 0;
// The QC1200's controller and its parent port.
inline constexpr DWORD kDriveBus = 2;
inline constexpr DWORD kPortDevice = 0x1C;
inline constexpr DWORD kPortFunction = 1;
inline constexpr DWORD kLinkControl = 0x80;
inline constexpr DWORD kL1SubstatesControl1 = 0x170;

class ProxyDriverTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Answers from the machine's facts changed by `edit` until the test ends.
  void ChangeFacts(const std::function<void(platform::machine::OsFacts&)>& edit);
  // Opens slot kSlot on the QC1200 as the controller scan's open does.
  void OpenDriveSlot();

  [[nodiscard]] static std::filesystem::path DriverFile();
  [[nodiscard]] static std::vector<BYTE> FileBytes(const std::filesystem::path& file);
  // Removes the service and the file whatever state they are in.
  static void RemoveDriver();

 private:
  platform::machine::OsFacts facts_;
  bool factsChanged_ = false;
};

// Configuration bytes of a function through the by-address export (ECAM).
[[nodiscard]] std::vector<BYTE> ConfigSpace(DWORD bus, DWORD device, DWORD function);
[[nodiscard]] WORD ConfigWord(DWORD bus, DWORD device, DWORD function, DWORD offset);
void SetConfigBytes(DWORD bus, DWORD device, DWORD function, DWORD offset,
                    const std::vector<BYTE>& bytes);

// The debugger lines captured since the test started.
[[nodiscard]] std::vector<std::string> Lines();
[[nodiscard]] int CountLine(const std::string& line);
// The trace records of the proxy driver's device since `position`.
[[nodiscard]] std::vector<nlohmann::json> DriverRecords(std::uint64_t position);
[[nodiscard]] std::uint64_t TracePosition();

}  // namespace proxy_test
