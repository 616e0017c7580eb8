// The vendor command builders, one per Windows route and shape: the whole
// request each writes into the caller's zeroed buffer (the fields of its
// shape, its NSID, CDW10 from the data area), and the refusal of a buffer
// that cannot hold the route's header.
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
// kCdw13 is how the builders pack the other fields: extra byte 0x56 on top, then sub-command 0x14,
// then parameter 0x1234 in the low word.
constexpr DWORD kCdw13 = 0x56141234;

using Builder = bool (VendorOperation::*)(void*, DWORD, DWORD, BYTE, BYTE, BYTE, WORD, BYTE);

// One route's case: the builder, the buffer length handed to it, the direction, whether it must
// succeed, and the bytes the buffer must hold afterward.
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
       // Lengths are the route's header (152 OFA, 208 inbox, 164 Intel RST) plus the data area,
       // and CDW10 is the data area in dwords: here 8 bytes give 2, and no area gives 0.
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
       // The inbox record's direction 1 puts the 8 data bytes in the length field at offset 32.
       return ProtocolCommandRecord(216, kOpcode, 0, {2, 0, kCdw12, kCdw13}, 1);
     }},
    {"InboxShort", &VendorOperation::BuildInboxCommand, 207, 1, false, [] { return Record(207); }},
    // Intel RST: NSID 1, and no direction field.
    {"IrstWithData", &VendorOperation::BuildIrstCommand, 164 + 8, 2, true,
     [] {
       // Path 0, NSID 1 and data length 8; the direction 2 passed in appears nowhere in this
       // record.
       return IrstRecord(172, 0, kOpcode, 1, {2, 0, kCdw12, kCdw13}, 8);
     }},
    {"IrstShort", &VendorOperation::BuildIrstCommand, 163, 2, false, [] { return Record(163); }},
};

class VendorBuilder : public DeviceTest, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(VendorBuilder, FillsTheWholeRequestOrNothing) {
  const BuilderCase& c = GetParam();
  // Zeroed, so a refused build, which writes nothing, still compares equal to a bare Record.
  std::vector<BYTE> request(c.length, 0);
  EXPECT_EQ((device_.*c.build)(request.data(), c.length, kCdw12, kOpcode, kSubCommand, c.direction,
                               kParameter, kExtra),
            c.built);
  // The whole buffer is compared, so a write to any byte outside the expected fields also fails.
  EXPECT_EQ(request, c.expected().Data());
}

