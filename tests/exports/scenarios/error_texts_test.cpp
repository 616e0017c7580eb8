// The second family's error texts: which refusal text each member assigns,
// in which order the checks run, what an operation's failure assigns, and
// that a refused call sends nothing. The first family refuses the same
// calls with the same results.
#include <functional>
#include <ostream>

#include "exports_machine.h"
#include "ntdddisk.h"
#include "ntddscsi.h"
#include "sim/faults.h"
#include "sim/machine.h"
#include "winioctl.h"

namespace exports_test {
namespace {

constexpr int kOpenSlot = 0;    // the inbox drive is opened here
constexpr int kClosedSlot = 5;  // never opened
// Preset in the caller's text, so a test can tell whether a call assigned any text.
constexpr const wchar_t* kUntouched = L"as the caller left it";
constexpr const wchar_t* kOpenText = L"Please open the device first, fail!";
constexpr const wchar_t* kDiskText = L"Please check the nvme disk, and open it first, fail!";

BYTE* Buffer() {
  // Static, so every case's lambda can use it without owning it. At 64 KiB it is larger than any
  // length a case passes.
  static BYTE buffer[64 * 1024];
  return buffer;
}
// The same storage as Buffer, typed for the members that take text.
char* Text() { return reinterpret_cast<char*>(Buffer()); }
std::wstring Wide(const CString& text) { return text.GetString(); }

struct TextCase {
  const char* name;
  // Takes the library explicitly, because QRX needs the fixture's library() and a lambda outside
  // the fixture has none. The lambdas use QRX_OF instead.
  std::function<int(const Library&, CString*)> call;
  const wchar_t* text;
};

// Makes gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ErrorText : public ExportsTest, public ::testing::WithParamInterface<TextCase> {
 protected:
  void SetUp() override {
    ExportsTest::SetUp();
    ASSERT_EQ(QRX(NvmeOpenByInst)(kOpenSlot, ControllerOf(kInboxKey)), 1);
    // Marked again after the open, so the open's own traffic does not count against "sends
    // nothing".
    Mark();
  }
};

// Every refusal returns 0, assigns its text and sends nothing.
TEST_P(ErrorText, RefusesWithItsTextAndSendsNothing) {
  CString text = kUntouched;
  EXPECT_EQ(GetParam().call(library(), &text), 0);
  EXPECT_EQ(Wide(text), GetParam().text);
  // The stream after the check is evaluated only when it fails, and only then is there a first
  // record to dump.
  EXPECT_TRUE(Requests("").empty()) << Requests("").front().dump();
}

const TextCase kRefusals[] = {
    // The two open checks on a slot that was never opened.
    {"Read10NeedsTheDisk",
     [](const Library& l, CString* t) {
       // On a never-opened slot, the disk-reading members give the disk text while the others give
       // the open text.
       return QRX_OF(l, Nvme_Read10)(t, 0, 1, 512, Buffer(), kClosedSlot);
     },
     kDiskText},
    {"InquiryNeedsTheDisk",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_Inquiry)(t, 0, 0, Text(), kClosedSlot);
     },
     kDiskText},
    {"CapacityNeedsTheDeviceOpen",
     [](const Library& l, CString* t) {
       ULONGLONG bytes = 0;
       return QRX_OF(l, Nvme_Capacity)(t, &bytes, kClosedSlot);
     },
     kOpenText},
    {"ReadRegNeedsTheDeviceOpen",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_ReadReg)(t, 0, 4, Buffer(), kClosedSlot);
     },
     kOpenText},
    {"GetPath2NeedsTheDiskOpen",
     [](const Library& l, CString* t) {
       int index = 0;
       return QRX_OF(l, Nvme_GetPath2)(t, 0, &index, kClosedSlot);
     },
     kOpenText},
    // A slot outside the table is never opened, whatever the member.
    {"Read10SlotOutsideTheTable",
     [](const Library& l, CString* t) {
       // Slot 16 gets the open text even from Read10, which gives the disk text for an in-table
       // slot.
       return QRX_OF(l, Nvme_Read10)(t, 0, 1, 512, Buffer(), 16);
     },
     kOpenText},
    {"ReadRegNegativeSlot",
     [](const Library& l, CString* t) { return QRX_OF(l, Nvme_ReadReg)(t, 0, 4, Buffer(), -1); },
     kOpenText},
    {"CloseSlotOutsideTheTable",
     [](const Library& l, CString* t) { return QRX_OF(l, Nvme_Close)(t, 16); }, kOpenText},
    {"ReadNorSlotOutsideTheTable",
     [](const Library& l, CString* t) { return QRX_OF(l, Nvme_ReadNor)(t, 0, 1, 0, Buffer(), 16); },
     kOpenText},
    {"WriteNorNegativeSlot",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_WriteNor)(t, 0, 1, 0, Buffer(), -1);
     },
     kOpenText},
    // Argument checks in their order.
    {"FwActivateTestsTheSlotNumberFirst",
     [](const Library& l, CString* t) { return QRX_OF(l, Nvme_FwActivate)(t, 9, 5, kOpenSlot); },
     L"Invalid parameter(slotNumber), please retry, fail!"},
    {"FwActivateAction",
     [](const Library& l, CString* t) { return QRX_OF(l, Nvme_FwActivate)(t, 7, 4, kOpenSlot); },
     L"Invalid parameter(action), please retry, fail!"},
    {"MdioTestsTheFlagFirst",
     [](const Library& l, CString* t) {
       // The page and address given are bad as well, yet the flag's text wins.
       return QRX_OF(l, Nvme_MdioRead)(t, 2, 40, 40, 1, Buffer(), kOpenSlot);
     },
     L"Parameter(flag) error, fail!"},
    {"MdioPageSecond",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_MdioWrite)(t, 1, 32, 40, 1, Buffer(), kOpenSlot);
     },
     L"Parameter(page) error, fail!"},
    {"MdioAddressThird",
     [](const Library& l, CString* t) {
       // A page of 31 passes where 32 was refused, so the address is what fails here.
       return QRX_OF(l, Nvme_MdioRead)(t, 0, 31, 32, 1, Buffer(), kOpenSlot);
     },
     L"Parameter(addr) error, fail!"},
    {"NandTestsChannelAndChipEnableBeforeThePageCount",
     [](const Library& l, CString* t) {
       // The page count given is bad as well, but the channel and chip-enable text comes first.
       return QRX_OF(l, Nvme_NandRead)(t, 3, 20, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, Buffer(), kOpenSlot);
     },
     L"Parameter (ch or ce) error, fail!"},
    {"NandChannel",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_NandErase)(t, 16, 0, 0, 0, 0, kOpenSlot);
     },
     L"Parameter (ch or ce) error, fail!"},
    {"NandPageCount",
     [](const Library& l, CString* t) {
       // 15 and 15 pass the channel and chip-enable check, which 16 fails, so the page count is
       // refused.
       return QRX_OF(l, Nvme_NandWritePowerCut)(t, 15, 15, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, Buffer(),
                                                kOpenSlot);
     },
     L"Parameter (pagenum) error, fail!"},
    {"L2pBitmapBlockCountWhateverTheLength",
     [](const Library& l, CString* t) {
       // A block count of 0 is refused before the length is looked at.
       return QRX_OF(l, Nvme_ReadL2pBitMap)(t, 0, 0, 2048, Buffer(), kOpenSlot);
     },
     L"nlb error, fail!"},
    {"L2pBitmapLength",
     [](const Library& l, CString* t) {
       // 4095 is refused, while 4096 is sent, as TheBitmapLengthOf4096IsSent shows.
       return QRX_OF(l, Nvme_ReadL2pBitMap)(t, 0, 8, 4095, Buffer(), kOpenSlot);
     },
     L"Parameter(length < 4096) error, fail!"},
    {"Read10SectorCount",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_Read10)(t, 0, 0, 512, Buffer(), kOpenSlot);
     },
     L"Parameter(secNum) error, fail!"},
    {"AddDsmRangeSectorCount",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_AddDsmRange)(t, 0, 0, 0, kOpenSlot);
     },
     L"Parameter(secNum) error, fail!"},
    {"ReadRegLength",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_ReadReg)(t, 0, 0, Buffer(), kOpenSlot);
     },
     L"Parameter(length) error, fail!"},
    {"ManualDlSpiLength",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_ManualDlSpi)(t, 1, 2, 0, kOpenSlot);
     },
     L"Parameter(length) error, fail!"},
    {"LlfSsdInfoLength",
     [](const Library& l, CString* t) {
       return QRX_OF(l, Nvme_Llf_SsdInfo)(t, 1, 0, Buffer(), kOpenSlot);
     },
     L"Parameter(length) error, fail!"},
};

