/*
 * Checks what each chip family reports about itself: its PCI IDs, Identify Controller and
 * Namespace fields and its chip-ID register. It then checks which Identify requests are refused
 * and how two config settings show in the strap register and a namespace word. The parameterized
 * test runs over four families, each case giving the device ID, the six-character text expected in
 * both Identify structures and the chip-ID base.
 */
#include "nvme_fixture.h"

namespace nvme_test {
namespace {

struct IdentityCase {
  const char* family;
  WORD deviceId;
  const char* identifyText;  // Identify Controller 3080 and namespace 392
  DWORD chipId;
};
// gtest shows the case by its text rather than its bytes.
[[maybe_unused]] void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.family; }

class IdentityTest : public ControllerTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, ReportsTheFamilyIdentity) {
  const IdentityCase& param = GetParam();
  auto c = Make(param.family);
  EXPECT_EQ(c->PciVendorId(), 0x1FAB);
  EXPECT_EQ(c->PciDeviceId(), param.deviceId);

  std::vector<BYTE> id(4096);
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), id).Ok());
  // The vendor ID is little-endian at bytes 0 and 1; the revision at 64 is Make's default, and the
  // text at 3072 is space-padded to 8 bytes.
  EXPECT_EQ(id[0] | (id[1] << 8), 0x1FAB);
  EXPECT_EQ(Text(id, 64, 8), "OLDREV01");
  EXPECT_EQ(Text(id, 3072, 8), "QUENRIX ");
  EXPECT_EQ(Text(id, 3080, 6), param.identifyText);
  EXPECT_EQ(Le32(id, 516), 1u);  // one namespace

  std::vector<BYTE> ns(4096);
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, 1), ns).Ok());
  // The low half of the size equals Make's capacityBlocks.
  EXPECT_EQ(Le32(ns, 0), 4096u);  // namespace size in blocks
  EXPECT_EQ(Text(ns, 392, 6), param.identifyText);

  std::vector<BYTE> chip(4);
  ASSERT_TRUE(c->ReadMemory(0xFF501098, chip));
  // For QC1200 the register reads 0x12000001.
  EXPECT_EQ(Le32(chip, 0), param.chipId | 1u);  // edition B
}

INSTANTIATE_TEST_SUITE_P(Families, IdentityTest,
                         ::testing::Values(IdentityCase{"QC1100", 0x4C21, "QR1100", 0x11000000},
                                           IdentityCase{"QC1200", 0x4C22, "QR1200", 0x12000000},
                                           IdentityCase{"QC1500", 0x4C25, "QR1500", 0x15000000},
                                           IdentityCase{"QC1700", 0x4C31, "QR1700", 0x17000000}),
                         [](const ::testing::TestParamInfo<IdentityCase>& param) {
                           // Family names are already letters and digits, so they stay unchanged.
                           return CaseName(param.param.family);
                         });

TEST_F(ControllerTest, IdentifyRefusesUnknownCnsAndNamespaces) {
  auto c = Make("QC1200");
  std::vector<BYTE> id(4096);
  // CNS 0x1F is unknown. Namespace 2 is past the only namespace. A 100-byte buffer is smaller than
  // the 4096 bytes Identify returns. The active list gives namespace 1 and then a zero end.
  EXPECT_EQ(Admin(*c, Command(nvme_admin_identify, 0x1F), id).Sc(), NVME_SC_INVALID_FIELD);
  EXPECT_EQ(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, 2), id).Sc(),
            NVME_SC_INVALID_NS);
  std::vector<BYTE> shortBuffer(100);
  EXPECT_EQ(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_CTRL), shortBuffer).Sc(),
            NVME_SC_DATA_XFER_ERROR);
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS_ACTIVE_LIST), id).Ok());
  EXPECT_EQ(Le32(id, 0), 1u);
  EXPECT_EQ(Le32(id, 4), 0u);
}

TEST_F(ControllerTest, DramStrapAndVendorWordsFollowTheConfiguration) {
  // dramLess false sets bit 27 of the strap word, and firmwareFeatures appears at namespace bytes
  // 4084 to 4087.
  auto c = Make("QC1200", {}, [](ControllerConfig& config) {
    config.dramLess = false;
    config.firmwareFeatures = 0x40;
  });
  std::vector<BYTE> strap(4);
  ASSERT_TRUE(c->ReadMemory(0xFF501018, strap));
  EXPECT_NE(Le32(strap, 0) & (1u << 27), 0u);
  std::vector<BYTE> ns(4096);
  ASSERT_TRUE(Admin(*c, Command(nvme_admin_identify, NVME_IDENTIFY_CNS_NS, 0, 0, 0, 1), ns).Ok());
  EXPECT_EQ(Le32(ns, 4084), 0x40u);
}

}  // namespace
}  // namespace nvme_test
