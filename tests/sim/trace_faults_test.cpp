/*
 * Tests how sim::Dispatch passes a request to an endpoint, records it in the machine's trace, and
 * applies the machine's fault rules around the endpoint's work. EchoEndpoint stands in for a drive
 * with a fixed four-byte reply, and DispatchTest gives each test its own TempMachine to send
 * requests through. The trace tests check a record's fields, how its buffers are trimmed, its time
 * stamp, and positions that survive ClearMemory. The fault tests cover fail-nth counting, dropped
 * devices and absent nodes, and rules read from the machine's description file, where open faults
 * and registry power cuts are marked spent for the next Machine::Open. The last test checks that
 * TimeInDispatch counts at least the endpoint's own time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "sim/faults.h"
#include "sim/io_dispatch.h"
#include "sim/trace.h"
#include "test_machine.h"
#include "winerror.h"

namespace {

using test_support::TempMachine;

// The two control codes the tests send; the trace writes a code as eight zero-padded hex digits,
// so this one reads "0x002DD3C0" in a record.
constexpr DWORD kProtocolCommand = 0x2DD3C0;
constexpr DWORD kQueryProperty = 0x2D1400;

// An endpoint that answers every request with a fixed reply and decodes the
// first input byte as an NVMe opcode, as a drive model's trace text does.
class EchoEndpoint : public sim::Endpoint {
 public:
  std::string TraceName() const override { return "echo0"; }
  // Counts its calls in handled, which lets the fault tests tell a request failed before reaching
  // the endpoint from one failed after it.
  sim::IoResult Handle(const sim::IoRequest& request) override {
    ++handled;
    sim::IoResult result;
    result.ok = TRUE;
    // The copy is bounded by both buffers: a 16-byte out gets 4 bytes and 4 is returned, while a
    // 2-byte out would get only DE AD.
    result.bytesReturned = std::min<DWORD>(request.outSize, sizeof reply);
    std::memcpy(request.out, reply, result.bytesReturned);
    // A request with no input has no opcode to read, so decoded stays empty.
    if (request.inSize > 0) {
      result.decoded =
          "{\"nvme_opcode\": " + std::to_string(static_cast<const BYTE*>(request.in)[0]) + "}";
    }
    return result;
  }
  int handled = 0;
  BYTE reply[4] = {0xDE, 0xAD, 0xBE, 0xEF};
};

class DispatchTest : public ::testing::Test {
 protected:
  // Stops the test, printing the creation error, before any use of a machine that could not be
  // made.
  void SetUp() override { ASSERT_TRUE(m_.machine) << m_.error; }
  sim::IoResult Send(DWORD code, BYTE opcode, const std::wstring& path = L"\\\\.\\Echo") {
    // Only the first byte is set and the rest is zero-filled; the buffer is longer than the trace
    // keeps, so records show the full in_size but a trimmed "in".
    BYTE in[sim::Trace::kMaxDataBytes + 100] = {opcode};
    BYTE out[16] = {};
    sim::IoRequest request;
    request.code = code;
    request.in = in;
    request.inSize = sizeof in;
    request.out = out;
    request.outSize = sizeof out;
    return sim::Dispatch(*m_.machine, endpoint_, path, request);
  }
  // Returns the machine's own fault set, so rules added here are the ones Dispatch checks.
  sim::Faults& Faults() { return m_.machine->GetFaults(); }
  TempMachine m_;
  EchoEndpoint endpoint_;
};

// A position names the records after it; clearing the memory keeps counting,
// so a position taken before the clear reads only what came after.
TEST_F(DispatchTest, TracePositionsReadOnFromWhereTheyWereTaken) {
  sim::Trace& trace = m_.machine->GetTrace();
  // Taken before any request, so after two requests the position is start + 2 and Since(start)
  // returns both.
  const std::uint64_t start = trace.Position();
  ASSERT_TRUE(Send(kProtocolCommand, 0x06).ok);
  ASSERT_TRUE(Send(kProtocolCommand, 0x02).ok);
  EXPECT_EQ(trace.Position(), start + 2);
  const auto both = trace.Since(start);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]["decoded"]["nvme_opcode"], 2);
  EXPECT_TRUE(trace.Since(start + 2).empty());

  // Clearing drops the remembered records but not the count: the position stays at start + 2, and
  // the one request sent next is all Since(start) finds.
  trace.ClearMemory();
  EXPECT_EQ(trace.Position(), start + 2);
  ASSERT_TRUE(Send(kProtocolCommand, 0x0A).ok);
  const auto after = trace.Since(start);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["decoded"]["nvme_opcode"], 0x0A);
}

TEST_F(DispatchTest, EveryRequestIsTracedInMemoryAndInTheFile) {
  ASSERT_TRUE(Send(kProtocolCommand, 0x06).ok);
  const auto records = m_.machine->GetTrace().Records();
  ASSERT_EQ(records.size(), 1u);
  const auto& r = records[0];
  EXPECT_EQ(r["type"], "io");
  EXPECT_EQ(r["device"], "echo0");
  EXPECT_EQ(r["path"], "\\\\.\\Echo");
  EXPECT_EQ(r["code"], "0x002DD3C0");
  EXPECT_EQ(r["decoded"]["nvme_opcode"], 6);
  // in_size is the whole buffer, kMaxDataBytes + 100, even though "in" keeps only its first byte.
  EXPECT_EQ(r["in_size"], sim::Trace::kMaxDataBytes + 100);
  EXPECT_EQ(r["in"], "06");  // the zeros after the opcode are left out
  EXPECT_EQ(r["out"], "deadbeef");
  EXPECT_EQ(r["returned"], 4);
  EXPECT_EQ(r["ok"], true);
  EXPECT_TRUE(r.contains("time"));

  // The file record is read back and must equal the one kept in memory.
  const auto fromFile = sim::Trace::ReadFile(m_.machine->Folder() / "trace.jsonl");
  ASSERT_EQ(fromFile.size(), 1u);
  EXPECT_EQ(fromFile[0], r);
  // Describe turns a record into text naming the device, the word ioctl and the code.
  EXPECT_NE(sim::Trace::Describe(r).find("echo0 ioctl 0x002DD3C0"), std::string::npos);
}

// A record keeps at most kMaxDataBytes of each buffer, and leaves out the
// zero bytes that end them; zeros inside are kept.
struct KeptBytesCase {
  const char* name;
  std::vector<std::pair<std::size_t, BYTE>> in;  // non-zero bytes of the request
  std::array<BYTE, 4> reply;
  // Two hex characters per kept byte of the request.
  std::size_t inHexChars;
  // Only the start of the hex is compared, so long cases need not spell out every zero.
  const char* inStart;
  const char* out;
};

class TraceKeptBytes : public DispatchTest, public ::testing::WithParamInterface<KeptBytesCase> {};

TEST_P(TraceKeptBytes, LeaveOutTheZerosThatEndThem) {
  const auto& c = GetParam();
  // Zero-filled; only the listed positions are set.
  std::vector<BYTE> in(sim::Trace::kMaxDataBytes + 100);
  for (const auto& [at, value] : c.in) in[at] = value;
  // Each case's reply replaces the endpoint's, so "out" can be checked for trailing and inner
  // zeros.
  std::copy(c.reply.begin(), c.reply.end(), endpoint_.reply);
  BYTE out[16] = {};
  sim::IoRequest request;
  request.code = kProtocolCommand;
  request.in = in.data();
  request.inSize = static_cast<DWORD>(in.size());
  request.out = out;
  request.outSize = sizeof out;
  ASSERT_TRUE(sim::Dispatch(*m_.machine, endpoint_, L"\\.\Echo", request).ok);
  const auto record = m_.machine->GetTrace().Records().back();
  const std::string hex = record["in"];
  // In "ZerosInside", bytes 06 00 00 FF are followed only by zeros, so four bytes are kept: 8
  // characters, "060000ff".
  EXPECT_EQ(hex.size(), c.inHexChars);
  EXPECT_EQ(hex.substr(0, std::strlen(c.inStart)), c.inStart);
  EXPECT_EQ(record["out"], c.out);
  // in_size is still the full buffer length, whatever was trimmed.
  EXPECT_EQ(record["in_size"], in.size());
  EXPECT_EQ(record["returned"], 4);
}

// "LastKeptByte" sets the final kept byte, so all kMaxDataBytes stay (2 * kMaxDataBytes
// characters) and reply 00 00 00 01 keeps its leading zeros; in "OnlyPastTheBound" the byte at
// kMaxDataBytes is cut off, so the last non-zero kept byte is at 9 and ten bytes give 20
// characters; "AllZero" leaves both buffers empty.
INSTANTIATE_TEST_SUITE_P(
    Buffers, TraceKeptBytes,
    ::testing::Values(
        KeptBytesCase{"Opcode", {{0, 0x06}}, {0xDE, 0xAD, 0xBE, 0xEF}, 2, "06", "deadbeef"},
        KeptBytesCase{
            "ZerosInside", {{0, 0x06}, {3, 0xFF}}, {0xDE, 0, 0xEF, 0}, 8, "060000ff", "de00ef"},
        KeptBytesCase{"AllZero", {}, {0, 0, 0, 0}, 0, "", ""},
        KeptBytesCase{"LastKeptByte",
                      {{0, 0x06}, {sim::Trace::kMaxDataBytes - 1, 0x01}},
                      {0, 0, 0, 1},
                      2 * sim::Trace::kMaxDataBytes,
                      "0600000000",
                      "00000001"},
        KeptBytesCase{"OnlyPastTheBound",
                      {{9, 0x5A}, {sim::Trace::kMaxDataBytes, 0x01}},
                      {0xDE, 0xAD, 0xBE, 0xEF},
                      20,
                      "000000000000000000",
                      "deadbeef"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The record's time stamp is the machine's UTC time, in ISO 8601 with
// milliseconds; a year of five digits keeps them all.
struct StampCase {
  // The third case lands in year 10000, which only the five-digit year of the pattern below
  // allows.
  ULONGLONG fileTime;  // set as the machine's time just before the request
  const char* minute;  // what the stamp starts with (the request comes within the minute)
};

class TraceStamp : public DispatchTest, public ::testing::WithParamInterface<StampCase> {};

TEST_P(TraceStamp, IsTheMachinesTimeToTheMillisecond) {
  // The clock is saved, set to the case's time for one request, then put back further on by the
  // time that passed since it was set, so later tests see a clock that kept running.
  const ULONGLONG before = platform::clock::NowUtc();
  platform::clock::SetNowUtc(GetParam().fileTime);
  const bool ok = Send(kProtocolCommand, 0x06).ok;
  platform::clock::SetNowUtc(before + (platform::clock::NowUtc() - GetParam().fileTime));
  ASSERT_TRUE(ok);
  const std::string time = m_.machine->GetTrace().Records().back()["time"];
  // rfind at position 0 tests that the stamp starts with the expected minute.
  EXPECT_EQ(time.rfind(GetParam().minute, 0), 0u) << time;
  // Four or five year digits, exactly three millisecond digits, and a trailing Z.
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4,5}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << time;
}

INSTANTIATE_TEST_SUITE_P(Times, TraceStamp,
                         ::testing::Values(StampCase{133536879002500000, "2024-02-29T13:45:"},
                                           StampCase{125911047070090000, "1999-12-31T09:05:"},
                                           StampCase{2650467744000000000, "10000-01-01T00:00:"}));

// A request answered in its own buffer is traced as it was sent, the
// answer in "out".
TEST_F(DispatchTest, InPlaceRequestIsTracedAsSent) {
  // One buffer serves as both input and output, so the record's "in" must hold the bytes as they
  // were before the endpoint wrote its reply over them.
  BYTE buffer[8] = {0x06, 1, 2, 3, 4, 5, 6, 7};
  sim::IoRequest request;
  request.code = kProtocolCommand;
  request.in = buffer;
  request.inSize = sizeof buffer;
  request.out = buffer;
  request.outSize = sizeof buffer;
  ASSERT_TRUE(sim::Dispatch(*m_.machine, endpoint_, L"\\\\.\\Echo", request).ok);
  EXPECT_EQ(buffer[0], 0xDE);  // the answer overwrote the request
  const auto records = m_.machine->GetTrace().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["in"], "0601020304050607");
  // Only four bytes were returned, so "out" is the reply, not the whole buffer.
  EXPECT_EQ(records[0]["out"], "deadbeef");
}

TEST_F(DispatchTest, RegistryEventsGoToTheSameTrace) {
  // Registry events share the trace with requests; a result of ERROR_SUCCESS is recorded as 0.
  m_.machine->GetTrace().RegistryEvent("set", L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright",
                                       L"Language", ERROR_SUCCESS);
  const auto records = m_.machine->GetTrace().Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["type"], "registry");
  EXPECT_EQ(records[0]["value"], "Language");
  EXPECT_EQ(records[0]["result"], 0);
}

// In the first case the QueryProperty request is not counted, so the third request, the second
// with the code, fails; it never reaches the endpoint, giving 3 handled of 4. In the second the
// opcode rule fails the first 0x10 request after the endpoint has handled it, so all 3 are
// handled. The third rule names nvme1 and never matches echo0.
TEST_F(DispatchTest, FailNthFailsOnlyTheNthMatchingRequest) {
  struct Case {
    const char* what;
    sim::FaultRule rule;
    std::vector<std::pair<DWORD, BYTE>> requests;  // code, opcode
    std::vector<DWORD> errors;                     // 0 = succeeded
    int handled;
  };
  sim::FaultRule byCode;
  byCode.code = kProtocolCommand;
  byCode.nth = 2;
  byCode.error = ERROR_IO_DEVICE;
  sim::FaultRule byOpcode = byCode;
  byOpcode.nvmeOpcode = 0x10;
  byOpcode.nth = 1;
  sim::FaultRule otherDevice = byCode;
  otherDevice.device = "nvme1";
  otherDevice.nth = 1;
  const std::vector<Case> cases = {
      {"second request with the code; other codes not counted",
       byCode,
       {{kProtocolCommand, 6}, {kQueryProperty, 0}, {kProtocolCommand, 6}, {kProtocolCommand, 6}},
       {0, 0, ERROR_IO_DEVICE, 0},
       3},
      {"first request with the opcode, after the device saw it",
       byOpcode,
       {{kProtocolCommand, 6}, {kProtocolCommand, 0x10}, {kProtocolCommand, 0x10}},
       {0, ERROR_IO_DEVICE, 0},
       3},
      {"another device's rule does not apply", otherDevice, {{kProtocolCommand, 6}}, {0}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rules and the call count are reset so each case starts from nothing.
    Faults().Clear();
    endpoint_.handled = 0;
    Faults().Add(c.rule);
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
      const auto result = Send(c.requests[i].first, c.requests[i].second);
      EXPECT_EQ(result.ok, c.errors[i] == 0 ? TRUE : FALSE) << "request " << i;
      EXPECT_EQ(result.error, c.errors[i]) << "request " << i;
    }
    EXPECT_EQ(endpoint_.handled, c.handled);
  }
  // The last record comes from the third case, whose one request succeeded.
  const auto last = m_.machine->GetTrace().Records().back();
  EXPECT_EQ(last["ok"], true);
}

TEST_F(DispatchTest, FailedRequestIsTracedWithItsError) {
  Faults().FailNth(kProtocolCommand, 1, ERROR_INVALID_FUNCTION);
  EXPECT_FALSE(Send(kProtocolCommand, 6).ok);
  const auto r = m_.machine->GetTrace().Records().back();
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["error"], ERROR_INVALID_FUNCTION);
  // A failed request returns nothing, so its "out" is empty.
  EXPECT_EQ(r["out"], "");
}

TEST_F(DispatchTest, DroppedDeviceFailsWithDeviceNotConnected) {
  // Dropping echo0 also covers names below it after a dot, such as echo0.disk0, but not a name
  // that merely starts with it, such as echo01.
  Faults().Drop("echo0");
  const auto result = Send(kProtocolCommand, 6);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_EQ(endpoint_.handled, 0);
  EXPECT_TRUE(Faults().IsDropped("echo0.disk0"));
  EXPECT_FALSE(Faults().IsDropped("echo01"));
}

TEST_F(DispatchTest, RequestThroughTheInterfaceOfAnAbsentNodeFails) {
  // Disk 1 comes from the default template's topology; marking its node not present makes its
  // interface path fail even though the endpoint is passed directly.
  const sim::DiskInfo& disk = *m_.machine->GetTopology().FindDiskByNumber(1);
  m_.machine->Devices().Change(disk.devInst)->present = false;
  const auto result = Send(kQueryProperty, 0, disk.interfacePath);
  EXPECT_EQ(result.error, static_cast<DWORD>(ERROR_DEVICE_NOT_CONNECTED));
}

TEST(FaultsFromMachineFile, DropAndOpenFailOnceHoldAcrossProcesses) {
  TempMachine m;
  ASSERT_TRUE(m.machine);
  // Rules written into the description file are read by Machine::Open, which stands for a new
  // process here.
  ASSERT_TRUE(sim::Machine::EditDescription(m.machine->Folder(), [](nlohmann::json& j) {
    j["faults"] = {{{"kind", "drop"}, {"device", "nvme1"}},
                   {{"kind", "open_fail"}, {"path", "\\\\.\\PhysicalDrive1"}, {"error", 5}}};
  }));
  std::string error;
  auto first = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(first) << error;
  const auto& topology = first->GetTopology();
  // Dropping nvme1 marks both the controller and disk 1 not present, while nvme0 stays.
  EXPECT_FALSE(first->Devices().Find(topology.FindController("nvme1")->devInst)->present);
  EXPECT_FALSE(first->Devices().Find(topology.FindDiskByNumber(1)->devInst)->present);
  EXPECT_TRUE(first->Devices().Find(topology.FindController("nvme0")->devInst)->present);

  // The open fault matches the path in any case and fires once with error 5; the next open of the
  // same path succeeds.
  EXPECT_EQ(first->GetFaults().OnOpen(L"\\\\.\\physicaldrive1"), std::optional<DWORD>(5));
  EXPECT_EQ(first->GetFaults().OnOpen(L"\\\\.\\PhysicalDrive1"), std::nullopt);

  // The next process finds the open fault spent.
  auto second = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(second->GetFaults().OnOpen(L"\\\\.\\PhysicalDrive1"), std::nullopt);
  // The spent mark is written back into the description, which is how the second Open learns of
  // it.
  EXPECT_EQ(second->Description()["faults"][1]["spent"], true);
}

// A power cut after a registry change counts the changes under its key
// (any case), fires once, and the next process finds it spent.
TEST(FaultsFromMachineFile, RegistryPowerCutCountsItsKeyAndFiresOnce) {
  TempMachine m;
  ASSERT_TRUE(m.machine);
  ASSERT_TRUE(sim::Machine::EditDescription(m.machine->Folder(), [](nlohmann::json& j) {
    j["faults"] = {{{"kind", "registry_power_cut"}, {"nth", 2}, {"key", "software\\flashwright"}}};
  }));
  std::string error;
  auto first = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(first) << error;
  sim::Faults& faults = first->GetFaults();
  // The key matches in any case; a change under another key is not counted.
  EXPECT_FALSE(faults.OnRegistryChange(L"HKEY_CURRENT_USER\\SOFTWARE\\Other"));
  EXPECT_FALSE(faults.OnRegistryChange(L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright"));
  // This change, under a subkey, is the second counted, so the cut fires here and only here.
  EXPECT_TRUE(faults.OnRegistryChange(L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright\\SetAside\\1"));
  EXPECT_FALSE(faults.OnRegistryChange(L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright"));

  auto second = sim::Machine::Open(m.machine->Folder(), &error);
  ASSERT_TRUE(second) << error;
  // The rule reached the description as spent, so the second process never fires it.
  EXPECT_EQ(second->Description()["faults"][0]["spent"], true);
  EXPECT_FALSE(second->GetFaults().OnRegistryChange(L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright"));
  EXPECT_FALSE(second->GetFaults().OnRegistryChange(L"HKEY_CURRENT_USER\\SOFTWARE\\Flashwright"));
}

// Refused: nth of 0 and entries missing required fields. Accepted: a registry_power_cut with no
// other fields. In fail_words, hex strings and numbers both pass, while a string instead of a
// list, a value above 32 bits, or a list of 256 entries is refused.
TEST(FaultRules, RefuseIncompleteEntries) {
  struct Case {
    nlohmann::json entry;
    bool valid;
  };
  const std::vector<Case> cases = {
      {{{"kind", "fail_nth"}, {"code", "0x2DD3C0"}, {"nth", 2}, {"error", 31}}, true},
      {{{"kind", "fail_nth"}, {"code", "0x2DD3C0"}, {"nth", 0}, {"error", 31}}, false},
      {{{"kind", "fail_nth"}, {"code", "0x2DD3C0"}}, false},
      {{{"kind", "drop"}}, false},
      {{{"kind", "zero_max_transfer"}, {"device", "nvme1"}}, true},
      {{{"kind", "zero_max_transfer"}}, false},
      {{{"kind", "stuck_register_bits"}, {"address", "0xBFC80000"}, {"mask", "0x2000000"}}, true},
      {{{"kind", "stuck_register_bits"}, {"address", "0xBFC80002"}, {"mask", 1}}, false},
      {{{"kind", "stuck_register_bits"}, {"address", "0xBFC80000"}}, false},
      {{{"kind", "registry_power_cut"}, {"nth", 4}, {"key", "SOFTWARE\\Flashwright"}}, true},
      {{{"kind", "registry_power_cut"}}, true},
      {{{"kind", "registry_power_cut"}, {"nth", 0}}, false},
      {{{"kind", "open_fail"}, {"path", "\\\\.\\X:"}}, false},
      {{{"kind", "explode"}}, false},
      {{{"kind", "firmware_return_code"}, {"function", 3}, {"return_code", "0x10"}}, true},
      {{{"kind", "firmware_return_code"}, {"function", 4}, {"return_code", 1}}, false},
      {{{"kind", "firmware_return_code"}, {"function", 3}}, false},
      {{{"kind", "llf_fault"}, {"error_code", "0x0402"}, {"fail_words", {"0x00010002", 7}}}, true},
      {{{"kind", "llf_fault"}, {"never_finish", true}, {"fail_words", {1}}}, false},
      {{{"kind", "llf_fault"}, {"error_code", 1}, {"fail_words", "0x1"}}, false},
      {{{"kind", "llf_fault"}, {"error_code", 1}, {"fail_words", {"0x100000000"}}}, false},
      {{{"kind", "llf_fault"}, {"error_code", 1}, {"fail_words", std::vector<int>(256, 1)}}, false},
  };
  for (const auto& c : cases) {
    std::string error;
    auto rule = sim::FaultRule::FromJson(c.entry, &error);
    EXPECT_EQ(rule.has_value(), c.valid) << c.entry.dump();
    if (rule) {
      // An accepted rule written back with ToJson and read again gives the same JSON, so rules can
      // be saved into a description.
      EXPECT_EQ(sim::FaultRule::FromJson(rule->ToJson(), nullptr)->ToJson(), rule->ToJson());
    } else {
      // A refused entry must come with a reason.
      EXPECT_FALSE(error.empty());
    }
  }
}

// The time a request spends in the simulator is counted whole: at least the
// time the device itself took, which a benchmark subtracts from the host's.
TEST(DispatchTime, CountsTheDevicesWorkAtLeast) {
  // Busy-waits until steady_clock moves, so the endpoint's time is above zero even on a coarse
  // clock.
  class SlowEndpoint : public EchoEndpoint {
   public:
    sim::IoResult Handle(const sim::IoRequest& request) override {
      const auto start = std::chrono::steady_clock::now();
      auto now = start;
      while (now == start) now = std::chrono::steady_clock::now();  // until the clock moves
      spent = now - start;
      return EchoEndpoint::Handle(request);
    }
    std::chrono::steady_clock::duration spent{};
  };
  TempMachine m;
  ASSERT_TRUE(m.machine) << m.error;
  SlowEndpoint endpoint;
  BYTE out[4] = {};
  sim::IoRequest request;
  request.out = out;
  request.outSize = sizeof out;
  // TimeInDispatch is read before and after, so only this call's time is counted.
  const std::chrono::nanoseconds before = sim::TimeInDispatch();
  ASSERT_TRUE(sim::Dispatch(*m.machine, endpoint, L"\\\\.\\Echo", request).ok);
  const std::chrono::nanoseconds counted = sim::TimeInDispatch() - before;
  // The dispatch time includes the endpoint's own time, so it can be no less.
  EXPECT_GE(counted, endpoint.spent);
  EXPECT_GT(endpoint.spent.count(), 0);
}

}  // namespace
