// The machine every bridge test runs on: the "usb-qrx" template (the maker's
// QB2100 bridge, revision 2.01, on port 1) with more of the maker's bridges
// added on further ports, each for the behaviour a test needs:
//   port 2: a bridge whose INQUIRY revision ("3.00") the library does not know
//   port 3: revision 2.01 on a SUPER_PLUS link whose firmware asks for padding
//   port 4: revision 1.00 (misc registers at 0xB3500000), for settings and restarts
//   port 5: revision 2.01, for jig power
//   port 6: revision 2.01 whose tunnelled commands stall
//   port 7: revision 2.01 that takes 4 KiB a transfer, for firmware updates in pages
// Tests reach the bridges through CreateFileA on the disks' interface paths
// and read what was sent from the machine's trace.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dhandle.h"
#include "fast_clock.h"
#include "ntddscsi.h"
#include "platform/debug_sink.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "sim/trace.h"
#include "trace_records.h"
#include "working_folder.h"

namespace bridge_test {

enum Port {
  kMain = 1,
  kUnknownRevision = 2,
  kPadding = 3,
  kSettings = 4,
  kJig = 5,
  kStall = 6,
  kSmallTransfers = 7
};

// The bridge's disk number is its port number.
[[nodiscard]] std::string DiskPath(int port);
// The disk's name in the trace ("usb0.port1.disk").
[[nodiscard]] std::string TraceDevice(int port);

// A test on one bridge: an open handle, a clean debug capture and trace
// mark, the requests sent since SetUp, and a working folder of its own.
class BridgeTest : public ::testing::Test {
 protected:
  explicit BridgeTest(int port = kMain) : port_(port) {}
  void SetUp() override;
  void TearDown() override;

  // The pass-through requests the bridge received since the mark.
  [[nodiscard]] std::vector<nlohmann::json> Requests() const;
  // Their CDBs as upper-case hex texts.
  [[nodiscard]] std::vector<std::string> Cdbs() const;
  void Mark();
  // The debugger lines logged since SetUp, narrow.
  [[nodiscard]] static std::vector<std::string> LogLines();

  int port_;
  dHandle handle_;
  test_support::TraceWindow window_;
  // The bin and dump files the tests hand the library by relative names.
  test_support::WorkingFolder working_{"fw-bridge-cwd"};
};

// A field of the pass-through record the trace kept ("in" bytes).
using test_support::InField;

}  // namespace bridge_test
