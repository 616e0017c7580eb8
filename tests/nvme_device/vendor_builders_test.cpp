// The vendor command builders of the generic shape, one per Windows route:
// the whole request each writes into the caller's zeroed buffer, and the
// refusal of a buffer that cannot hold the route's header.
#include <functional>
#include <ostream>
#include <vector>

#include "device_machine.h"
#include "windows_records.h"

namespace device_test {
namespace {

// A vendor control with every field of the shape set: CDW12, the
// sub-command, the parameter word and the extra byte.
constexpr DWORD kCdw12 = 0x11223344;
constexpr BYTE kOpcode = 0xFC;
constexpr BYTE kSubCommand = 0x14;
constexpr WORD kParameter = 0x1234;
constexpr BYTE kExtra = 0x56;
constexpr DWORD kCdw13 = 0x56141234;

using Builder = bool (VendorOperation::*)(void*, DWORD, DWORD, BYTE, BYTE, BYTE, WORD, BYTE);

struct BuilderCase {
  const char* name;
  Builder build;
  DWORD length;
  BYTE direction;
  bool built;
  std::function<Record()> expected;  // the whole buffer
};

void PrintTo(const BuilderCase& c, std::ostream* out) { *out << c.name; }

const BuilderCase kCases[] = {
    {"OfaWithData", &VendorOperation::BuildSrbCommand, 152 + 8, 2, true,
     [] {
       return OfaRecord(160, kOpcode, 0, {2, 0, kCdw12, kCdw13}, 2, 0, 8);
     }},
    {"OfaNoDataArea", &VendorOperation::BuildSrbCommand, 152, 0, true,
     [] {
       return OfaRecord(152, kOpcode, 0, {0, 0, kCdw12, kCdw13}, 0, 0, 0);
     }},
    {"OfaShort", &VendorOperation::BuildSrbCommand, 151, 0, false, [] { return Record(151); }},
    {"OfaUnknownDirection", &VendorOperation::BuildSrbCommand, 160, 3, false,
     [] { return Record(160); }},
    {"InboxWithData", &VendorOperation::BuildInboxCommand, 208 + 8, 1, true,
     [] {
       return ProtocolCommandRecord(216, kOpcode, 0, {2, 0, kCdw12, kCdw13}, 1);
     }},
    {"InboxShort", &VendorOperation::BuildInboxCommand, 207, 1, false, [] { return Record(207); }},
    // Intel RST: NSID 1, and no direction field.
    {"IrstWithData", &VendorOperation::BuildIrstCommand, 164 + 8, 2, true,
     [] {
       return IrstRecord(172, 0, kOpcode, 1, {2, 0, kCdw12, kCdw13}, 8);
     }},
    {"IrstShort", &VendorOperation::BuildIrstCommand, 163, 2, false, [] { return Record(163); }},
};

class VendorBuilder : public DeviceTest, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(VendorBuilder, FillsTheWholeRequestOrNothing) {
  const BuilderCase& c = GetParam();
  std::vector<BYTE> request(c.length, 0);
  EXPECT_EQ((device_.*c.build)(request.data(), c.length, kCdw12, kOpcode, kSubCommand, c.direction,
                               kParameter, kExtra),
            c.built);
  EXPECT_EQ(request, c.expected().Data());
}

INSTANTIATE_TEST_SUITE_P(Routes, VendorBuilder, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace device_test
