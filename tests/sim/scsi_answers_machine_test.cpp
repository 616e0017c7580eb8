// The NVMe disk's SCSI answers on a whole machine, sent with DeviceIoControl
// (SCSI pass-through on \\.\PhysicalDrive1 of the "ofa" machine, whose port
// also takes the NVMe commands that set the drive's state): the sense data
// each NVMe status stands for, REQUEST SENSE, the provisioning pages that go
// with LBPME, and DPOFUA in the mode parameter header.
#include <vector>

#include "machine_route_support.h"
#include "sim/faults.h"

namespace {

using namespace machine_route_test;
using namespace route_test;

constexpr BYTE kGood = 0x00;
constexpr BYTE kCheckCondition = 0x02;
constexpr DWORD kSenseAt = kScsiSenseAt;
constexpr DWORD kDataAt = kScsiDataAt;
constexpr BYTE kNvmeRead = 0x02;

struct Sense {
  BYTE key = 0;
  BYTE asc = 0;
  BYTE ascq = 0;
  friend bool operator==(const Sense&, const Sense&) = default;
};
void PrintTo(const Sense& s, std::ostream* out) {
  *out << std::hex << "key 0x" << int{s.key} << " ASC 0x" << int{s.asc} << " ASCQ 0x"
       << int{s.ascq};
}

class ScsiAnswersTest : public MachineRouteTest {
 protected:
  void SetUp() override {
    Create("ofa");
    disk_ = std::make_unique<Device>(PhysicalDrive(1));
    port_ = std::make_unique<Device>(PortPath("nvme1"));
    ASSERT_TRUE(disk_->Valid()) << disk_->OpenError();
    ASSERT_TRUE(port_->Valid()) << port_->OpenError();
  }
  void TearDown() override {
    disk_.reset();
    port_.reset();
    MachineRouteTest::TearDown();
  }

  // One CDB through buffered pass-through; the request as it came back.
  Bytes Scsi(const std::vector<BYTE>& cdb, BYTE dataIn, DWORD bytes, const Bytes& out = {}) {
    Bytes request = ScsiBuffered(cdb, dataIn, bytes);
    std::copy(out.begin(), out.end(), request.begin() + kDataAt);
    const IoOutcome sent = Ioctl(disk_->Get(), IOCTL_SCSI_PASS_THROUGH, request);
    EXPECT_TRUE(sent.ok) << sent.error;
    return request;
  }
  static BYTE StatusOf(const Bytes& request) {
    return request[offsetof(SCSI_PASS_THROUGH, ScsiStatus)];
  }
  static Sense SenseOf(const Bytes& request) {
    return {static_cast<BYTE>(request[kSenseAt + 2] & 0x0F), request[kSenseAt + 12],
            request[kSenseAt + 13]};
  }
  static Bytes Data(const Bytes& request, size_t bytes) {
    return Bytes(request.begin() + kDataAt, request.begin() + kDataAt + bytes);
  }
  // An admin command on the port (OFA "NvmeMini"), without data.
  void Admin(BYTE opcode, DWORD nsid, DWORD cdw10, DWORD cdw13 = 0) {
    Bytes request = OfaRequest(Command(opcode, nsid, cdw10, 0, 0, cdw13), NVME_NO_DATA_TX,
                               NVME_ADMIN_QUEUE, 0, 0);
    ASSERT_TRUE(Ioctl(port_->Get(), IOCTL_SCSI_MINIPORT, request).ok);
    const DWORD dw3 =
        Get<NVME_COMPLETION_ENTRY>(request, offsetof(NVME_PASS_THROUGH_IOCTL, CplEntry))
            .DW3.AsUlong;
    ASSERT_EQ(dw3 >> 17, 0u) << "opcode " << int{opcode};
  }

