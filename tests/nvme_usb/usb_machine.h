// The machine of the USB-route tests: one xHCI controller whose ports carry
// the three bridge kinds, each with a QC1100 drive behind it that activates
// a committed image at the controller reset (so a commit completes without
// a reset status), plus the disks the open rules and the caller's 255-byte
// buffers need:
//   port 1  the maker's QB2100 bridge (disk 1)
//   port 2  ASMedia VID_174C&PID_2362 (disk 2)
//   port 3  JMicron VID_152D&PID_0583 (disk 3)
//   port 4  ASMedia hardware IDs with a disk that names the maker's QB2100 (disk 4)
//   port 5  the maker's bridge whose serial holds "ASM" (disk 5): its ID
//           carries "ASM" and "NVME"
//   port 6  the maker's bridge whose disk interface path is 254 characters
//   port 7  the same with 255 characters
//   port 8  the same with a device-instance ID above 255 characters
// The other vendor's system drive sits on PCIe controller "nvme0".
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/NvmeSSD.h"
#include "trace_records.h"

namespace usb_test {

enum Port {
  kMaker = 1,
  kAsmedia = 2,
  kJmicron = 3,
  kAsmediaNamedQb2100 = 4,
  kMakerNamedAsm = 5,
  kPath254 = 6,
  kPath255 = 7,
  kLongInstance = 8,
};

// The Identify model number of the drive behind a port.
[[nodiscard]] std::string DriveModel(int port);
inline constexpr const char* kFactoryRevision = "Q1100R10";

[[nodiscard]] DEVINST DiskOf(int port);
[[nodiscard]] DEVINST ForeignController();
// The disk's interface path and instance ID as the machine built them.
[[nodiscard]] std::wstring DiskInterfacePath(int port);
[[nodiscard]] std::wstring DiskInstanceId(int port);
// The disk's name in the trace ("usb0.port1.disk").
[[nodiscard]] std::string TraceDevice(int port);
// The key of the drive behind a port, for its faults ("usb0.port1").
[[nodiscard]] std::string DriveKey(int port);
// Adds a fault of the machine.json form to the process's machine.
void AddDriveFault(const nlohmann::json& entry);

// An image the QC1100 family accepts: `bytes` bytes, the revision last.
[[nodiscard]] std::vector<BYTE> FirmwareImage(const std::string& revision, std::size_t bytes);

// A test with UsbMode on, IrstMode off, a clean debug capture and trace mark;
// the object is released and the modes and faults reset afterwards.
class UsbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Mark();
  // The CDBs (upper-case hex) a port's disk received since the mark.
  [[nodiscard]] std::vector<std::string> Cdbs(int port) const;
  // The NVMe commands the drive behind a port ran since the mark, as the
  // trace decoded them (opcode, nsid, cdw10.., sct, sc).
  [[nodiscard]] std::vector<nlohmann::json> Commands(int port) const;
  // Requests of any kind a port's disk received since the mark.
  [[nodiscard]] std::size_t RequestCount(int port) const;
  [[nodiscard]] static bool Logged(const std::string& text);
  [[nodiscard]] static int CountLogged(const std::string& text);

  NvmeSSD device_;
  test_support::TraceWindow window_;
};

[[nodiscard]] DWORD Hex(const nlohmann::json& decoded, const char* field);

}  // namespace usb_test
