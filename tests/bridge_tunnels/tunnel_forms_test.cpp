// Every tunnel form under its own name: the whole submission the bridge
// received (ASMedia's 64-byte entry, JMicron's 512-byte command block) and
// the form's name in the line a command the controller fails is logged with.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "request_record.h"
#include "tunnel_machine.h"

namespace {

using namespace tunnel_test;
using test_support::Record;

constexpr DWORD kUnmappedAddress = 0x40000000;
constexpr DWORD kBeyondTheImage = (16u << 20) / 4;  // a dword offset

// The command fields a form submits: opcode, NSID, CDW10 to CDW14.
struct Entry {
  BYTE opcode;
  DWORD nsid;
  std::vector<DWORD> cdws;
};

std::string Submission(bool jmicron, const Entry& e) {
  const std::size_t at = jmicron ? 8 : 0;
  Record record(jmicron ? 512 : 64);
  if (jmicron) record.Text(0, "NVME");
  record.Put(at, e.opcode, 1).Put32(at + 4, e.nsid);
  for (std::size_t i = 0; i < e.cdws.size(); ++i) record.Put32(at + 40 + 4 * i, e.cdws[i]);
  return record.Hex();
}

using Send = std::function<int(VendorOperation&, HANDLE, bool jmicron)>;

struct FormCase {
  const char* form;  // without the bridge's prefix ("UsbNvmeStandardRead")
  Send send;
  Entry entry;
};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.form; }

std::vector<BYTE> g_data(4096, 0x5A);

// Each command fails in the controller: an Identify CNS it lacks, a Get
// Features of no feature, a download piece past the image's end, secure
// erase on no namespace, an address nothing answers.
const FormCase kForms[] = {
    {"UsbNvmeStandardNoData",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeStandardNoData(d, 0, 0x0A, 0xEE, 0, 0)
                 : t.AsUsbNvmeStandardNoData(d, 0, 0x0A, 0xEE, 0, 0);
     },
     {0x0A, 0, {0xEE}}},
    {"UsbNvmeStandardRead",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeStandardRead(d, 0, 0x06, 0x7F, 0, 0, g_data.data(), 4096)
                 : t.AsUsbNvmeStandardRead(d, 0, 0x06, 0x7F, 0, 0, g_data.data(), 4096);
     },
     {0x06, 0, {0x7F}}},
    // A firmware piece past the largest image (16 MiB) the controller takes.
    {"UsbNvmeStandardWrite",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeStandardWrite(d, 0, 0x11, 127, kBeyondTheImage, 0, g_data.data(), 512)
                 : t.AsUsbNvmeStandardWrite(d, 0, 0x11, 127, kBeyondTheImage, 0, g_data.data(),
                                            512);
     },
     {0x11, 0, {127, kBeyondTheImage}}},
    {"UsbNvmeVendorNoData",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeVendorNoData(d, 0xFC, 0, 0x140000, 7)
                 : t.AsUsbNvmeVendorNoData(d, 0xFC, 0, 0x140000, 7);
     },
     {0xFC, 0, {0, 0, 0, 0x140000, 7}}},
    // The form with an NSID (namespace 2 does not exist).
    {"UsbNvmeVendorNoData",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeVendorNoData(d, 2, 0xFC, 0, 0x140000, 7)
                 : t.AsUsbNvmeVendorNoData(d, 2, 0xFC, 0, 0x140000, 7);
     },
     {0xFC, 2, {0, 0, 0, 0x140000, 7}}},
    {"UsbNvmeVendorRead",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeVendorRead(d, 0xFA, kUnmappedAddress, 100, 3, g_data.data(), 100)
                 : t.AsUsbNvmeVendorRead(d, 0xFA, kUnmappedAddress, 100, 3, g_data.data(), 100);
     },
     {0xFA, 0, {25, 0, kUnmappedAddress, 100, 3}}},
    {"UsbNvmeVendorWrite",
     [](VendorOperation& t, HANDLE d, bool jm) {
       return jm ? t.JmUsbNvmeVendorWrite(d, 0xFB, kUnmappedAddress, 600, 3, g_data.data(), 600)
                 : t.AsUsbNvmeVendorWrite(d, 0xFB, kUnmappedAddress, 600, 3, g_data.data(), 600);
     },
     {0xFB, 0, {150, 0, kUnmappedAddress, 600, 3}}},
};

class TunnelForm : public TunnelTest,
                   public ::testing::WithParamInterface<std::tuple<bool, FormCase>> {};

TEST_P(TunnelForm, SubmitsItsEntryAndLogsUnderItsName) {
  const auto& [jmicron, c] = GetParam();
  BridgedDisk disk(jmicron ? kJmicronDisk : kAsmediaDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(c.send(tunnel_, disk.Handle(), jmicron), -1);
  std::vector<std::string> submissions;
  for (const nlohmann::json& request : BridgeRequests()) {
    if (request.value("step", "") == "submission")
      submissions.push_back(request.value(jmicron ? "block" : "entry", std::string()));
  }
  EXPECT_EQ(submissions, std::vector<std::string>{Submission(jmicron, c.entry)});
  const std::wstring name = std::wstring(L"VendorOperation::") + (jmicron ? L"Jm" : L"As") +
                            std::wstring(c.form, c.form + std::char_traits<char>::length(c.form));
  bool named = false;
  for (const std::wstring& line : LogLines())
    named |= line.rfind(name + (jmicron ? L" -> DW0: " : L" -> Get cpl error!"), 0) == 0;
  EXPECT_TRUE(named) << std::string(name.begin(), name.end());
}

INSTANTIATE_TEST_SUITE_P(Forms, TunnelForm,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kForms)),
                         [](const auto& param) {
                           return std::string(std::get<0>(param.param) ? "Jm" : "As") +
                                  std::get<1>(param.param).form + std::to_string(param.index);
                         });

}  // namespace
