// The byte layouts of the ASMedia and JMicron tunnels: their CDBs, the
// command blocks that carry an NVMe submission entry, and the completions
// they return. Pure builders and readers; nothing here sends.
#pragma once

#include <windows.h>

#include <array>

#include "command/NvmeCommand.h"

namespace usb_tunnel {

// The CDBs' transfer length fields are 16 bits wide.
inline constexpr DWORD kMaxTransferLength = 0xFFFF;
// Vendor commands move their data in whole 512-byte blocks.
inline constexpr DWORD kVendorBlockBytes = 512;
// The longest vendor transfer whose rounding still fits 16 bits.
inline constexpr DWORD kMaxVendorLength =
    kMaxTransferLength / kVendorBlockBytes * kVendorBlockBytes;

// Direction of a ScsiRequest.
inline constexpr BYTE kDataOut = 0;
inline constexpr BYTE kDataIn = 1;
inline constexpr BYTE kNoData = 2;

// The fields of a tunnelled NVMe command; the others are zero.
struct TunnelCommand {
  BYTE opcode = 0;
  DWORD nsid = 0;
  DWORD cdw10 = 0;
  DWORD cdw11 = 0;
  DWORD cdw12 = 0;
  DWORD cdw13 = 0;
  DWORD cdw14 = 0;
};

using Cdb = std::array<BYTE, 16>;

// ---- ASMedia ----
inline constexpr BYTE kAsToDevice = 0xEA;
inline constexpr BYTE kAsFromDevice = 0xEB;
inline constexpr BYTE kAsStepSubmission = 0x80;
inline constexpr BYTE kAsStepExecute = 0x81;
inline constexpr BYTE kAsStepCompletion = 0x82;
inline constexpr BYTE kAsCdbLength = 16;
inline constexpr DWORD kAsSubmissionBytes = 64;
inline constexpr DWORD kAsCompletionBytes = 16;

[[nodiscard]] Cdb AsCdb(BYTE cdb0, BYTE step, BYTE cdb3, BYTE cdb4, WORD length);
// The 64-byte submission entry: opcode, fused bits cleared, NSID, CDW10-14.
[[nodiscard]] std::array<BYTE, kAsSubmissionBytes> SubmissionEntry(const TunnelCommand& command);
// SC of a completion entry: bits 24:17 of its fourth dword.
[[nodiscard]] BYTE AsCompletionStatusCode(const std::array<BYTE, kAsCompletionBytes>& completion);

// ---- JMicron ----
inline constexpr BYTE kJmOpcode = 0xA1;
inline constexpr BYTE kJmStepCommandBlock = 0;
inline constexpr BYTE kJmStepNoData = 1;
inline constexpr BYTE kJmStepDataIn = 2;
inline constexpr BYTE kJmStepDataOut = 3;
inline constexpr BYTE kJmStepCompletion = 15;
inline constexpr BYTE kJmCdbLength = 12;
inline constexpr DWORD kJmBlockBytes = 512;

using JmBlock = std::array<BYTE, kJmBlockBytes>;

[[nodiscard]] Cdb JmCdb(BYTE flag, BYTE step, WORD length);
// "NVME", the submission entry at 8, `control` at 72.
[[nodiscard]] JmBlock JmCommandBlock(const TunnelCommand& command, DWORD control);
// "NVME" and `control` at 72, no command.
[[nodiscard]] JmBlock JmControlBlock(DWORD control);

struct JmCompletion {
  DWORD dw0 = 0;
  BYTE sc = 0;
  BYTE sct = 0;
};
[[nodiscard]] JmCompletion ReadJmCompletion(const JmBlock& block);

// The transfer a vendor command of `length` bytes moves: whole blocks
// (saturating at 0xFFFFFFFF).
[[nodiscard]] DWORD VendorTransferLength(DWORD length);

}  // namespace usb_tunnel
