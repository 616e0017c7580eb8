// What every standard operation sends on the USB route of each bridge kind:
// the CDBs in order and, on the tunnels, the whole submission the bridge
// received (ASMedia's 64-byte entry, JMicron's 512-byte command block), as
// the trace kept them, against what the tunnels' and the maker's bridge's
// published layouts give.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <tuple>
#include <vector>

#include "request_record.h"
#include "sanitize_wait.h"
#include "usb_machine.h"
#include "usb_records.h"

namespace usb_test {
namespace {

using nlohmann::json;
using test_support::Record;

constexpr DWORD kChipRegister = 0xFF501098;

struct UsbCase {
  const char* name;
  std::function<int(NvmeSSD&)> send;
  Entry asmedia;
  std::vector<std::string> asmediaCdbs;
  Entry jmicron;
  std::vector<std::string> jmicronCdbs;
  std::string makerCdb;
  // What the drive needs first (not part of what is checked).
  std::function<void(NvmeSSD&)> prepare = nullptr;
  // Ends what the request leaves going on the drive, once its requests are
  // checked, so that the tests after it find the drive as the machine has it.
  std::function<void(NvmeSSD&)> undo = nullptr;
};

void PrintTo(const UsbCase& c, std::ostream* out) { *out << c.name; }

std::vector<BYTE> g_buffer(4096);
DWORD g_dw0;

using test_support::WaitOutTheSanitize;

const std::vector<BYTE>& Piece() {
  static const std::vector<BYTE> image = FirmwareImage("Q1100P00", 4096);
  return image;
}

const UsbCase kCases[] = {
    {"IdentifyController",
     [](NvmeSSD& d) { return d.Status(0, 4096, g_buffer.data()); },
     {0x06, 0, {1}},
     AsmediaCdbs(1, 4096),
     {0x06, 0, {1}},
     JmicronCdbs(2, 4096),
     "E4001006010000000000000000000000"},
    {"IdentifyNamespace",
     [](NvmeSSD& d) { return d.StatusLun(1, 0, 4096, g_buffer.data()); },
     {0x06, 1, {0}},
     AsmediaCdbs(1, 4096),
     {0x06, 1, {0}},
     JmicronCdbs(2, 4096),
     "E4001006000000000000000000000000"},
    // NUMD on JMicron only; the maker's bridge takes the log ID alone.
    {"GetLog",
     [](NvmeSSD& d) { return d.GetLog(2, 512, g_buffer.data()); },
     {0x02, 0, {2}},
     AsmediaCdbs(1, 512),
     {0x02, 0xFFFFFFFF, {0x007F0002}},
     JmicronCdbs(2, 512),
     "E4000202020000000000000000000000"},
    {"GetFeatures",
     [](NvmeSSD& d) { return d.GetFeature(0x0C, 256, g_buffer.data(), &g_dw0); },
     {0x0A, 0, {0x0C}},
     AsmediaCdbs(1, 256),
     {0x0A, 0xFFFFFFFF, {0x0C}},
     JmicronCdbs(2, 256),
     "E400010A0C0000000000000000000000"},
    {"Format",
     [](NvmeSSD& d) { return d.Format(); },
     {0x80, 1, {0}},
     AsmediaCdbs(0, 0),
     {0x80, 1, {0}},
     JmicronCdbs(1, 0),
     "E5000080000000000000000000000000"},
    {"FirmwareActivate",
     [](NvmeSSD& d) { return d.FwActivate(1, 2); },
     {0x10, 0, {0x11}},
     AsmediaCdbs(0, 0),
     {0x10, 0, {0x11}},
     JmicronCdbs(1, 0),
     "E5000010110000000000000000000000"},
    // One piece at dword 0x10 (after the image's first 16 dwords): the
    // bridge's second word is the byte offset.
    {"FirmwareDownload",
     [](NvmeSSD& d) { return d.FwDownload2(0x10, 1024, Piece().data()); },
     {0x11, 0, {0x3FF, 0x10}},
     AsmediaCdbs(2, 4096),
     {0x11, 0, {0x3FF, 0x10}},
     JmicronCdbs(3, 4096),
     "E5001011FF0300004000000000000000",
     [](NvmeSSD& d) { (void)d.FwDownload2(0, 0x10, Piece().data()); }},
    // The vendor read: CDW10 = length / 4, whole blocks on the tunnels, and
    // the JMicron bridge's whole 512-byte block.
    {"ReadRegister",
     [](NvmeSSD& d) { return d.ReadReg(kChipRegister, 5, g_buffer.data()); },
     {0xFA, 0, {1, 0, kChipRegister, 5}},
     AsmediaCdbs(1, 512),
     {0xFA, 0, {128, 0, kChipRegister, 512}},
     JmicronCdbs(2, 512),
     "E40500FA981050FF0500000000000000"},
    // While a sanitize runs the drive refuses media and firmware commands,
    // and the other rows share its drive: the row waits it out.
    {"Sanitize",
     [](NvmeSSD& d) { return d.Sanitize(2, 1, 1); },
     {0x84, 1, {0x20A}},
     AsmediaCdbs(0, 0),
     {0x84, 1, {0x20A}},
     JmicronCdbs(1, 0),
     "E50000840A0200000000000000000000",
     nullptr,
     WaitOutTheSanitize},
};

struct Bridge {
  const char* name;
  int port;
};

void PrintTo(const Bridge& b, std::ostream* out) { *out << b.name; }

class UsbRequest : public UsbTest,
                   public ::testing::WithParamInterface<std::tuple<Bridge, UsbCase>> {
 protected:
  std::vector<std::string> TunnelCdbs(int port) const { return MakerTunnelCdbs(Cdbs(port)); }
  std::vector<std::string> Submissions(int port) const { return TunnelSubmissions(window_, port); }
};

TEST_P(UsbRequest, SendsItsCdbsAndSubmission) {
  const auto& [bridge, c] = GetParam();
  ASSERT_EQ(device_.OpenUsbDisk(DiskOf(bridge.port)), 1);
  if (c.prepare) c.prepare(device_);
  Mark();
  EXPECT_EQ(c.send(device_), 1);
  switch (bridge.port) {
    case kAsmedia:
      EXPECT_EQ(Cdbs(bridge.port), c.asmediaCdbs);
      EXPECT_EQ(Submissions(bridge.port), std::vector<std::string>{AsmediaEntry(c.asmedia)});
      break;
    case kJmicron:
      EXPECT_EQ(Cdbs(bridge.port), c.jmicronCdbs);
      EXPECT_EQ(Submissions(bridge.port), std::vector<std::string>{JmicronBlock(c.jmicron)});
      break;
    default: EXPECT_EQ(TunnelCdbs(bridge.port), std::vector<std::string>{c.makerCdb});
  }
  if (c.undo) c.undo(device_);
}

INSTANTIATE_TEST_SUITE_P(Operations, UsbRequest,
                         ::testing::Combine(::testing::Values(Bridge{"Maker", kMaker},
                                                              Bridge{"Asmedia", kAsmedia},
                                                              Bridge{"Jmicron", kJmicron}),
                                            ::testing::ValuesIn(kCases)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param).name) +
                                  std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace usb_test