INSTANTIATE_TEST_SUITE_P(Routes, VendorBuilder, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- the other shapes ----

constexpr DWORD kCdw14 = 0x55667788;
constexpr BYTE kLow = 0x12;
constexpr BYTE kHigh = 0x34;

// The NAND record of the documented example: channel 1, CE 2, die 3,
// address 0x0002:0x0010, count 4, extra 7, dword 15 = 9.
NandAddress ExampleAddress() {
  return {.die = 3,
          .channel = 1,
          .ce = 2,
          .addressLow = 0x10,
          .addressHigh = 0x2,
          .count = 4,
          .extraByte = 7,
          .dword15 = 9};
}
// The expected CDW10 to CDW15 for the NAND cases. 2048 data bytes give 512 dwords, CDW12
// 0x00020010 is address high over address low, CDW13 0x07800004 packs extra 7, sub-command 0x80
// and count 4, and CDW15 is dword15 itself.
constexpr Cdws kNandCdws{512, 0, 0x00020010, 0x07800004, 0x2B, 9};

// Each lambda fits one shape's own argument list into a common call. built defaults to true, so
// only the refused row sets it.
struct ShapeCase {
  const char* name;
  DWORD length;
  std::function<bool(VendorOperation&, void*, DWORD)> build;
  std::function<Record()> expected;
  bool built = true;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

const ShapeCase kShapes[] = {
    // Bytes: NSID 0 on every route, Intel RST included.
    {"OfaBytes", 156,
     [](VendorOperation& v, void* r, DWORD l) {
       // Sub-command 0x41, high 0x34 and low 0x12 pack into CDW13 as 0x00413412, and the 4-byte
       // area gives CDW10 1.
       return v.BuildSrbCommandBytes(r, l, kCdw12, 0xFC, 0x41, 0, kLow, kHigh);
     },
     [] {
       return OfaRecord(156, 0xFC, 0, {1, 0, kCdw12, 0x00413412}, 0, 0, 4);
     }},
    {"InboxBytes", 212,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildInboxCommandBytes(r, l, kCdw12, 0xFC, 0x41, 0, kLow, kHigh);
     },
     [] {
       return ProtocolCommandRecord(212, 0xFC, 0, {1, 0, kCdw12, 0x00413412}, 0);
     }},
    {"IrstBytes", 4264,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildIrstCommandBytes(r, l, kCdw12, 0xFC, 0x41, 0, kLow, kHigh);
     },
     [] {
       // 4264 = 164 + 4100 data bytes, giving CDW10 1025 and data length 4100.
       return IrstRecord(4264, 0, 0xFC, 0, {1025, 0, kCdw12, 0x00413412}, 4100);
     }},
    // Configuration: no CDW12; NSID 1 on Intel RST.
    {"OfaConfiguration", 152 + 512,
     [](VendorOperation& v, void* r, DWORD l) {
       // Arguments 0x07, 0xFA, 0x04, direction 2, 0x03 and 0x09 pack into CDW13 as 09 04 07 03.
       // The 512-byte area gives CDW10 128.
       return v.BuildSrbConfigCommand(r, l, 0x07, 0xFA, 0x04, 2, 0x03, 0x09);
     },
     [] {
       return OfaRecord(664, 0xFA, 0, {128, 0, 0, 0x09040703}, 2, 0, 512);
     }},
    {"InboxConfiguration", 208 + 512,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildInboxConfigCommand(r, l, 0x07, 0xFA, 0x04, 2, 0x03, 0x09);
     },
     [] {
       return ProtocolCommandRecord(720, 0xFA, 0, {128, 0, 0, 0x09040703}, 2);
     }},
    {"IrstConfiguration", 164 + 512,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildIrstConfigCommand(r, l, 0x07, 0xFA, 0x04, 2, 0x03, 0x09);
     },
     [] {
       return IrstRecord(676, 0, 0xFA, 1, {128, 0, 0, 0x09040703}, 512);
     }},
    // Wide: CDW14 beside CDW12; NSID 1 on Intel RST.
    {"OfaWide", 156,
     [](VendorOperation& v, void* r, DWORD l) {
       // 156 is the header plus 4 bytes, so CDW10 is 1. CDW13 packs as in kCdw13, and kCdw14 lands
       // in CDW14.
       return v.BuildSrbCommandWide(r, l, kCdw12, kCdw14, kOpcode, kSubCommand, 0, kParameter,
                                    kExtra);
     },
     [] {
       return OfaRecord(156, kOpcode, 0, {1, 0, kCdw12, kCdw13, kCdw14}, 0, 0, 4);
     }},
    {"InboxWide", 212,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildInboxCommandWide(r, l, kCdw12, kCdw14, kOpcode, kSubCommand, 0, kParameter,
                                      kExtra);
     },
     [] {
       return ProtocolCommandRecord(212, kOpcode, 0, {1, 0, kCdw12, kCdw13, kCdw14}, 0);
     }},
    {"IrstWide", 168,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildIrstCommandWide(r, l, kCdw12, kCdw14, kOpcode, kSubCommand, 0, kParameter,
                                     kExtra);
     },
     [] {
       return IrstRecord(168, 0, kOpcode, 1, {1, 0, kCdw12, kCdw13, kCdw14}, 4);
     }},
    // Split: CDW14 is the first word it takes.
    {"OfaSplit", 152 + 4096,
     [](VendorOperation& v, void* r, DWORD l) {
       // Split takes CDW14 first and CDW12 second. Its 0x12 and 8 pack into CDW13 as 0x00120008,
       // and 4096 data bytes give CDW10 1024.
       return v.BuildSrbCommandSplit(r, l, kCdw14, kCdw12, 0xFA, 0x12, 2, 8, 0);
     },
     [] {
       return OfaRecord(4248, 0xFA, 0, {1024, 0, kCdw12, 0x00120008, kCdw14}, 2, 0, 4096);
     }},
    {"InboxSplit", 208 + 4096,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildInboxCommandSplit(r, l, kCdw14, kCdw12, 0xFA, 0x12, 2, 8, 0);
     },
     [] {
       return ProtocolCommandRecord(4304, 0xFA, 0, {1024, 0, kCdw12, 0x00120008, kCdw14}, 2);
     }},
    // NAND: the record's fields; NSID 0 on every route.
    {"OfaNand", 152 + 2048,
     [](VendorOperation& v, void* r, DWORD l) {
       // The NAND builders take the opcode, sub-command and direction; every other field comes
       // from ExampleAddress.
       return v.BuildSrbNandCommand(r, l, 0xFA, 0x80, 2, ExampleAddress());
     },
     [] { return OfaRecord(2200, 0xFA, 0, kNandCdws, 2, 0, 2048); }},
    {"InboxNand", 208 + 2048,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildInboxNandCommand(r, l, 0xFA, 0x80, 2, ExampleAddress());
     },
     [] { return ProtocolCommandRecord(2256, 0xFA, 0, kNandCdws, 2); }},
    {"IrstNand", 164 + 2048,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildIrstNandCommand(r, l, 0xFA, 0x80, 2, ExampleAddress());
     },
     [] { return IrstRecord(2212, 0, 0xFA, 0, kNandCdws, 2048); }},
    // Namespace 1 on the OFA and inbox routes.
    {"OfaNamespace1", 156,
     [](VendorOperation& v, void* r, DWORD l) {
       // 512 goes in the CDW12 position and 0x15 becomes the CDW13 sub-command; NSID is 1.
       return v.BuildSrbCommandNs1(r, l, 512, 0xFC, 0x15, 0, 0, 0);
     },
     [] {
       return OfaRecord(156, 0xFC, 1, {1, 0, 512, 0x00150000}, 0, 0, 4);
     }},
    {"InboxNamespace1", 212,
     [](VendorOperation& v, void* r, DWORD l) {
       return v.BuildInboxCommandNs1(r, l, 512, 0xFC, 0x15, 0, 0, 0);
     },
     [] {
       return ProtocolCommandRecord(212, 0xFC, 1, {1, 0, 512, 0x00150000}, 0);
     }},
    // The standard self-test: CDW10 holds the code alone.
    {"OfaStandardByte", 156,
     [](VendorOperation& v, void* r, DWORD l) {
       // Here CDW10 is the code 0x02, not the dword count of the 4-byte area.
       return v.BuildSrbStandardCommand(r, l, 0x14, 0, 0x02);
     },
     [] { return OfaRecord(156, 0x14, 0, {2}, 0, 0, 4); }},
    {"NandShort", 151,
     [](VendorOperation& v, void* r, DWORD l) {
       // 151 is one byte under the OFA header, so the build fails and the buffer stays as zeroed.
       return v.BuildSrbNandCommand(r, l, 0xFA, 0x80, 2, ExampleAddress());
     },
     [] { return Record(151); }, false},
};

class VendorShapeBuilder : public DeviceTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(VendorShapeBuilder, FillsTheWholeRequestOrNothing) {
  const ShapeCase& c = GetParam();
  std::vector<BYTE> request(c.length, 0);
  const Record expected = c.expected();
  EXPECT_EQ(c.build(device_, request.data(), c.length), c.built);
  EXPECT_EQ(request, expected.Data());
}

INSTANTIATE_TEST_SUITE_P(Shapes, VendorShapeBuilder, ::testing::ValuesIn(kShapes),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace device_test
