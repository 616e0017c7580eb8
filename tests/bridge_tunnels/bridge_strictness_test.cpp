// The simulated bridges refuse what the real ones refuse: CDBs they do not
// know or whose fields disagree with the request, and tunnel steps out of
// order, each with CHECK CONDITION and fixed-format sense data. Their
// standard commands answer for the disk behind them. A tunnel step that
// completed is in the bridge's state on disk when it returns: a process
// killed right after it leaves the command in flight to the next one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tunnel_machine.h"

namespace {

using namespace tunnel_test;

// Direction codes for RawCommand and ScsiRequest: kOut sends the buffer to the bridge, kIn fills
// it from the bridge, kNone moves no data.
constexpr BYTE kOut = 0;
constexpr BYTE kIn = 1;
constexpr BYTE kNone = 2;

// Builds the 512-byte JMicron tunnel block: exactly four signature bytes at offset 0 (no
// terminator), then the control code as a host-order DWORD at byte 72. The rest stays zero, so
// JmBlock("NVME", 0) is "NVME" followed by 508 zero bytes.
std::vector<BYTE> JmBlock(const char* signature, DWORD control) {
  std::vector<BYTE> block(512, 0);
  std::memcpy(block.data(), signature, 4);
  std::memcpy(block.data() + 72, &control, sizeof control);
  return block;
}

// Builds a 16-byte ASMedia CDB with the step in byte 2, the phase in byte 4 and the transfer
// length big-endian in bytes 12..13. A length of 64 gives 0x00 0x40, and 4096 gives 0x10 0x00.
// byte1 defaults to the 0x5A signature, which a refusal case overrides.
std::vector<BYTE> AsCdb(BYTE cdb0, BYTE step, BYTE cdb4, WORD length, BYTE byte1 = 0x5A) {
  std::vector<BYTE> cdb(16, 0);
  cdb[0] = cdb0;
  cdb[1] = byte1;
  cdb[2] = step;
  cdb[4] = cdb4;
  cdb[12] = static_cast<BYTE>(length >> 8);
  cdb[13] = static_cast<BYTE>(length);
  return cdb;
}

// The ASM236x one-step pass-through: E6, admin opcode, CDW10 bits 7:0 and 23:16.
std::vector<BYTE> AsPassThroughCdb(BYTE opcode, BYTE cdw10Low, BYTE cdw10Bits23To16 = 0) {
  // All other bytes stay zero, including byte 10, which one refusal case sets. cdw10Bits23To16 is
  // the low byte of NUMDL, a zero-based dword count: 127 asks for (127 + 1) * 4 = 512 bytes, and
  // 255 asks for 1024.
  std::vector<BYTE> cdb(16, 0);
  cdb[0] = 0xE6;
  cdb[1] = opcode;
  cdb[3] = cdw10Low;
  cdb[7] = cdw10Bits23To16;
  return cdb;
}

// Builds a JMicron A1 CDB with the step code in byte 1 and the transfer length big-endian in bytes
// 4..5. The size is 12 unless a case passes 16 to be refused.
std::vector<BYTE> JmCdb(BYTE byte1, WORD length, size_t size = 12) {
  std::vector<BYTE> cdb(size, 0);
  cdb[0] = 0xA1;
  cdb[1] = byte1;
  cdb[4] = static_cast<BYTE>(length >> 8);
  cdb[5] = static_cast<BYTE>(length);
  return cdb;
}

// One refusal case: its test name, the bridged disk to open, the raw command, and the sense key
// and additional sense code the bridge must return.
struct Refused {
  const char* what;
  const char* disk;
  RawCommand command;
  BYTE senseKey;
  BYTE asc;
};

// Makes gtest print a failing case by its name instead of dumping the command bytes.
void PrintTo(const Refused& value, std::ostream* out) { *out << value.what; }

class BridgeRefusals : public TunnelTest, public ::testing::WithParamInterface<Refused> {};

// Each case is sent once through SendDirect and must fail. The bridge's trace must then hold that
// single request with CHECK CONDITION (status 2), the expected sense and a non-empty reason.
TEST_P(BridgeRefusals, CheckConditionWithSense) {
  BridgedDisk disk(GetParam().disk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  RawCommand command = GetParam().command;
  EXPECT_FALSE(SendDirect(disk.Handle(), command));
  const auto requests = BridgeRequests();
  ASSERT_EQ(requests.size(), 1u);  // a SCSI status is not repeated
  EXPECT_EQ(requests[0].value("scsi_status", 0), 2);
  EXPECT_EQ(requests[0].value("sense_key", 0), GetParam().senseKey);
  EXPECT_EQ(requests[0].value("asc", 0), GetParam().asc);
  EXPECT_FALSE(requests[0].value("refused", "").empty());
  // Fixed-format sense data: 18 bytes came back in the request.
  EXPECT_TRUE(Logged(L"DeviceOperation::SendSCSICommandDirect -> Sense data length: 18\n"));
}

// Sense key 0x05 is ILLEGAL REQUEST in every case. The ASC is 0x2C for a step out of sequence,
// 0x24 for an invalid field in the CDB, 0x26 for a bad data block and 0x20 for an unknown opcode.
// The names become test names, so they must be unique identifiers.
const Refused kRefused[] = {
    {"AsmediaExecuteWithoutSubmission",
     kAsmediaDisk,
     {AsCdb(0xEB, 0x81, 0, 0), kNone, {}},
     0x05,
     0x2C},
    {"AsmediaCompletionWithoutCommand",
     kAsmediaDisk,
     {AsCdb(0xEB, 0x82, 0, 16), kIn, std::vector<BYTE>(16)},
     0x05,
     0x2C},
    {"AsmediaWrongSignatureByte",
     kAsmediaDisk,
     {AsCdb(0xEA, 0x80, 0, 64, 0x00), kOut, std::vector<BYTE>(64)},
     0x05,
     0x24},
    {"AsmediaShortSubmission",
     kAsmediaDisk,
     {AsCdb(0xEA, 0x80, 0, 32), kOut, std::vector<BYTE>(32)},
     0x05,
     0x24},
    {"AsmediaLengthFieldDiffersFromTransfer",
     kAsmediaDisk,
     {AsCdb(0xEA, 0x80, 0, 64), kOut, std::vector<BYTE>(128)},
     0x05,
     0x24},
    {"AsmediaSubmissionReadInsteadOfWritten",
     kAsmediaDisk,
     {AsCdb(0xEB, 0x80, 0, 64), kIn, std::vector<BYTE>(64)},
     0x05,
     0x24},
    {"AsmediaUnknownStep", kAsmediaDisk, {AsCdb(0xEB, 0x83, 0, 0), kNone, {}}, 0x05, 0x24},
    {"AsmediaTwelveByteCdb",
     kAsmediaDisk,
     {std::vector<BYTE>{0xEB, 0x5A, 0x81, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kNone, {}},
     0x05,
     0x24},
    {"AsmediaFusedSubmission",
     kAsmediaDisk,
     {AsCdb(0xEA, 0x80, 0, 64), kOut,
      std::vector<BYTE>{0x06, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                        0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                        0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
     0x05,
     0x26},
    {"AsmediaPassThroughOtherOpcode",
     kAsmediaDisk,
     {AsPassThroughCdb(0x0A, 0x07), kIn, std::vector<BYTE>(4)},
     0x05,
     0x24},
    {"AsmediaPassThroughLogAbove512Bytes",
     kAsmediaDisk,
     {AsPassThroughCdb(0x02, 0x02, 255), kIn, std::vector<BYTE>(1024)},
     0x05,
     0x24},
    {"AsmediaPassThroughLengthDiffersFromNumdl",
     kAsmediaDisk,
     {AsPassThroughCdb(0x02, 0x02, 127), kIn, std::vector<BYTE>(256)},
     0x05,
     0x24},
    {"AsmediaPassThroughWritesData",
     kAsmediaDisk,
     {AsPassThroughCdb(0x06, 0x01), kOut, std::vector<BYTE>(4096)},
     0x05,
     0x24},
    {"AsmediaPassThroughNonzeroReservedByte",
     kAsmediaDisk,
     {[] {
        // This is a valid Identify Controller CDB except that reserved byte 10 is set, so only
        // that byte can cause the refusal.
        auto cdb = AsPassThroughCdb(0x06, 0x01);
        cdb[10] = 1;
        return cdb;
      }(),
      kIn, std::vector<BYTE>(4096)},
     0x05,
     0x24},
    {"AsmediaPassThroughIdentifyListCns",
     kAsmediaDisk,
     {AsPassThroughCdb(0x06, 0x02), kIn, std::vector<BYTE>(4096)},
     0x05,
     0x24},
    {"AnotherBridgesVendorOpcode",
     kAsmediaDisk,
     {std::vector<BYTE>(16, 0xE4), kNone, {}},
     0x05,
     0x20},
    {"JmicronAtaPassThrough", kJmicronDisk, {JmCdb(0x08, 0), kNone, {}}, 0x05, 0x24},
    {"JmicronSixteenByteCdb",
     kJmicronDisk,
     {JmCdb(0x80, 512, 16), kOut, JmBlock("NVME", 0)},
     0x05,
     0x24},
    {"JmicronExecuteWithoutSubmission", kJmicronDisk, {JmCdb(0x81, 0), kNone, {}}, 0x05, 0x2C},
    {"JmicronCompletionWithoutCommand",
     kJmicronDisk,
     {JmCdb(0x8F, 512), kIn, std::vector<BYTE>(512)},
     0x05,
     0x2C},
    {"JmicronBlockWithoutSignature",
     kJmicronDisk,
     {JmCdb(0x80, 512), kOut, JmBlock("NVMX", 0)},
     0x05,
     0x26},
    {"JmicronShortBlock",
     kJmicronDisk,
     {JmCdb(0x80, 256), kOut, std::vector<BYTE>(256)},
     0x05,
     0x24},
    {"JmicronUnknownStep", kJmicronDisk, {JmCdb(0x85, 0), kNone, {}}, 0x05, 0x24},
};

// Names each instance after Refused::what rather than a numeric index.
INSTANTIATE_TEST_SUITE_P(Cdbs, BridgeRefusals, ::testing::ValuesIn(kRefused),
                         [](const auto& testCase) { return std::string(testCase.param.what); });

// The submission announces a data-in phase (CDB byte 4 = 1). An execute step without that phase is
// refused but does not drop the command. The completion can be read only once: the five requests
// are submission, refused execute, read, completion and refused completion.
TEST_F(TunnelTest, AsmediaExecuteMustCarryTheAnnouncedPhase) {
  BridgedDisk disk(kAsmediaDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  std::vector<BYTE> entry(64, 0);
  entry[0] = 0x06;  // Identify, CNS 1, data from the device announced
  // Byte 40 of the 64-byte entry starts CDW10 (dword 10 × 4 bytes), so 1 here selects CNS 1.
  entry[40] = 1;
  RawCommand submission{AsCdb(0xEA, 0x80, 1, 64), kOut, entry};
  ASSERT_TRUE(SendDirect(disk.Handle(), submission));
  RawCommand noData{AsCdb(0xEB, 0x81, 0, 0), kNone, {}};
  EXPECT_FALSE(SendDirect(disk.Handle(), noData));
  RawCommand read{AsCdb(0xEB, 0x81, 1, 4096), kIn, std::vector<BYTE>(4096)};
  EXPECT_TRUE(SendDirect(disk.Handle(), read));
  // The model number occupies Identify Controller bytes 24..63.
  EXPECT_EQ(FieldText(read.data, 24, 40), kDriveModel);
  RawCommand completion{AsCdb(0xEB, 0x82, 1, 16), kIn, std::vector<BYTE>(16)};
  EXPECT_TRUE(SendDirect(disk.Handle(), completion));
  EXPECT_FALSE(SendDirect(disk.Handle(), completion));  // read once only
  const auto requests = BridgeRequests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[1].value("asc", 0), 0x24);
  EXPECT_EQ(requests[4].value("asc", 0), 0x2C);
}

// E6 serves Identify (controller, namespace 1) and log pages in one step, as
// smartctl's "sntasmedia" device type sends them.
TEST_F(TunnelTest, AsmediaPassThroughServesIdentifyAndLogPages) {
  // Three one-step requests, with no submission or completion phase in between: controller
  // Identify, namespace Identify and the health log.
  BridgedDisk disk(kAsmediaDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  RawCommand controller{AsPassThroughCdb(0x06, 0x01), kIn, std::vector<BYTE>(4096)};
  ASSERT_TRUE(SendDirect(disk.Handle(), controller));
  EXPECT_EQ(FieldText(controller.data, 24, 40), kDriveModel);
  // CNS 0 is Identify Namespace. Its first eight bytes are the namespace size in sectors, read in
  // host byte order.
  RawCommand space{AsPassThroughCdb(0x06, 0x00), kIn, std::vector<BYTE>(4096)};
  ASSERT_TRUE(SendDirect(disk.Handle(), space));
  ULONGLONG size = 0;
  std::memcpy(&size, space.data.data(), sizeof size);
  EXPECT_EQ(size, kDriveSectors);
  // NUMDL 127 asks for exactly 512 bytes. The 0xEE fill shows that the zero critical-warning byte
  // was actually written.
  RawCommand health{AsPassThroughCdb(0x02, 0x02, 127), kIn, std::vector<BYTE>(512, 0xEE)};
  ASSERT_TRUE(SendDirect(disk.Handle(), health));
  EXPECT_EQ(health.data[3], 100);  // available spare
  EXPECT_EQ(health.data[0], 0);    // no critical warning
  const auto requests = BridgeRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2].value("scsi_status", -1), 0);
}

// The opcode sits at block byte 8, so the NVMe command starts there, and CNS lands at 8 + 40 = 48.
// Reading the completion before the data step is refused with 0x2C but leaves the command pending,
// so the later read and completion both succeed.
TEST_F(TunnelTest, JmicronCompletionBeforeExecuteIsOutOfOrder) {
  BridgedDisk disk(kJmicronDisk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  std::vector<BYTE> block = JmBlock("NVME", 0);
  block[8] = 0x06;
  block[48] = 1;
  RawCommand submission{JmCdb(0x80, 512), kOut, block};
  ASSERT_TRUE(SendDirect(disk.Handle(), submission));
  RawCommand completion{JmCdb(0x8F, 512), kIn, std::vector<BYTE>(512)};
  EXPECT_FALSE(SendDirect(disk.Handle(), completion));
  RawCommand read{JmCdb(0x82, 4096), kIn, std::vector<BYTE>(4096)};
  EXPECT_TRUE(SendDirect(disk.Handle(), read));  // the command still waits
  EXPECT_TRUE(SendDirect(disk.Handle(), completion));
  // The completion block carries the same "NVME" signature as the submission.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(completion.data.data()), 4), "NVME");
  EXPECT_EQ(completion.data[22], 0);  // SC
  EXPECT_EQ(BridgeRequests().at(1).value("asc", 0), 0x2C);
}

// A submission sent by a process that is killed the moment the step
// returns, then the data step from this process: the bridge still holds
// the command (without it the data step is a command sequence error). The
// completion read then ends the command: the bridge holds none for the
// tests after.
struct KilledAfterSubmission {
  // One bridge's three tunnel steps, in the order they are sent: submission from the killed child,
  // then data-in execute and completion from the test process.
  const char* name;
  const char* disk;
  RawCommand submission;
  RawCommand execute;
  RawCommand completion;
};

// Not a TunnelTest; it clears the traces itself before each bridge.
class BridgeStateOnDisk : public ::testing::TestWithParam<KilledAfterSubmission> {
 protected:
  void SetUp() override { ClearTraces(); }
};

// ASMedia submission entry for Identify Controller: opcode at byte 0, CNS 1 at CDW10 (byte 40).
std::vector<BYTE> AsIdentifyEntry() {
  std::vector<BYTE> entry(64, 0);
  entry[0] = 0x06;  // Identify, CNS 1
  entry[40] = 1;
  return entry;
}

// JMicron block for Identify Controller: the NVMe command starts at byte 8, so CNS sits at 8 + 40
// = 48.
std::vector<BYTE> JmIdentifyBlock() {
  std::vector<BYTE> block = JmBlock("NVME", 0);
  block[8] = 0x06;  // Identify, CNS 1
  block[48] = 1;
  return block;
}

// The step is copied out of GetParam because SendDirect writes the returned data into the command.
TEST_P(BridgeStateOnDisk, ASubmissionOutlivesTheProcessThatSentIt) {
  KilledAfterSubmission step = GetParam();
  BridgedDisk disk(step.disk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  // The child sends through the disk opened before the fork. SIGKILL ends it without running any
  // cleanup, so only state the bridge stored on disk can carry the command over.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (SendDirect(disk.Handle(), step.submission)) ::raise(SIGKILL);
    ::_exit(1);  // the submission failed: no kill, and the test fails below
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that exited with _exit(1) instead of dying by SIGKILL fails here.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  ASSERT_TRUE(SendDirect(disk.Handle(), step.execute));
  EXPECT_EQ(FieldText(step.execute.data, 24, 40), kDriveModel);
  // Reading the completion ends the command, so no command is left pending for the tests that
  // follow.
  EXPECT_TRUE(SendDirect(disk.Handle(), step.completion));
}

// ASMedia uses EA/80, EB/81 and EB/82, and JMicron uses A1 steps 80, 82 and 8F, each with the
// phase or length the step expects.
INSTANTIATE_TEST_SUITE_P(
    Bridges, BridgeStateOnDisk,
    ::testing::Values(KilledAfterSubmission{"Asmedia",
                                            kAsmediaDisk,
                                            {AsCdb(0xEA, 0x80, 1, 64), kOut, AsIdentifyEntry()},
                                            {AsCdb(0xEB, 0x81, 1, 4096), kIn,
                                             std::vector<BYTE>(4096)},
                                            {AsCdb(0xEB, 0x82, 1, 16), kIn, std::vector<BYTE>(16)}},
                      KilledAfterSubmission{"Jmicron",
                                            kJmicronDisk,
                                            {JmCdb(0x80, 512), kOut, JmIdentifyBlock()},
                                            {JmCdb(0x82, 4096), kIn, std::vector<BYTE>(4096)},
                                            {JmCdb(0x8F, 512), kIn, std::vector<BYTE>(512)}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// INQUIRY, TEST UNIT READY and READ CAPACITY through the buffered sender.
struct Standard {
  // The disk key, plus the INQUIRY vendor, product and revision strings expected from that bridge.
  const char* disk;
  const char* vendor;
  const char* product;
  const char* revision;
};

// Prints a failing case by its disk key.
void PrintTo(const Standard& value, std::ostream* out) { *out << value.disk; }

class BridgeStandardCommands : public TunnelTest, public ::testing::WithParamInterface<Standard> {};

TEST_P(BridgeStandardCommands, AnswerForTheDiskBehindTheBridge) {
  BridgedDisk disk(GetParam().disk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  // The real CDB length (6 or 10) is saved before the CDB is padded to 16 bytes, so cdbLength
  // stays correct while the pointer refers to 16 readable bytes. An empty buffer is passed as null
  // with length 0.
  auto send = [&](std::vector<BYTE> cdb, BYTE direction, std::vector<BYTE>& data) {
    const BYTE length = static_cast<BYTE>(cdb.size());
    cdb.resize(16, 0);
    ScsiRequest request;
    request.cdbLength = length;
    request.dataIn = direction;
    request.cdb = cdb.data();
    request.buffer = data.empty() ? nullptr : data.data();
    request.dataLength = static_cast<DWORD>(data.size());
    request.device = disk.Handle();
    return DeviceOperation::ScsiPassThrough(request);
  };
  // Peripheral byte 0 means a connected direct-access device. Vendor, product and revision occupy
  // 8, 16 and 4 bytes starting at 8, 16 and 32.
  std::vector<BYTE> inquiry(36);
  ASSERT_TRUE(send({0x12, 0, 0, 0, 36, 0}, kIn, inquiry));
  EXPECT_EQ(inquiry[0], 0x00);
  EXPECT_EQ(FieldText(inquiry, 8, 8), GetParam().vendor);
  EXPECT_EQ(FieldText(inquiry, 16, 16), GetParam().product);
  EXPECT_EQ(FieldText(inquiry, 32, 4), GetParam().revision);

  std::vector<BYTE> none;
  // TEST UNIT READY moves no data and must succeed.
  EXPECT_TRUE(send({0x00, 0, 0, 0, 0, 0}, kNone, none));

  std::vector<BYTE> capacity(8);
  // READ CAPACITY(10) returns the last LBA big-endian in bytes 0..3 and the block length in bytes
  // 4..7. Bytes 6..7 of 0x02 0x00 give 2 * 256 = 512.
  ASSERT_TRUE(send({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, kIn, capacity));
  const DWORD lastLba =
      DWORD{capacity[0]} << 24 | DWORD{capacity[1]} << 16 | DWORD{capacity[2]} << 8 | capacity[3];
  EXPECT_EQ(lastLba, kDriveSectors - 1);
  EXPECT_EQ(capacity[6] * 256 + capacity[7], 512);
}

// What the bridges claim with SPC-4 (version 6): the vital product data list,
// the unit serial number (the USB serial number) and a T10 vendor ID
// designator of vendor, product and serial; REQUEST SENSE; LOG SENSE.
TEST_P(BridgeStandardCommands, AnswerTheVitalProductDataAndSenseOfSpc4) {
  BridgedDisk disk(GetParam().disk);
  ASSERT_NE(disk.Handle(), INVALID_HANDLE_VALUE);
  // The disk key must contain ".disk"; otherwise rfind returns npos and erase throws
  // std::out_of_range. The remainder is the USB device key.
  std::string usbKey = GetParam().disk;
  usbKey.erase(usbKey.rfind(".disk"));
  const sim::UsbDeviceInfo* usb = sim::Machine::Current().GetTopology().FindUsbDevice(usbKey);
  ASSERT_NE(usb, nullptr);
  const std::string& serial = usb->serial;
  // Each read uses a 255-byte buffer filled with 0xCC and expects the command to succeed.
  auto read = [&](std::vector<BYTE> cdb) {
    RawCommand command{std::move(cdb), kIn, std::vector<BYTE>(255, 0xCC)};
    EXPECT_TRUE(SendDirect(disk.Handle(), command));
    return command.data;
  };

  // Byte 3 is the page length (3), followed by supported pages 00, 80 and 83.
  const auto pages = read({0x12, 1, 0x00, 0, 255, 0});
  EXPECT_EQ(std::vector<BYTE>(pages.begin(), pages.begin() + 7),
            (std::vector<BYTE>{0, 0x00, 0, 3, 0x00, 0x80, 0x83}));
  const auto unitSerial = read({0x12, 1, 0x80, 0, 255, 0});
  // The unit serial page gives the serial length in byte 3 and the serial from byte 4.
  EXPECT_EQ(unitSerial[3], serial.size());
  EXPECT_EQ(FieldText(unitSerial, 4, serial.size()), serial);
  // The single descriptor starts at byte 4. Its length in byte 7 counts vendor (8) + product (16)
  // + serial, so a 12-character serial gives 36.
  const auto identification = read({0x12, 1, 0x83, 0, 255, 0});
  EXPECT_EQ(identification[4], 0x02);  // ASCII
  EXPECT_EQ(identification[5], 0x01);  // T10 vendor ID
  EXPECT_EQ(identification[7], 24 + serial.size());
  EXPECT_EQ(FieldText(identification, 8, 8), GetParam().vendor);
  EXPECT_EQ(FieldText(identification, 16, 16), GetParam().product);
  EXPECT_EQ(FieldText(identification, 32, serial.size()), serial);
  // Page B0 is not in the list, so asking for it must fail.
  RawCommand unlisted{{0x12, 1, 0xB0, 0, 255, 0}, kIn, std::vector<BYTE>(255)};
  EXPECT_FALSE(SendDirect(disk.Handle(), unlisted));

  // With no error pending, REQUEST SENSE reports NO SENSE in fixed format (0x70).
  const auto sense = read({0x03, 0, 0, 0, 18, 0});
  EXPECT_EQ(sense[0], 0x70);
  EXPECT_EQ(sense[2], 0x00);  // NO SENSE
  EXPECT_EQ(sense[12], 0x00);
  // LOG SENSE page 0 lists three supported pages, 00, 0D and 2F, after a page length of 3.
  const auto logPages = read({0x4D, 0, 0x00, 0, 0, 0, 0, 0, 255, 0});
  EXPECT_EQ(std::vector<BYTE>(logPages.begin(), logPages.begin() + 7),
            (std::vector<BYTE>{0x00, 0, 0, 3, 0x00, 0x0D, 0x2F}));
}

// One instance per bridge, each with the identity strings its INQUIRY must report.
INSTANTIATE_TEST_SUITE_P(Bridges, BridgeStandardCommands,
                         ::testing::Values(Standard{kAsmediaDisk, "ASMT", "2362 NVMe", "0"},
                                           Standard{kJmicronDisk, "JMicron", "Tech", "0204"}));

}  // namespace
