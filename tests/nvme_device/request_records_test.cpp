// The whole request record of every standard operation on the three Windows
// routes, as the trace kept it when it was sent, against the record written
// from the routes' published layouts.
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <type_traits>

#include "device_machine.h"
#include "sanitize_wait.h"
#include "windows_records.h"

namespace device_test {
namespace {

using nlohmann::json;

// Each case names one of these codes, and the test keeps only the trace records whose "code" text
// equals Hex8 of it, so requests sent under any other code are not compared.
constexpr DWORD kMiniport = 0x4D008;
constexpr DWORD kQueryProperty = 0x2D1400;
constexpr DWORD kProtocolCommand = 0x2DD3C0;
constexpr DWORD kSmartReceive = 0x7C088;

// ReadReg is given this address in the read-register cases, and it shows up as the third command
// field of the expected records, as in {2, 0, kChipRegister, 8}.
constexpr DWORD kChipRegister = 0xFF501098;
// Added to kIrstFirstDisk to choose the disk that Open opens, and passed as the path to IrstRecord
// and FirmwareRecord, so the expected path matches the opened disk.
constexpr BYTE kIrstPath = 1;  // the second disk behind the adapter
// Download offsets are given in dwords: the inbox and Intel RST records carry kPieceOffset * 4 =
// 0x40 as a byte offset, and the from-file cases take their bytes from image byte 0x40.
constexpr DWORD kPieceOffset = 0x10;
// SetUp writes both files before each case and TearDown removes them, so Compare and FwDownload
// always read a fresh copy.
constexpr char kCompareFile[] = "compare.bin";
constexpr char kImageFile[] = "records.bin";

// Chooses both the trace key that Device returns and the way Open reaches the drive.
enum class Route { Ofa, Inbox, Irst };

struct RecordCase {
  const char* name;
  Route route;
  DWORD controlCode;
  // The operation's return value is dropped, because only the request it leaves in the trace is
  // checked.
  std::function<void(NvmeSSD&)> send;
  // Built only when the comparison runs, after the send and the undo.
  std::function<Record()> expected;
  // Ends what the request leaves going on the drive, once its record is
  // taken, so that the tests after it find the drive as the machine has it.
  std::function<void(NvmeSSD&)> undo = nullptr;
};

// Prints only the name, so gtest shows the case name rather than the bytes of its std::function
// members.
void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

// The expected pieces are cut from a 0x20000-byte image, while the sends pass shorter ones. The
// cases therefore rely on FirmwareImage giving the same leading bytes at any size.
std::vector<BYTE> Image(std::size_t bytes) { return FirmwareImage("Q1100R20", bytes); }

// Written to compare.bin in SetUp and expected in the OfaCompare record at byte 152. Byte 0 is
// 0x5A, byte 1 is 0x5B and byte 0x5A is 0.
std::vector<BYTE> CompareData() {
  std::vector<BYTE> data(1024);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i ^ 0x5A);
  return data;
}

// The first bytes of an image piece as a download request carries them,
// from `offset` bytes into the image.
std::vector<BYTE> ImageStart(std::size_t pieceBytes, std::size_t offset = 0) {
  // Only the first 4096 bytes of a piece reach the expected record. For example, a 0x6000-byte
  // piece at offset 0x40 gives image bytes 0x40 through 0x103F.
  const std::vector<BYTE> image = Image(0x20000);
  return std::vector<BYTE>(image.begin() + offset,
                           image.begin() + offset + std::min<std::size_t>(pieceBytes, 4096));
}

// A download piece that starts past the image's start leaves a gap before
// it: the bytes of the gap make the image whole from its start, so that the
// drive's next download from offset 0 begins a new one.
void FillTheGapBeforeThePiece(NvmeSSD& device) {
  (void)device.FwDownload2(0, kPieceOffset, Image(kPieceOffset * 4).data());
}

using test_support::WaitOutTheSanitize;

// Range i starts at i * 8, covers 8 blocks and has i as its second argument, so each of the 256
// ranges is distinct.
void SendDsm256(NvmeSSD& device) {
  for (DWORD i = 0; i < 256; ++i) (void)device.AddDsmRange(i * 8, i, 8);
  (void)device.DoDsm();
}

// The record is a 152-byte header followed by 256 entries of 16 bytes. The first command field
// 0xFF is 256 ranges counted from 0, just as the one-range case carries 0.
Record Dsm256Record() {
  Record record = OfaRecord(152 + 4096, 0x09, 1, {0xFF, 4}, 1, 1, 4096);
  for (DWORD i = 0; i < 256; ++i) {
    record.Put32(152 + 16 * i + 4, 8);
    // For entry 3, 8 goes at byte 204 and 0x0000000300000018 at byte 208: i * 8 in the low dword
    // and i in the high one.
    record.Put(152 + 16 * i + 8, static_cast<std::uint64_t>(i) << 32 | i * 8, 8);
  }
  return record;
}

// Binds a member operation and its arguments into a send function. type_identity_t keeps the
// arguments out of deduction, so Args come only from the member pointer and arguments such as
// kCompareFile convert to the parameter types.
template <typename... Args>
std::function<void(NvmeSSD&)> Call(int (NvmeSSD::*operation)(Args...),
                                   std::type_identity_t<Args>... args) {
  // The arguments are captured by copy, so each case's values stay fixed for the life of the
  // table.
  return [=](NvmeSSD& device) { (void)(device.*operation)(args...); };
}

// Where the operations put what they read (the records are the point).
BYTE g_out[4096];
// GetFeature cases write dword 0 here. Its value is never checked.
DWORD g_dw0;
// Hands out g_out as void*. At 4096 bytes it holds the largest read in the table, the 4096-byte
// Identify.
void* Out() { return g_out; }

// OFA sizes are a 152-byte header plus the data, for example 4248 = 152 + 4096, 664 = 152 + 512
// and 156 = 152 + 4. Inbox query sizes are 48 plus the data, for example 560 = 48 + 512 and 304 =
// 48 + 256.
const RecordCase kCases[] = {
    // ---- OFA miniport ----
    {"OfaIdentifyController", Route::Ofa, kMiniport, Call(&NvmeSSD::Status, 0u, 4096u, Out()),
     [] { return OfaRecord(4248, 0x06, 0, {1}, 2, 0, 4096); }},
    {"OfaIdentifyNamespace", Route::Ofa, kMiniport, Call(&NvmeSSD::StatusLun, 1u, 0u, 4096u, Out()),
     [] { return OfaRecord(4248, 0x06, 2, {0}, 2, 0, 4096); }},
    {"OfaGetLog", Route::Ofa, kMiniport, Call(&NvmeSSD::GetLog, 2u, 512u, Out()),
     [] { return OfaRecord(664, 0x02, 0xFFFFFFFF, {0x007F0002}, 2, 0, 664); }},
    {"OfaGetFeatures", Route::Ofa, kMiniport,
     Call(&NvmeSSD::GetFeature, BYTE{0x0C}, 256u, Out(), &g_dw0),
     [] { return OfaRecord(4248, 0x0A, 1, {0x0C}, 2, 0, 4248); }},
    {"OfaSetFeatures", Route::Ofa, kMiniport, Call(&NvmeSSD::SetFeature, BYTE{0x06}, 1u),
     [] {
       // The feature identifier and value given to SetFeature become the first two command fields,
       // and no data follows the header.
       return OfaRecord(156, 0x09, 0, {0x06, 1}, 0, 0, 156);
     }},
    {"OfaFormat", Route::Ofa, kMiniport, Call(&NvmeSSD::Format),
     [] { return OfaRecord(156, 0x80, 1, {0}, 0, 0, 4); }},
    {"OfaSanitize", Route::Ofa, kMiniport, Call(&NvmeSSD::Sanitize, BYTE{2}, BYTE{1}, BYTE{1}),
     [] { return OfaRecord(156, 0x84, 0, {0x20A}, 0, 0, 156); }, WaitOutTheSanitize},
    {"OfaSelfTest", Route::Ofa, kMiniport, Call(&NvmeSSD::StandardSelfTest, BYTE{1}),
     [] { return OfaRecord(156, 0x14, 0, {1}, 0, 0, 4); }},
    {"OfaCompare", Route::Ofa, kMiniport,
     Call(&NvmeSSD::Compare, 0x1234u, WORD{2}, BYTE{1}, kCompareFile),
     [] {
       // The 1024 data bytes come from compare.bin. The block count of 2 appears counted from 0 as
       // the low 1 of the third field, and the BYTE argument 1 appears as bit 30.
       return OfaRecord(152 + 1024, 0x05, 1, {0x1234, 0, 1 | 1u << 30}, 1, 1, 1024)
           .Bytes(152, CompareData());
     }},
    {"OfaDatasetManagementOneRange", Route::Ofa, kMiniport,
     Call(&NvmeSSD::DataSetManagement, 0x100u, 1u, 8u),
     [] {
       // One range counts as 0. The entry's length 8 is at 156 (152 + 4), and 0x100000100 at 160
       // holds the start 0x100 below the second argument 1, which is the same layout Dsm256Record
       // uses.
       return OfaRecord(168, 0x09, 1, {0, 4}, 1, 1, 16).Put32(156, 8).Put(160, 0x100000100, 8);
     }},
    {"OfaDatasetManagement256Ranges", Route::Ofa, kMiniport, SendDsm256, Dsm256Record},
    {"OfaWriteUncorrectable", Route::Ofa, kMiniport,
     Call(&NvmeSSD::WriteUncorrectable, 0x55u, WORD{3}),
     [] {
       // The 3 blocks are counted from 0 as 2 in the third field.
       return OfaRecord(156, 0x04, 1, {0x55, 0, 2}, 0, 1, 4);
     }},
    {"OfaFirmwareInformation", Route::Ofa, kMiniport, Call(&NvmeSSD::FwInfo),
     [] { return OfaRecord(664, 0x02, 0, {0x007F0003}, 2, 0, 664); }},
    {"OfaFirmwareDownload", Route::Ofa, kMiniport,
     [](NvmeSSD& device) {
       (void)device.FwDownload2(kPieceOffset, 0x6000 / 4, Image(0x6000).data());
     },
     [] {
       // The 0x6000 bytes are 0x1800 dwords, counted from 0 as 0x17FF, and the offset stays in
       // dwords. The data comes from a memory buffer, so it starts at image byte 0 whatever the
       // offset.
       return OfaRecord(152 + 0x6000, 0x11, 0, {0x17FF, kPieceOffset}, 1, 0, 152 + 0x6000)
           .Bytes(152, ImageStart(0x6000));
     },
     FillTheGapBeforeThePiece},
    // From the file, the piece starts at the file's byte 0x40.
    {"OfaFirmwareDownloadFromFile", Route::Ofa, kMiniport,
     Call(&NvmeSSD::FwDownload, kPieceOffset, 0x6000u / 4, kImageFile),
     [] {
       // FwDownload reads the file at byte kPieceOffset * 4 = 0x40, so the expected data starts
       // there rather than at 0.
       return OfaRecord(152 + 0x6000, 0x11, 0, {0x17FF, kPieceOffset}, 1, 0, 152 + 0x6000)
           .Bytes(152, ImageStart(0x6000, kPieceOffset * 4));
     },
     FillTheGapBeforeThePiece},
    {"OfaFirmwareActivate", Route::Ofa, kMiniport, Call(&NvmeSSD::FwActivate, BYTE{2}, BYTE{1}),
     [] { return OfaRecord(156, 0x10, 0, {0x0A}, 0, 0, 156); }},
    {"OfaReadRegister", Route::Ofa, kMiniport, Call(&NvmeSSD::ReadReg, kChipRegister, 5u, g_out),
     [] {
       // ReadReg was asked for 5 bytes, but the expected record holds 8 both in its last command
       // field and in its final argument.
       return OfaRecord(160, 0xFA, 0, {2, 0, kChipRegister, 8}, 2, 0, 8);
     }},
    // ATA IDENTIFY DEVICE on the disk handle: cBufferSize 512, sector count
    // and number 1, drive/head 0xA0, command 0xEC, drive 0.
    {"AtaIdentify", Route::Ofa, kSmartReceive, Call(&NvmeSSD::Identify, Out(), 512u),
     [] {
       // Offsets follow the packed SENDCMDINPARAMS layout: cBufferSize at 0, then the register
       // bytes from 4, so sector count at 5, sector number at 6, drive/head at 9 and command at
       // 10, within 33 bytes in all.
       return Record(33).Put32(0, 512).Put(5, 1, 1).Put(6, 1, 1).Put(9, 0xA0, 1).Put(10, 0xEC, 1);
     }},

    // ---- inbox driver ----
    {"InboxIdentifyController", Route::Inbox, kQueryProperty,
     Call(&NvmeSSD::Status, 0u, 4096u, Out()), [] { return QueryRecord(4144, 49, 1, 1, 0, 4096); }},
    {"InboxIdentifyNamespace", Route::Inbox, kQueryProperty,
     Call(&NvmeSSD::StatusLun, 1u, 0u, 4096u, Out()),
     [] { return QueryRecord(4144, 50, 1, 0, 2, 4096); }},
    {"InboxGetLog", Route::Inbox, kQueryProperty, Call(&NvmeSSD::GetLog, 2u, 512u, Out()),
     [] { return QueryRecord(560, 49, 2, 2, 0, 512); }},
    {"InboxGetFeatures", Route::Inbox, kQueryProperty,
     Call(&NvmeSSD::GetFeature, BYTE{0x0C}, 256u, Out(), &g_dw0),
     [] { return QueryRecord(304, 50, 3, 0x0C, 0, 256); }},
    {"InboxGetFeaturesWithoutData", Route::Inbox, kQueryProperty,
     Call(&NvmeSSD::GetFeature, BYTE{0x06}, 0u, static_cast<void*>(nullptr), &g_dw0),
     [] { return QueryRecord(48, 50, 3, 0x06, 0, 0); }},
    {"InboxFirmwareInformation", Route::Inbox, kMiniport, Call(&NvmeSSD::FwInfo),
     [] { return FirmwareRecord(65588, false, 0, 1, 1); }},
    {"InboxFirmwareDownload", Route::Inbox, kMiniport,
     [](NvmeSSD& device) {
       (void)device.FwDownload2(kPieceOffset, 0x8000 / 4, Image(0x8000).data());
     },
     [] {
       // After the 52-byte header comes a 24-byte block: 1, its size 24, the byte offset 0x40 at
       // 60 and the length 0x8000 at 68. The data follows at 76. Unlike OFA, the offset here is in
       // bytes.
       return FirmwareRecord(52 + 24 + 0x8000, false, 0, 2, 1)
           .Put32(52, 1)
           .Put32(56, 24)
           .Put(60, kPieceOffset * 4, 8)
           .Put(68, 0x8000, 8)
           .Bytes(76, ImageStart(0x8000));
     },
     FillTheGapBeforeThePiece},
    {"InboxFirmwareDownloadFromFile", Route::Inbox, kMiniport,
     Call(&NvmeSSD::FwDownload, kPieceOffset, 0x8000u / 4, kImageFile),
     [] {
       // Identical to the buffer case except that the data comes from file byte 0x40.
       return FirmwareRecord(52 + 24 + 0x8000, false, 0, 2, 1)
           .Put32(52, 1)
           .Put32(56, 24)
           .Put(60, kPieceOffset * 4, 8)
           .Put(68, 0x8000, 8)
           .Bytes(76, ImageStart(0x8000, kPieceOffset * 4));
     },
     FillTheGapBeforeThePiece},
    {"InboxFirmwareActivate", Route::Inbox, kMiniport, Call(&NvmeSSD::FwActivate, BYTE{2}, BYTE{1}),
     [] { return FirmwareRecord(65612, false, 0, 3, 1).Put32(52, 1).Put32(56, 12).Put(60, 2, 1); }},
    {"InboxReadRegister", Route::Inbox, kProtocolCommand,
     Call(&NvmeSSD::ReadReg, kChipRegister, 5u, g_out),
     [] {
       // Unlike the other inbox cases, a register read is matched under the protocol-command code
       // rather than the query or miniport code.
       return ProtocolCommandRecord(216, 0xFA, 0, {2, 0, kChipRegister, 8}, 2);
     }},

    // ---- Intel RST ----
    {"IrstIdentifyController", Route::Irst, kMiniport, Call(&NvmeSSD::Status, 0u, 4096u, Out()),
     [] { return IrstRecord(8356, kIrstPath, 0x06, 0, {1}, 4096); }},
    {"IrstIdentifyNamespace", Route::Irst, kMiniport,
     Call(&NvmeSSD::StatusLun, 1u, 0u, 4096u, Out()),
     [] { return IrstRecord(8356, kIrstPath, 0x06, 2, {0}, 4096); }},
    {"IrstGetLog", Route::Irst, kMiniport, Call(&NvmeSSD::GetLog, 2u, 512u, Out()),
     [] { return IrstRecord(4772, kIrstPath, 0x02, 0xFFFFFFFF, {0x007F0002}, 512); }},
    {"IrstGetFeatures", Route::Irst, kMiniport,
     Call(&NvmeSSD::GetFeature, BYTE{0x0C}, 256u, Out(), &g_dw0),
     [] { return IrstRecord(164 + 0x3000, kIrstPath, 0x0A, 0xFFFFFFFF, {0x0C}, 0x3000); }},
    {"IrstFormat", Route::Irst, kMiniport, Call(&NvmeSSD::Format),
     [] { return IrstRecord(4263, kIrstPath, 0x80, 1, {0}, 4); }},
    {"IrstSanitize", Route::Irst, kMiniport, Call(&NvmeSSD::Sanitize, BYTE{2}, BYTE{1}, BYTE{1}),
     [] { return IrstRecord(4264, kIrstPath, 0x84, 0, {0x20A}, 4); }, WaitOutTheSanitize},
    {"IrstFirmwareInformation", Route::Irst, kMiniport, Call(&NvmeSSD::FwInfo),
     [] { return FirmwareRecord(4152, true, kIrstPath, 1, 1); }},
    {"IrstFirmwareDownload", Route::Irst, kMiniport,
     [](NvmeSSD& device) {
       (void)device.FwDownload2(kPieceOffset, 0x10000 / 4, Image(0x10000).data());
     },
     [] {
       // The header is 56 bytes and the block 32 bytes: 2, 32, the byte offset 0x40 at 64, the
       // length 0x10000 at 72 and one byte 0xFF at 80. The data starts at 88.
       return FirmwareRecord(56 + 32 + 0x10000, true, kIrstPath, 2, 0)
           .Put32(56, 2)
           .Put32(60, 32)
           .Put(64, kPieceOffset * 4, 8)
           .Put(72, 0x10000, 8)
           .Put(80, 0xFF, 1)
           .Bytes(88, ImageStart(0x10000));
     },
     FillTheGapBeforeThePiece},
    {"IrstFirmwareDownloadFromFile", Route::Irst, kMiniport,
     Call(&NvmeSSD::FwDownload, kPieceOffset, 0x10000u / 4, kImageFile),
     [] {
       // Identical to the buffer case except that the data comes from file byte 0x40.
       return FirmwareRecord(56 + 32 + 0x10000, true, kIrstPath, 2, 0)
           .Put32(56, 2)
           .Put32(60, 32)
           .Put(64, kPieceOffset * 4, 8)
           .Put(72, 0x10000, 8)
           .Put(80, 0xFF, 1)
           .Bytes(88, ImageStart(0x10000, kPieceOffset * 4));
     },
     FillTheGapBeforeThePiece},
    {"IrstFirmwareActivate", Route::Irst, kMiniport, Call(&NvmeSSD::FwActivate, BYTE{2}, BYTE{1}),
     [] {
       // The fields are those of the inbox activate (1, 12 and the byte 2), each 4 bytes further
       // on, because the Intel RST header is 4 bytes longer.
       return FirmwareRecord(65616, true, kIrstPath, 3, 1).Put32(56, 1).Put32(60, 12).Put(64, 2, 1);
     }},
    {"IrstReadRegister", Route::Irst, kMiniport, Call(&NvmeSSD::ReadReg, kChipRegister, 5u, g_out),
     [] {
       // Unlike OfaReadRegister, the namespace argument is 1 here.
       return IrstRecord(172, kIrstPath, 0xFA, 1, {2, 0, kChipRegister, 8}, 8);
     }},
    // The OFA request in Intel RST mode goes to the adapter as it is.
    {"IrstModeSelfTestIsAnOfaRequest", Route::Irst, kMiniport,
     Call(&NvmeSSD::StandardSelfTest, BYTE{1}),
     [] { return OfaRecord(156, 0x14, 0, {1}, 0, 0, 4); }},
};

// Upper-case hex, 8 digits with "0x". For example, 0x4D008 becomes "0x0004D008", and it must match
// the trace's "code" text exactly.
std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

class RequestRecord : public DeviceTest, public ::testing::WithParamInterface<RecordCase> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // whole before any case reads it.
    std::ofstream(kCompareFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(CompareData().data()), 1024);
    // The whole 0x20000 image is written, so a file download at byte 0x40 finds a full piece of up
    // to 0x10000 bytes.
    const std::vector<BYTE> image = Image(0x20000);
    std::ofstream(kImageFile, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }
  // Removes the files before the base fixture tears down.
  void TearDown() override {
    std::remove(kCompareFile);
    std::remove(kImageFile);
    DeviceTest::TearDown();
  }
  std::string Device() const {
    switch (GetParam().route) {
      case Route::Ofa: return kOfaKey;
      case Route::Inbox: return kInboxKey;
      case Route::Irst: return kIrstKey;
    }
    // Reached only for a value outside the enum, and then no trace is named.
    return {};
  }
  void Open() {
    if (GetParam().route == Route::Irst) {
      ASSERT_EQ(device_.OpenIrstDisk(DiskByNumber(kIrstFirstDisk + kIrstPath)), 1);
      // Set after the disk is open. The routes tests show Route() becomes Intel RST only once this
      // mode is 1.
      SetIrstMode(1);
    } else {
      ASSERT_EQ(device_.OpenController(ControllerOf(Device())), 1);
    }
  }
};

TEST_P(RequestRecord, IsSentWhole) {
  const RecordCase& c = GetParam();
  Open();
  // Marked after Open, as the other tests do before the requests they count.
  Mark();
  c.send(device_);
  std::vector<json> sent;
  // A record without "code" yields "", which never equals a Hex8 string, so it is skipped.
  for (const json& record : Requests(Device())) {
    if (record.value("code", "") == Hex8(c.controlCode)) sent.push_back(record);
  }
  // Runs after the records are gathered, so its own requests stay out of sent. It also runs before
  // the assertions, so it still happens when the ASSERT ends the test.
  if (c.undo) c.undo(device_);
  ASSERT_FALSE(sent.empty());
  // Only the first matching request is compared. RecordDifference gives "" when they agree, and
  // otherwise the text gtest prints.
  EXPECT_EQ(RecordDifference(c.expected(), sent.front()), "");
}

// Each test is named after its case, so names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Operations, RequestRecord, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace device_test
