// The machine of the tunnel tests: the "usb-asmedia" template with the
// JMicron bridge of the "usb-jmicron" template on the next port (disk 2), so
// that one process (one machine) reaches both bridges. The disks are opened
// as the device library opens them: by interface class and device instance.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command/VendorOperation.h"
#include "discovery/DeviceOperation.h"
#include "ntddscsi.h"
#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/topology.h"
#include "sim/trace.h"
#include "trace_records.h"
#include "winioctl.h"

namespace tunnel_test {

inline constexpr const char* kAsmediaDisk = "usb0.port1.disk";
inline constexpr const char* kJmicronDisk = "usb0.port2.disk";
// The bridged drive's Identify model number and capacity (both templates).
inline constexpr const char* kDriveModel = "QRX QC1200 256GB";
inline constexpr ULONGLONG kDriveSectors = 500118192;

// A bridged disk opened for the test and closed after it.
class BridgedDisk {
 public:
  explicit BridgedDisk(const char* key) {
    const sim::DiskInfo* disk = sim::Machine::Current().GetTopology().FindDisk(key);
    if (disk != nullptr)
      handle_ = DeviceOperation::OpenDevice(&GUID_DEVINTERFACE_DISK, disk->devInst);
  }
  ~BridgedDisk() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  BridgedDisk(const BridgedDisk&) = delete;
  BridgedDisk& operator=(const BridgedDisk&) = delete;
  [[nodiscard]] HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The trace since the last ClearTraces().
inline test_support::TraceWindow& TraceSinceClear() {
  static test_support::TraceWindow window;
  return window;
}

// The requests the bridges saw since the last ClearTraces(), as the trace decoded them.
inline std::vector<nlohmann::json> BridgeRequests() {
  std::vector<nlohmann::json> requests;
  for (const nlohmann::json& record : TraceSinceClear().Records()) {
    if (record.value("type", "") != "io" || !record.contains("decoded")) continue;
    const nlohmann::json& decoded = record["decoded"];
    if (decoded.is_object() && decoded.value("route", "") == "usb_bridge")
      requests.push_back(decoded);
  }
  return requests;
}

// Pass-through requests (direct) that reached a device, served or failed.
inline size_t DirectPassThroughCount() {
  size_t count = 0;
  for (const nlohmann::json& record : TraceSinceClear().Records()) {
    if (record.value("type", "") == "io" && record.value("code", "") == "0x0004D014") ++count;
  }
  return count;
}

// The CDBs of those requests, as hex text.
inline std::vector<std::string> SentCdbs() {
  std::vector<std::string> cdbs;
  for (const nlohmann::json& request : BridgeRequests()) cdbs.push_back(request.value("cdb", ""));
  return cdbs;
}

// The library's trace lines since the last ClearTraces().
inline std::vector<std::wstring> LogLines() {
  std::vector<std::wstring> lines;
  for (const auto& record : platform::debug::Captured()) lines.push_back(record.text);
  return lines;
}

inline bool Logged(const std::wstring& line) {
  for (const std::wstring& text : LogLines()) {
    if (text == line) return true;
  }
  return false;
}

inline void ClearTraces() {
  TraceSinceClear().MoveToEnd();
  platform::debug::ClearCaptured();
}

// One CDB as the library's direct pass-through sends it.
struct RawCommand {
  std::vector<BYTE> cdb;  // its size is the CDB length
  BYTE direction = SCSI_IOCTL_DATA_UNSPECIFIED;
  std::vector<BYTE> data;
};

inline BOOL SendDirect(HANDLE disk, RawCommand& command) {
  std::vector<BYTE> cdb = command.cdb;
  cdb.resize(16, 0);
  ScsiRequest request;
  request.cdbLength = static_cast<BYTE>(command.cdb.size());
  request.dataIn = command.direction;
  request.cdb = cdb.data();
  request.buffer = command.data.empty() ? nullptr : command.data.data();
  request.dataLength = static_cast<DWORD>(command.data.size());
  request.device = disk;
  return DeviceOperation::SendSCSICommandDirect(request);
}

class TunnelTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearTraces(); }
  VendorOperation tunnel_;
};

}  // namespace tunnel_test

namespace tunnel_test {

// Text of a fixed-width field, without its trailing blanks and zeros.
inline std::string FieldText(const std::vector<BYTE>& bytes, size_t offset, size_t length) {
  std::string text(reinterpret_cast<const char*>(bytes.data() + offset), length);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

inline DWORD DwordAt(const std::vector<BYTE>& bytes, size_t offset) {
  DWORD value = 0;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

}  // namespace tunnel_test
