/*
 * Builds and reads the raw bytes the two USB bridges exchange: ASMedia 16-byte CDBs with 0x5A in
 * byte 1, JMicron A1 CDBs, and 512-byte JMicron blocks that wrap the same 64-byte submission entry
 * after a four-character signature. Every builder starts from a zeroed array, so any byte not set
 * stays 0. JmCommandBlock is layered on JmControlBlock and SubmissionEntry, so both bridges share
 * one entry layout. VendorTransferLength gives the 512-byte-rounded size that the vendor forms
 * move.
 */
#include "tunnels/UsbTunnelLayout.h"

#include <cstring>

namespace usb_tunnel {
namespace {

// Offsets inside a 64-byte submission entry.
constexpr size_t kEntryOpcode = 0;
constexpr size_t kEntryNsid = 4;
// CDW11-14 follow at 44, 48, 52 and 56, four bytes apart, in the order SubmissionEntry writes
// them.
constexpr size_t kEntryCdw10 = 40;

// Offsets inside the JMicron blocks.
constexpr size_t kJmEntryOffset = 8;
// The control word sits right after the entry that starts at 8 (8 + 64 = 72), so the two never
// overlap.
constexpr size_t kJmControlOffset = 72;
// These completion offsets apply to the block returned by the completion step, not to the block
// that was sent.
constexpr size_t kJmCompletionDw0 = 8;
constexpr size_t kJmCompletionSc = 22;
constexpr size_t kJmCompletionSct = 23;
// The signature has no terminator and is copied as exactly four bytes.
constexpr char kJmSignature[4] = {'N', 'V', 'M', 'E'};

// memcpy stores the value in host (little-endian) order and works at any alignment inside the byte
// array.
void PutDword(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

Cdb AsCdb(BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, WORD length) {
  Cdb cdb{};
  cdb[0] = cdb0;
  cdb[1] = 0x5A;
  cdb[2] = step;
  cdb[3] = cdb3;
  cdb[4] = cdb4;
  // The length is big-endian across bytes 12 and 13; for example, 64 gives 0x00 then 0x40.
  cdb[12] = static_cast<BYTE>(length >> 8);
  cdb[13] = static_cast<BYTE>(length);
  return cdb;
}

std::array<BYTE, kAsSubmissionBytes> SubmissionEntry(const TunnelCommand& command) {
  std::array<BYTE, kAsSubmissionBytes> entry{};
  entry[kEntryOpcode] = command.opcode;  // flags byte 1 stays 0: no fused operation
  PutDword(&entry[kEntryNsid], command.nsid);
  const DWORD words[] = {command.cdw10, command.cdw11, command.cdw12, command.cdw13, command.cdw14};
  for (size_t i = 0; i < std::size(words); ++i) PutDword(&entry[kEntryCdw10 + 4 * i], words[i]);
  return entry;
}

BYTE AsCompletionStatusCode(const std::array<BYTE, kAsCompletionBytes>& completion) {
  return static_cast<BYTE>(nvme_request::StatusCodeOf(nvme_request::DwordAt(
      completion.data(), kAsCompletionBytes, offsetof(NVME_COMPLETION_ENTRY, DW3))));
}

Cdb JmCdb(BYTE flag, BYTE step, WORD length) {
  Cdb cdb{};
  cdb[0] = kJmOpcode;
  // The flag goes in the top bit and the step in the low bits. For example, flag 1 with step 2
  // gives 0x82, and with step 15 gives 0x8F.
  cdb[1] = static_cast<BYTE>(flag * 0x80 + step);
  cdb[3] = 0;  // lengths are 16 bits
  cdb[4] = static_cast<BYTE>(length >> 8);
  cdb[5] = static_cast<BYTE>(length);
  return cdb;
}

JmBlock JmControlBlock(DWORD control) {
  JmBlock block{};
  std::memcpy(block.data(), kJmSignature, sizeof kJmSignature);
  PutDword(&block[kJmControlOffset], control);
  return block;
}

JmBlock JmCommandBlock(const TunnelCommand& command, DWORD control) {
  JmBlock block = JmControlBlock(control);
  const auto entry = SubmissionEntry(command);
  std::memcpy(&block[kJmEntryOffset], entry.data(), entry.size());
  return block;
}

JmCompletion ReadJmCompletion(const JmBlock& block) {
  JmCompletion completion;
  std::memcpy(&completion.dw0, &block[kJmCompletionDw0], sizeof completion.dw0);
  completion.sc = block[kJmCompletionSc];
  completion.sct = block[kJmCompletionSct];
  return completion;
}

DWORD VendorTransferLength(DWORD length) {
  const ULONGLONG rounded =
      (ULONGLONG{length} + kVendorBlockBytes - 1) / kVendorBlockBytes * kVendorBlockBytes;
  return rounded > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(rounded);
}

}  // namespace usb_tunnel
