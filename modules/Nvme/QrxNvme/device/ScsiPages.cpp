// The SCSI operations that return data pages: READ CAPACITY (10/16) and the
// capacity they give, INQUIRY, LOG SENSE, MODE SENSE (10/6) and REPORT
// LUNS. A page goes into the caller's 255-byte text as hex text when that
// text fits (254 characters and the terminator), else byte for byte into
// the operation's dump file in the current directory, whose name the text
// then gives.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "device/ScsiCommand.h"

namespace {

using scsi::Command;
using scsi::Sender;

constexpr DWORD kCallerTextChars = 254;  // and the terminator
constexpr DWORD kInquiryReplyBytes = 2048;
constexpr DWORD kLogSenseReplyBytes = 2048;
constexpr DWORD kModeSense10ReplyBytes = 1024;
constexpr DWORD kModeSense6ReplyBytes = 255;
constexpr DWORD kReportLunsReplyBytes = 1024;
constexpr DWORD kCapacity16ReplyBytes = 1024;
constexpr DWORD kCapacity10ReplyBytes = 8;
constexpr DWORD kStandardInquiryBytes = 36;
constexpr DWORD kModeSenseTextLimit = 64;  // longer mode pages always go to the file
constexpr int kCapacity16TextBytes = 32;

// A page operation's dump file and the text that names it.
struct PageDump {
  const wchar_t* file;
  const char* message;
};
constexpr PageDump kInquiryDump{L"inquiry.dat", "Please refer to the output file: inquiry.dat"};
constexpr PageDump kLogSenseDump{L"logsense.dat", "Please refer to the output file: logsense.dat"};
constexpr PageDump kModeSense10Dump{L"modesense10.dat",
                                    "Please refer to the output file: modesense10.dat"};
constexpr PageDump kModeSense6Dump{L"modesense6.dat",
                                   "Please refer to the output file: modesense6.dat"};
constexpr const wchar_t* kReportLunsFile = L"reprot_luns.dat";  // spelled so

// Folds count bytes, most significant first, into a 64-bit value; every length, LBA and block size
// in the replies is read this way.
ULONGLONG Be(const BYTE* bytes, int count) {
  ULONGLONG value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

// A zeroed reply buffer owned by the operation.
std::unique_ptr<BYTE[]> Reply(DWORD bytes) {
  // The trailing () zero-fills the buffer, so bytes a short reply leaves alone read as zero. The
  // result is null when allocation fails.
  std::unique_ptr<BYTE[]> reply(new (std::nothrow) BYTE[bytes]());
  return reply;
}

// Writes the hex text of `data` into the caller's text; the caller has
// checked that it fits.
void PutHexText(const BYTE* data, DWORD length, char* text) {
  if (text == nullptr) return;
  CString hex;
  HexBytesToString(data, static_cast<int>(length), hex);
  // %S writes the wide hex text as narrow characters, into at most 255 bytes.
  sprintf_s(text, kCallerTextChars + 1, "%S", hex.GetString());
}

void PutMessage(const char* message, char* text) {
  if (text != nullptr) sprintf_s(text, kCallerTextChars + 1, "%s", message);
}

// The page's hex text when it fits the caller's text and the limit of the
// operation, else the dump file and its message.
void PageOut(const BYTE* reply, DWORD length, DWORD textLimit, const PageDump& dump, char* text) {
  // Both limits must hold: the operation's own limit (64 bytes for mode pages, 255 otherwise) and
  // the hex-text fit, which alone stops at 79 bytes. A page sent to the file leaves the
  // operation's result unchanged even if the dump fails.
  if (length <= textLimit && NvmeSSD::HexTextFits(length)) {
    PutHexText(reply, length, text);
    return;
  }
  (void)NvmeSSD::DumpToFile(reply, length, dump.file);
  PutMessage(dump.message, text);
}

// Sends a page request into a reply buffer of `bytes` bytes.
int ReadPage(HANDLE disk, Command& command, Sender sender, BYTE* reply, DWORD bytes) {
  // Every page request reads into the reply; each caller sets the CDB's allocation length to match
  // the buffer.
  command.direction = scsi::kDataIn;
  command.data = reply;
  command.length = bytes;
  return command.Send(disk, sender);
}

void LogCapacity(ULONGLONG lastLba, ULONGLONG blockBytes) {
  // Logs lastLba under the blockCount label. The capacity is (lastLba + 1) × blockBytes in GiB, so
  // lastLba 2097151 with 512-byte blocks gives 1.0.
  const double gib = static_cast<double>((lastLba + 1) * blockBytes) / 1024.0 / 1024.0 / 1024.0;
  CString line;
  line.Format(L"blockCount: %I64u, blockSize: %I64u, capacity: %f", lastLba, blockBytes, gib);
  QRX_LOG(L"%s\n", line.GetString());
}

Command Capacity10Command() {
  Command command;
  command.cdbLength = 10;
  command.cdb[0] = 0x25;
  return command;
}

Command Capacity16Command() {
  Command command;
  command.cdbLength = 16;
  command.cdb[0] = 0x9E;
  // 0x10 is the service action that makes 0x9E READ CAPACITY (16); bytes 10..13 carry the
  // 1024-byte allocation length.
  command.cdb[1] = 0x10;
  command.PutBe(10, kCapacity16ReplyBytes, 4);
  return command;
}

}  // namespace

bool NvmeSSD::HexTextFits(DWORD length) {
  // A TAB, three characters a byte, and CR LF TAB before every 16 bytes.
  const ULONGLONG chars = 1 + 3ull * length + 3ull * ((ULONGLONG{length} + 15) / 16);
  return chars <= kCallerTextChars;
}

int NvmeSSD::Capacity(ULONGLONG* capacityBytes) {
  // Only a USB drive with m_jmicron set, in a process outside WOW64, uses READ CAPACITY (10);
  // every other drive uses the 16-byte form.
  const bool capacity10 = GetUsbMode() != 0 && m_jmicron == 1 && !IsWow64();
  ULONGLONG lastLba = 0;
  ULONGLONG blockBytes = 0;
  int result = 0;
  if (capacity10) {
    BYTE reply[kCapacity10ReplyBytes] = {};
    Command command = Capacity10Command();
    result = ReadPage(m_diskHandle, command, Sender::Buffered, reply, sizeof reply);
    // The 10-byte reply holds the last LBA in bytes 0..3 and the block length in bytes 4..7. The
    // 16-byte reply widens the LBA to bytes 0..7, with the block length in bytes 8..11.
    lastLba = Be(reply, 4);
    blockBytes = Be(reply + 4, 4);
  } else {
    const auto reply = Reply(kCapacity16ReplyBytes);
    if (!reply) return 0;
    Command command = Capacity16Command();
    result = ReadPage(m_diskHandle, command, Sender::Buffered, reply.get(), kCapacity16ReplyBytes);
    lastLba = Be(reply.get(), 8);
    blockBytes = Be(reply.get() + 8, 4);
  }
  if (result == 0) return 0;
  LogCapacity(lastLba, blockBytes);
  // The byte count is the last LBA plus one, times the block size: last LBA 999 with 512-byte
  // blocks gives 512000.
  if (capacityBytes != nullptr) *capacityBytes = (lastLba + 1) * blockBytes;
  return result;
}

int NvmeSSD::ReadCapacity10(char* text) {
  BYTE reply[kCapacity10ReplyBytes] = {};
  Command command = Capacity10Command();
  const int result = ReadPage(m_diskHandle, command, Sender::Buffered, reply, sizeof reply);
  if (result == 0) return 0;
  LogCapacity(Be(reply, 4), Be(reply + 4, 4));
  // All 8 reply bytes go out as text; they need 28 characters, so they always fit.
  PutHexText(reply, sizeof reply, text);
  return result;
}

int NvmeSSD::ReadCapacity16(char* text) {
  const auto reply = Reply(kCapacity16ReplyBytes);
  if (!reply) return 0;
  Command command = Capacity16Command();
  const int result =
      ReadPage(m_diskHandle, command, Sender::Buffered, reply.get(), kCapacity16ReplyBytes);
  if (result == 0) return 0;
  LogCapacity(Be(reply.get(), 8), Be(reply.get() + 8, 4));
  // Only the first 32 of the 1024 reply bytes become text, taking 103 characters.
  PutHexText(reply.get(), kCapacity16TextBytes, text);
  return result;
}

int NvmeSSD::Inquiry(int evpd, BYTE pageCode, char* text) {
  const auto reply = Reply(kInquiryReplyBytes);
  if (!reply) return 0;
  Command command;
  command.cdbLength = 6;
  command.cdb[0] = 0x12;
  command.cdb[1] = static_cast<BYTE>(evpd & 1);
  command.cdb[2] = pageCode;
  // Allocation length 0x0800 matches the 2048-byte reply buffer.
  command.PutBe(3, 0x0800, 2);
  if (ReadPage(m_diskHandle, command, Sender::Direct, reply.get(), kInquiryReplyBytes) == 0)
    return 0;
  ULONGLONG length = 0;
  if ((evpd & 1) == 0) {
    // A standard INQUIRY with a nonzero page code is refused after the command has already been
    // sent.
    if (pageCode != 0) return 0;
    length = kStandardInquiryBytes;
  } else if (pageCode == 0x00 || pageCode == 0x80 || pageCode == 0x83 || pageCode == 0xB1) {
    length = reply[3] + 4ull;
  } else if (pageCode == 0xB0 || pageCode == 0xB2) {
    // These pages give a two-byte length in bytes 2..3, plus the same 4 header bytes.
    length = Be(reply.get() + 2, 2) + 4;
  } else {
    return 0;
  }
  const auto n = static_cast<DWORD>(std::min<ULONGLONG>(length, kInquiryReplyBytes));
  PageOut(reply.get(), n, kCallerTextChars + 1, kInquiryDump, text);
  return 1;
}

int NvmeSSD::LogSense(BYTE pageCode, BYTE subpageCode, char* text) {
  const auto reply = Reply(kLogSenseReplyBytes);
  if (!reply) return 0;
  Command command;
  command.cdbLength = 10;
  command.cdb[0] = 0x4D;
  // Page control 01b in bits 7:6 asks for current cumulative values; the page code keeps its low 6
  // bits.
  command.cdb[2] = static_cast<BYTE>(0x40 | (pageCode & 0x3F));
  command.cdb[3] = subpageCode;
  command.PutBe(7, 0x0800, 2);
  const int result =
      ReadPage(m_diskHandle, command, Sender::Direct, reply.get(), kLogSenseReplyBytes);
  if (result == 0) return 0;
  // The page length is bytes 2..3 plus the 4-byte header, capped at 2048.
  const auto n =
      static_cast<DWORD>(std::min<ULONGLONG>(Be(reply.get() + 2, 2) + 4, kLogSenseReplyBytes));
  PageOut(reply.get(), n, kCallerTextChars + 1, kLogSenseDump, text);
  return result;
}

int NvmeSSD::ModeSense10(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text) {
  const auto reply = Reply(kModeSense10ReplyBytes);
  if (!reply) return 0;
  Command command;
  command.cdbLength = 10;
  command.cdb[0] = 0x5A;
  // 0x10 sets LLBAA, and dbd goes to bit 3.
  command.cdb[1] = static_cast<BYTE>(0x10 | ((dbd & 1) << 3));
  command.cdb[2] = pageControlAndCode;
  command.cdb[3] = subpageCode;
  command.PutBe(7, 0x0400, 2);
  const int result =
      ReadPage(m_diskHandle, command, Sender::Direct, reply.get(), kModeSense10ReplyBytes);
  if (result == 0) return 0;
  const auto n =
      static_cast<DWORD>(std::min<ULONGLONG>(Be(reply.get(), 2) + 2, kModeSense10ReplyBytes));
  PageOut(reply.get(), n, kModeSenseTextLimit, kModeSense10Dump, text);
  return result;
}

int NvmeSSD::ModeSense6(int dbd, BYTE pageControlAndCode, BYTE subpageCode, char* text) {
  const auto reply = Reply(kModeSense6ReplyBytes);
  if (!reply) return 0;
  Command command;
  command.cdbLength = 6;
  command.cdb[0] = 0x1A;
  command.cdb[1] = static_cast<BYTE>((dbd & 1) << 3);
  command.cdb[2] = pageControlAndCode;
  command.cdb[3] = subpageCode;
  command.cdb[4] = 0xFF;
  const int result =
      ReadPage(m_diskHandle, command, Sender::Direct, reply.get(), kModeSense6ReplyBytes);
  if (result == 0) return 0;
  // In the 6-byte form the length is byte 0 plus one. A byte 0 of 0x17 gives 24 bytes, which is
  // under the 64-byte limit and needs 79 characters, so it goes out as text.
  const auto n = static_cast<DWORD>(std::min<DWORD>(reply[0] + 1u, kModeSense6ReplyBytes));
  PageOut(reply.get(), n, kModeSenseTextLimit, kModeSense6Dump, text);
  return result;
}

int NvmeSSD::ReportLuns(BYTE* lunCount) {
  const auto reply = Reply(kReportLunsReplyBytes);
  if (!reply) return 0;
  Command command;
  command.cdbLength = 12;
  command.cdb[0] = 0xA0;
  command.PutBe(6, kReportLunsReplyBytes, 4);
  const int result =
      ReadPage(m_diskHandle, command, Sender::Buffered, reply.get(), kReportLunsReplyBytes);
  if (result == 0) return 0;
  // The LUN list length in bytes 0..3 excludes the 8-byte header, and each LUN takes 8 bytes. A
  // length of 16 therefore gives a count of 2, and the count is cut to a BYTE.
  const ULONGLONG listLength = Be(reply.get(), 4);
  if (lunCount != nullptr) *lunCount = static_cast<BYTE>(listLength / 8);
  const auto n = static_cast<DWORD>(std::min<ULONGLONG>(listLength + 8, kReportLunsReplyBytes));
  (void)DumpToFile(reply.get(), n, kReportLunsFile);
  return result;
}