// Each instance is named after its case, so a failure reads as
// RefusesWithItsTextAndSendsNothing/NandChannel and the like.
INSTANTIATE_TEST_SUITE_P(Refusals, ErrorText, ::testing::ValuesIn(kRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// Reuses ErrorText's SetUp, so slot 0 is open and the trace is marked, but its tests are not
// parameterised.
class FirstFamilyRefusals : public ErrorText {};

// The first family runs the same frame: the same refusals, nothing sent.
TEST_F(FirstFamilyRefusals, RefuseTheSameCallsAndSendNothing) {
  BYTE* buffer = Buffer();
  // The first family takes no text. Only its 0 result and the absence of traffic are checked.
  EXPECT_EQ(QRX(NvmeFwActivate)(8, 0, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeFwActivate)(1, 4, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeNandRead)(16, 0, 0, 0, 0, 0, 1, 0, 0xFFFFFFFF, buffer, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeNandRead)(0, 16, 0, 0, 0, 0, 1, 0, 0xFFFFFFFF, buffer, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeNandRead)(0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, buffer, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeReadL2pBitMap)(0, 8, 4095, buffer, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeIdentify)(nullptr, 512, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeCompare)(0, 0, 0, "compare.bin", kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeDataSetManagement)(0, 0, 0, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeStatus)(0, 0, buffer, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeReadBlk)(0, 0, 512, buffer, kOpenSlot), 0);
  EXPECT_EQ(QRX(NvmeReadReg)(0, 4, buffer, kClosedSlot), 0);
  EXPECT_EQ(QRX(NvmeReadReg)(0, 4, buffer, 16), 0);
  EXPECT_EQ(QRX(NvmeClose)(16), 0);
  EXPECT_EQ(QRX(NvmeCloseEnable)(-1), 0);
  EXPECT_EQ(QRX(NvmeReadNor)(0, 1, 0, buffer, 16), 0);
  EXPECT_TRUE(Requests("").empty());
  // Closing a slot that holds nothing is no failure.
  EXPECT_EQ(QRX(NvmeClose)(kClosedSlot), 1);
  EXPECT_EQ(QRX(NvmeCloseEnable)(kClosedSlot), 1);
}

TEST_F(FirstFamilyRefusals, TheBitmapLengthOf4096IsSent) {
  // Only that the call returns rather than how it ends is checked. The point is that the command
  // reaches the drive.
  EXPECT_EQ(QRX(NvmeReadL2pBitMap)(0, 8, 4096, Buffer(), kOpenSlot) >= 0, true);
  const auto commands = Commands(kInboxKey);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(Field(commands[0], "opcode"), 0xFAu);
}

class OutcomeText : public ErrorText {
 protected:
  static void FailNth(DWORD code, DWORD nth = 1) {
    // Fails the nth request with this control code. ERROR_IO_DEVICE is Windows error 1117, which
    // the texts below quote.
    sim::Machine::Current().GetFaults().FailNth(code, nth, ERROR_IO_DEVICE);
  }
  static void FailCommand(BYTE opcode) {
    std::string error;
    // Any admin command with this opcode to the inbox drive completes with status code type 0 and
    // status code 2.
    auto rule = sim::FaultRule::FromJson({{"kind", "nvme_status"},
                                          {"device", kInboxKey},
                                          {"nvme_opcode", opcode},
                                          {"queue", "admin"},
                                          {"sct", 0},
                                          {"sc", 2},
                                          {"nth", 0}},
                                         &error);
    // A rule that does not parse would otherwise be dereferenced on the next line.
    ASSERT_TRUE(rule) << error;
    sim::Machine::Current().GetFaults().Add(*rule);
  }
};

TEST_F(OutcomeText, ASuccessLeavesTheTextAsTheCallerLeftIt) {
  CString text = kUntouched;
  ASSERT_EQ(QRX(Nvme_ReadReg)(&text, 0xFF501098, 4, Buffer(), kOpenSlot), 1);
  EXPECT_EQ(Wide(text), kUntouched);
}

TEST_F(OutcomeText, AFailedOperationAssignsItsFailureText) {
  CString text = kUntouched;
  // Opcode 0x02 is the NVMe Get Log Page admin command that Nvme_GetLog sends.
  FailCommand(0x02);
  EXPECT_EQ(QRX(Nvme_GetLog)(&text, 2, 512, Buffer(), kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"fail");
  // The pass-through is sent again once when it fails.
  FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 1);
  // The second failure catches the retry, so the call fails.
  FailNth(IOCTL_SCSI_PASS_THROUGH_DIRECT, 2);
  EXPECT_EQ(QRX(Nvme_Inquiry)(&text, 0, 0, Text(), kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"fail!");
  FailNth(IOCTL_STORAGE_QUERY_PROPERTY);
  DWORD bytes = 0;
  EXPECT_EQ(QRX(Nvme_GetMaxTxLen)(&text, &bytes, kOpenSlot), 0);
  // The number is the GetLastError value that FailNth set.
  EXPECT_EQ(Wide(text), L"Get max tx len fail, getlasterror: 1117");
  FailNth(IOCTL_DISK_GET_CACHE_INFORMATION);
  EXPECT_EQ(QRX(Nvme_SetWriteCache)(&text, 1, kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"Set write cache fail, getlasterror: 1117");
  FailNth(IOCTL_STORAGE_GET_DEVICE_NUMBER);
  int number = -1;
  EXPECT_EQ(QRX(Nvme_GetDiskNum)(&text, &number, kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"Can't get the nvme disk number, fail!");
}

// The object holds 256 ranges; the 257th is refused with the range text.
TEST_F(OutcomeText, TheRangeAfterTheLastIsRefusedWithTheRangeText) {
  CString text = kUntouched;
  // Ranges 0, 8, 16 and so on, 8 sectors each, fill all 256 entries of the object.
  for (DWORD i = 0; i < 256; ++i)
    ASSERT_EQ(QRX(Nvme_AddDsmRange)(&text, i * 8, 0, 8, kOpenSlot), 1);
  EXPECT_EQ(QRX(Nvme_AddDsmRange)(&text, 0, 0, 8, kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"Dsm range count must < 256 for dsm operation, fail");
}

TEST_F(OutcomeText, DriveLetterOfAPartitionThroughTheSlotsDisk) {
  CString text = kUntouched;
  int driveIndex = -1;
  ASSERT_EQ(QRX(Nvme_GetPath2)(&text, 0, &driveIndex, kOpenSlot), 1);
  // The drive index counts from 'A', so C: would be 2.
  EXPECT_EQ(driveIndex, kInboxVolume - 'A');
  EXPECT_EQ(Wide(text), L"Succeed");
  driveIndex = -1;
  ASSERT_EQ(QRX(NvmeGetPath2)(0, &driveIndex, kOpenSlot), 1);
  EXPECT_EQ(driveIndex, kInboxVolume - 'A');
  // Partition 1 of the slot's disk has no drive letter.
  EXPECT_EQ(QRX(Nvme_GetPath2)(&text, 1, &driveIndex, kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"The partition specified does not have a drive letter, fail!");
}

// A disk whose number cannot be read answers for no disk (disk 0's third
// partition is C:, which an answer for disk 0 would give).
TEST_F(OutcomeText, DriveLetterQueryFailsWhenTheDiskNumberCannotBeRead) {
  CString text = kUntouched;
  int driveIndex = -1;
  FailNth(IOCTL_STORAGE_GET_DEVICE_NUMBER);
  EXPECT_EQ(QRX(Nvme_GetPath2)(&text, 2, &driveIndex, kOpenSlot), 0);
  EXPECT_EQ(Wide(text), L"Can not find the nvme disk, fail!");
  EXPECT_EQ(driveIndex, -1);
  // Each FailNth arms one failure, so the first family's call needs its own.
  FailNth(IOCTL_STORAGE_GET_DEVICE_NUMBER);
  EXPECT_EQ(QRX(NvmeGetPath2)(2, &driveIndex, kOpenSlot), 0);
  // The first family also leaves the output at -1 when the disk number cannot be read.
  EXPECT_EQ(driveIndex, -1);
}

TEST_F(OutcomeText, RescanReportsThroughTheText) {
  CString text = kUntouched;
  EXPECT_EQ(QRX(Nvme_Rescan)(&text), 1);
  EXPECT_EQ(Wide(text), L"Succeed");
  // The first family reports the same rescan by its result alone.
  EXPECT_EQ(QRX(NvmeRescan)(), 1);
}

}  // namespace
}  // namespace exports_test