  std::unique_ptr<Device> disk_;
  std::unique_ptr<Device> port_;
};

const std::vector<BYTE> kRead10OfLba8 = {0x28, 0, 0, 0, 0, 8, 0, 0, 1, 0};

TEST_F(ScsiAnswersTest, SenseDataFollowsTheNvmeStatus) {
  struct Case {
    const char* name;
    BYTE sct;
    BYTE sc;
    Sense sense;
  } cases[] = {
      {"internal error", 0, 0x06, {0x04, 0x44, 0x00}},
      {"sanitize in progress", 0, 0x1D, {0x02, 0x04, 0x1B}},
      {"namespace write protected", 0, 0x20, {0x07, 0x27, 0x00}},
      {"namespace not ready", 0, 0x82, {0x02, 0x04, 0x00}},
      {"LBA out of range", 0, 0x80, {0x05, 0x21, 0x00}},
      {"invalid field", 0, 0x02, {0x05, 0x24, 0x00}},
      {"power loss", 0, 0x05, {0x0B, 0x0B, 0x08}},
      {"unrecovered read error", 2, 0x81, {0x03, 0x11, 0x00}},
      {"write fault", 2, 0x80, {0x03, 0x03, 0x00}},
      {"guard check", 2, 0x82, {0x03, 0x10, 0x01}},
      {"compare failure", 2, 0x85, {0x0E, 0x1D, 0x00}},
      {"access denied", 2, 0x86, {0x05, 0x20, 0x02}},
      {"command-specific status without a SCSI counterpart", 1, 0x0A, {0x0B, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::FaultRule rule;
    rule.kind = sim::FaultRule::Kind::NvmeStatus;
    rule.device = "nvme1";
    rule.nvmeOpcode = kNvmeRead;
    rule.ioQueue = true;
    rule.sct = c.sct;
    rule.sc = c.sc;
    rule.nth = 0;
    Machine().GetFaults().Add(rule);
    const Bytes read = Scsi(kRead10OfLba8, SCSI_IOCTL_DATA_IN, 512);
    Machine().GetFaults().Clear();
    EXPECT_EQ(StatusOf(read), kCheckCondition);
    EXPECT_EQ(read[kSenseAt], 0x70);
    EXPECT_EQ(SenseOf(read), c.sense);
  }
}

// The drive's own states, not injected: a compare that differs, write
// protection, a sanitize that runs.
TEST_F(ScsiAnswersTest, DriveStatesComeBackAsTheirSense) {
  Bytes blocks(1024);
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<BYTE>(i * 3 + 1);
  ASSERT_EQ(StatusOf(Scsi({0x2A, 0, 0, 0, 0, 8, 0, 0, 2, 0}, SCSI_IOCTL_DATA_OUT, 1024, blocks)),
            kGood);

  // VERIFY(10) with BYTCHK 01b compares; (16) takes the same path.
  const std::vector<BYTE> verify10 = {0x2F, 0x02, 0, 0, 0, 8, 0, 0, 2, 0};
  EXPECT_EQ(StatusOf(Scsi(verify10, SCSI_IOCTL_DATA_OUT, 1024, blocks)), kGood);
  Bytes changed = blocks;
  changed[700] ^= 0x40;
  const Bytes miscompare = Scsi(verify10, SCSI_IOCTL_DATA_OUT, 1024, changed);
  EXPECT_EQ(StatusOf(miscompare), kCheckCondition);
  EXPECT_EQ(SenseOf(miscompare), (Sense{0x0E, 0x1D, 0x00}));
  const Bytes verify16 = Scsi({0x8F, 0x02, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 2, 0, 0},
                              SCSI_IOCTL_DATA_OUT, 1024, changed);
  EXPECT_EQ(SenseOf(verify16), (Sense{0x0E, 0x1D, 0x00}));
  // Without BYTCHK only the range counts.
  EXPECT_EQ(StatusOf(Scsi({0x2F, 0, 0, 0, 0, 8, 0, 0, 2, 0}, SCSI_IOCTL_DATA_UNSPECIFIED, 0)),
            kGood);

  Admin(0xFC, 1, 0, 0x16u << 16);  // the maker's write protection on
  const Bytes protectedWrite =
      Scsi({0x2A, 0, 0, 0, 0, 8, 0, 0, 2, 0}, SCSI_IOCTL_DATA_OUT, 1024, changed);
  EXPECT_EQ(StatusOf(protectedWrite), kCheckCondition);
  EXPECT_EQ(SenseOf(protectedWrite), (Sense{0x07, 0x27, 0x00}));
  Admin(0xFC, 1, 0, 0x17u << 16);  // and off

  Admin(0x84, 0, 4);  // sanitize: cryptographic erase
  const Bytes whileSanitizing = Scsi(kRead10OfLba8, SCSI_IOCTL_DATA_IN, 512);
  EXPECT_EQ(StatusOf(whileSanitizing), kCheckCondition);
  EXPECT_EQ(SenseOf(whileSanitizing), (Sense{0x02, 0x04, 0x1B}));
}

TEST_F(ScsiAnswersTest, RequestSenseReportsNoSenseOrTheSanitizeWithItsProgress) {
  struct Form {
    const char* name;
    BYTE desc;
    size_t keyAt, ascAt;
    BYTE responseCode;
  } forms[] = {{"fixed", 0, 2, 12, 0x70}, {"descriptor", 1, 1, 2, 0x72}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    const Bytes idle = Scsi({0x03, form.desc, 0, 0, 252, 0}, SCSI_IOCTL_DATA_IN, 252);
    EXPECT_EQ(StatusOf(idle), kGood);
    const Bytes sense = Data(idle, 18);
    EXPECT_EQ(sense[0], form.responseCode);
    EXPECT_EQ(sense[form.keyAt], 0x00);  // NO SENSE
    EXPECT_EQ(sense[form.ascAt], 0x00);
  }
  Admin(0x84, 0, 4);  // sanitize: cryptographic erase
  const Bytes fixed = Data(Scsi({0x03, 0, 0, 0, 18, 0}, SCSI_IOCTL_DATA_IN, 18), 18);
  EXPECT_EQ(fixed[0], 0x70);
  EXPECT_EQ(fixed[2], 0x02);  // NOT READY
  EXPECT_EQ(fixed[12], 0x04);
  EXPECT_EQ(fixed[13], 0x1B);  // SANITIZE IN PROGRESS
  EXPECT_EQ(fixed[15], 0x80);  // SKSV: the progress indication follows
  const Bytes descriptor = Data(Scsi({0x03, 1, 0, 0, 252, 0}, SCSI_IOCTL_DATA_IN, 252), 16);
  // The sense-key specific descriptor carries the progress, which goes on
  // with the machine clock between the two requests.
  Bytes progressless = descriptor;
  progressless[13] = progressless[14] = 0;
  EXPECT_EQ(progressless,
            (Bytes{0x72, 0x02, 0x04, 0x1B, 0, 0, 0, 8, 0x02, 0x06, 0, 0, 0x80, 0, 0, 0}));
  EXPECT_GE(descriptor[13] << 8 | descriptor[14], fixed[16] << 8 | fixed[17]);
}

TEST_F(ScsiAnswersTest, ProvisioningPagesGoWithLbpme) {
  const Bytes capacity = Data(
      Scsi({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, SCSI_IOCTL_DATA_IN, 32), 32);
  EXPECT_EQ(capacity[14], 0xC0);  // LBPME, LBPRZ: deallocated blocks read as zeros

  const Bytes pages = Data(Scsi({0x12, 1, 0x00, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255), 9);
  EXPECT_EQ(pages, (Bytes{0, 0x00, 0, 5, 0x00, 0x80, 0x83, 0xB0, 0xB2}));

  const Bytes limits = Data(Scsi({0x12, 1, 0xB0, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255), 64);
  EXPECT_EQ(limits[1], 0xB0);
  EXPECT_EQ(limits[3], 0x3C);
  auto be32 = [&](size_t at) {
    return DWORD{limits[at]} << 24 | DWORD{limits[at + 1]} << 16 | DWORD{limits[at + 2]} << 8 |
           limits[at + 3];
  };
  EXPECT_EQ(be32(8), 4096u);         // maximum transfer length: MDTS in blocks
  EXPECT_EQ(be32(20), 0xFFFFFFFFu);  // maximum unmap LBA count
  EXPECT_EQ(be32(24), 256u);         // maximum unmap block descriptor count
  EXPECT_EQ(be32(28), 1u);           // optimal unmap granularity

  const Bytes provisioning = Data(Scsi({0x12, 1, 0xB2, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255), 8);
  EXPECT_EQ(provisioning, (Bytes{0, 0xB2, 0, 4, 0, 0x84, 0x01, 0}));  // LBPU, LBPRZ; resource

  // UNMAP takes as many descriptors as the block limits name, no more.
  auto unmap = [&](DWORD descriptors) {
    const DWORD bytes = 8 + 16 * descriptors;
    Bytes list(bytes, 0);
    list[2] = static_cast<BYTE>((16 * descriptors) >> 8);
    list[3] = static_cast<BYTE>(16 * descriptors);
    for (DWORD i = 0; i < descriptors; ++i) list[8 + 16 * i + 11] = 1;  // one block each
    return Scsi(
        {0x42, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(bytes >> 8), static_cast<BYTE>(bytes), 0},
        SCSI_IOCTL_DATA_OUT, bytes, list);
  };
  EXPECT_EQ(StatusOf(unmap(256)), kGood);
  EXPECT_EQ(SenseOf(unmap(257)), (Sense{0x05, 0x26, 0x00}));
}

TEST_F(ScsiAnswersTest, ModeSenseHeadersCarryDpoFua) {
  const Bytes six = Data(Scsi({0x1A, 0x08, 0x08, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255), 4);
  EXPECT_EQ(six[2], 0x10);
  const Bytes ten =
      Data(Scsi({0x5A, 0x08, 0x08, 0, 0, 0, 0, 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255), 8);
  EXPECT_EQ(ten[3], 0x10);
}

// No mode page is saveable: saved values are refused, whatever the page,
// while current, changeable and default values are answered.
TEST_F(ScsiAnswersTest, ModeSenseOfSavedValuesIsRefused) {
  for (const BYTE page : {BYTE{0x08}, BYTE{0x0A}, BYTE{0x3F}, BYTE{0x1C}}) {
    SCOPED_TRACE(int{page});
    const Bytes six =
        Scsi({0x1A, 0x08, static_cast<BYTE>(0xC0 | page), 0, 255, 0}, SCSI_IOCTL_DATA_IN, 255);
    EXPECT_EQ(StatusOf(six), kCheckCondition);
    EXPECT_EQ(SenseOf(six), (Sense{0x05, 0x39, 0x00}));
    const Bytes ten = Scsi({0x5A, 0x08, static_cast<BYTE>(0xC0 | page), 0, 0, 0, 0, 0, 255, 0},
                           SCSI_IOCTL_DATA_IN, 255);
    EXPECT_EQ(SenseOf(ten), (Sense{0x05, 0x39, 0x00}));
  }
  for (const BYTE control : {BYTE{0x00}, BYTE{0x40}, BYTE{0x80}}) {
    SCOPED_TRACE(int{control});
    EXPECT_EQ(StatusOf(Scsi({0x1A, 0x08, static_cast<BYTE>(control | 0x08), 0, 255, 0},
                            SCSI_IOCTL_DATA_IN, 255)),
              kGood);
  }
}

}  // namespace
