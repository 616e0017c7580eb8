// Configuration pages (GetConfig), the vendor SMART log, the branch record,
// system-block items, and the system-block reads addressed by NAND
// coordinates (GetBsInfo, GetOriginalRdt).
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

// Shares the value 0x04 with kSubSblkItem; the configuration read goes out under kVendorRead and
// the item write under kVendorWrite, so the opcode tells them apart.
constexpr BYTE kSubConfig = 0x04;
constexpr BYTE kSubSblkItem = 0x04;
constexpr BYTE kSubSystemBlock = 0x43;
constexpr BYTE kSubSmartLog = 0x60;
constexpr BYTE kSubBranch = 0xC2;
constexpr DWORD kSblkItemBytes = 512;
// Sent as CDW14 by SetSblkOffsetItemRequest; apart from the Wide shape, this is its only
// difference from SetSblkItemRequest.
constexpr DWORD kSblkOffsetItem = 0xFF;
// The count has only CDW13 bits 7:0, hence the 8-bit limit.
constexpr DWORD kMaxConfigCount = 0xFF;
constexpr BYTE kOriginalRdt = 1;

// The count travels in CDW13 bits 7:0 and the id in bits 15:8.
VendorRequest GetConfigRequest(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer) {
  // The Windows area and copy count come from the block count, while byteLength serves only as the
  // USB length. For example, count 2 gives 1024 bytes.
  const DWORD bytes = BlockBytes(count);
  VendorRequest request =
      Read(kSubConfig, VendorShape::Configuration, bytes, buffer, bytes, byteLength);
  // Overrides the IrstArea::Same that Read sets.
  request.windows.irstArea = IrstArea::PlusPage;
  // This check must come before SetBytes, whose cast would keep only the low byte. For example,
  // count 0x100 would go out as 0.
  if (count > kMaxConfigCount) Refuse(request, L"count above 8 bits");
  SetBytes(request, static_cast<BYTE>(count), id);
  // For example, count 2 with byteLength 1000 is refused, because 1024 > 1000.
  RequireBuffer(request, static_cast<ULONGLONG>(count) * kBlockBytes, byteLength);
  return request;
}

VendorRequest RecordRead(BYTE subCommand, DWORD length, BYTE* buffer) {
  // The Windows area is padded while the copy count and USB length stay exact. For example, length
  // 6 gives an 8-byte area, 6 bytes copied and a 6-byte USB read. No parameter is set.
  return Read(subCommand, VendorShape::Generic, Padded(length), buffer, length, length);
}

VendorRequest SmartLogRequest(DWORD length, BYTE* buffer) {
  return RecordRead(kSubSmartLog, length, buffer);
}

VendorRequest ReadBranchRequest(DWORD length, BYTE* buffer) {
  return RecordRead(kSubBranch, length, buffer);
}

// An item goes in a 512-byte area; a longer one is refused.
VendorRequest SblkItem(VendorShape shape, DWORD item, DWORD cdw14, DWORD length, BYTE* buffer) {
  // When the item is too long, the sent count is 0, so the Windows half references no bytes of the
  // buffer. The request is refused below anyway.
  VendorRequest request = Write(kSubSblkItem, shape, kSblkItemBytes, buffer,
                                length <= kSblkItemBytes ? length : 0, length);
  request.windows.irstArea = IrstArea::PlusPage;
  if (length > kSblkItemBytes) Refuse(request, L"item longer than 512 bytes");
  SetWords(request, item, cdw14);
  // After the check above, any length that is not already refused is at most 512, so SetParameter
  // does not refuse it.
  SetParameter(request, length);
  return request;
}

VendorRequest SetSblkItemRequest(DWORD item, DWORD length, BYTE* buffer) {
  return SblkItem(VendorShape::Generic, item, 0, length, buffer);
}

VendorRequest SetSblkOffsetItemRequest(DWORD item, DWORD length, BYTE* buffer) {
  return SblkItem(VendorShape::Wide, item, kSblkOffsetItem, length, buffer);
}

// The Windows routes carry the coordinates in a NandAddress record; the
// USB route packs them with `extra` into CDW14.
VendorRequest SystemBlockRead(BYTE extraByte, BYTE channel, BYTE ce, BYTE die, DWORD count,
                              DWORD byteLength, BYTE extra, BYTE* buffer) {
  // For example, count 4 gives a 2048-byte area.
  const DWORD bytes = BlockBytes(count);
  VendorRequest request =
      Read(kSubSystemBlock, VendorShape::Nand, bytes, buffer, bytes, byteLength);
  request.windows.irstArea = IrstArea::PlusPage;
  nand_address::Apply({.die = die, .channel = channel, .ce = ce}, request.windows);
  // Nothing after this calls SetWords, which would overwrite usb.cdw14; any such call has to come
  // before this line.
  request.usb.cdw14 = nand_address::UsbCoordinates(channel, ce, die, extra);
  SetParameter(request, count);
  // `extraByte` (0 for GetBsInfo, 1 for GetOriginalRdt) goes in CDW13 bits 31:24. It is separate
  // from `extra`, which goes only into the USB CDW14.
  SetExtra(request, extraByte);
  // The checks run last. The coordinates are already packed, but a refusal still keeps the request
  // from being sent on any route.
  RequireCoordinates(request, channel, ce, die);
  RequireBuffer(request, static_cast<ULONGLONG>(count) * kBlockBytes, byteLength);
  return request;
}

VendorRequest GetBsInfoRequest(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                               BYTE extra, BYTE* buffer) {
  return SystemBlockRead(0, channel, ce, die, count, byteLength, extra, buffer);
}

VendorRequest GetOriginalRdtRequest(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                                    BYTE extra, BYTE* buffer) {
  return SystemBlockRead(kOriginalRdt, channel, ce, die, count, byteLength, extra, buffer);
}

}  // namespace

int NvmeSSD::GetConfig(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer) {
  // The USB handler sits in the first slot; its bridge check comes at the end of this file.
  return OnRoute(&NvmeSSD::GetConfigUsb, &NvmeSSD::GetConfigIrstDriver,
                 &NvmeSSD::GetConfigInboxDriver, &NvmeSSD::GetConfigOfaDriver, id, count,
                 byteLength, buffer);
}

int NvmeSSD::GetConfigIrstDriver(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer) {
  // Each route variant rebuilds the request from the same arguments.
  return RunVendorIrst(GetConfigRequest(id, count, byteLength, buffer));
}

int NvmeSSD::GetConfigInboxDriver(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorInbox(GetConfigRequest(id, count, byteLength, buffer));
}

int NvmeSSD::GetConfigOfaDriver(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorOfa(GetConfigRequest(id, count, byteLength, buffer));
}

int NvmeSSD::SmartLog(DWORD length, BYTE* buffer) {
  // The SMART log and the branch record use the same RecordRead layout and differ only in the
  // sub-command.
  return OnRoute(&NvmeSSD::SmartLogUsb, &NvmeSSD::SmartLogIrstDriver, &NvmeSSD::SmartLogInboxDriver,
                 &NvmeSSD::SmartLogOfaDriver, length, buffer);
}

int NvmeSSD::SmartLogUsb(DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::SmartLogUsb", SmartLogRequest(length, buffer));
}

int NvmeSSD::SmartLogIrstDriver(DWORD length, BYTE* buffer) {
  return RunVendorIrst(SmartLogRequest(length, buffer));
}

int NvmeSSD::SmartLogInboxDriver(DWORD length, BYTE* buffer) {
  return RunVendorInbox(SmartLogRequest(length, buffer));
}

int NvmeSSD::SmartLogOfaDriver(DWORD length, BYTE* buffer) {
  return RunVendorOfa(SmartLogRequest(length, buffer));
}

int NvmeSSD::ReadBranch(DWORD length, BYTE* buffer) {
  return OnRoute(&NvmeSSD::ReadBranchUsb, &NvmeSSD::ReadBranchIrstDriver,
                 &NvmeSSD::ReadBranchInboxDriver, &NvmeSSD::ReadBranchOfaDriver, length, buffer);
}

int NvmeSSD::ReadBranchUsb(DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::ReadBranchUsb", ReadBranchRequest(length, buffer));
}

int NvmeSSD::ReadBranchIrstDriver(DWORD length, BYTE* buffer) {
  return RunVendorIrst(ReadBranchRequest(length, buffer));
}

int NvmeSSD::ReadBranchInboxDriver(DWORD length, BYTE* buffer) {
  return RunVendorInbox(ReadBranchRequest(length, buffer));
}

int NvmeSSD::ReadBranchOfaDriver(DWORD length, BYTE* buffer) {
  return RunVendorOfa(ReadBranchRequest(length, buffer));
}

int NvmeSSD::SetSblkItem(DWORD item, DWORD length, BYTE* buffer) {
  // The item number goes in CDW12 with CDW14 = 0, and the 512-byte Windows area does not depend on
  // the length.
  return OnRoute(&NvmeSSD::SetSblkItemUsb, &NvmeSSD::SetSblkItemIrstDriver,
                 &NvmeSSD::SetSblkItemInboxDriver, &NvmeSSD::SetSblkItemOfaDriver, item, length,
                 buffer);
}

int NvmeSSD::SetSblkItemUsb(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::SetSblkItemUsb", SetSblkItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkItemIrstDriver(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorIrst(SetSblkItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkItemInboxDriver(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorInbox(SetSblkItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkItemOfaDriver(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorOfa(SetSblkItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkOffsetItem(DWORD item, DWORD length, BYTE* buffer) {
  // Identical to SetSblkItem except for the Wide shape and CDW14 = 0xFF.
  return OnRoute(&NvmeSSD::SetSblkOffsetItemUsb, &NvmeSSD::SetSblkOffsetItemIrstDriver,
                 &NvmeSSD::SetSblkOffsetItemInboxDriver, &NvmeSSD::SetSblkOffsetItemOfaDriver, item,
                 length, buffer);
}

int NvmeSSD::SetSblkOffsetItemUsb(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::SetSblkOffsetItemUsb",
                      SetSblkOffsetItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkOffsetItemIrstDriver(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorIrst(SetSblkOffsetItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkOffsetItemInboxDriver(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorInbox(SetSblkOffsetItemRequest(item, length, buffer));
}

int NvmeSSD::SetSblkOffsetItemOfaDriver(DWORD item, DWORD length, BYTE* buffer) {
  return RunVendorOfa(SetSblkOffsetItemRequest(item, length, buffer));
}

int NvmeSSD::GetBsInfo(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength, BYTE extra,
                       BYTE* buffer) {
  // GetBsInfo and GetOriginalRdt build the same system-block read and differ only in CDW13 bits
  // 31:24.
  return OnRoute(&NvmeSSD::GetBsInfoUsb, &NvmeSSD::GetBsInfoIrstDriver,
                 &NvmeSSD::GetBsInfoInboxDriver, &NvmeSSD::GetBsInfoOfaDriver, channel, ce, die,
                 count, byteLength, extra, buffer);
}

int NvmeSSD::GetBsInfoUsb(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                          BYTE extra, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::GetBsInfoUsb",
                      GetBsInfoRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetBsInfoIrstDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                                 BYTE extra, BYTE* buffer) {
  return RunVendorIrst(GetBsInfoRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetBsInfoInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                                  BYTE extra, BYTE* buffer) {
  return RunVendorInbox(GetBsInfoRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetBsInfoOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                                BYTE extra, BYTE* buffer) {
  return RunVendorOfa(GetBsInfoRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetOriginalRdt(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                            BYTE extra, BYTE* buffer) {
  return OnRoute(&NvmeSSD::GetOriginalRdtUsb, &NvmeSSD::GetOriginalRdtIrstDriver,
                 &NvmeSSD::GetOriginalRdtInboxDriver, &NvmeSSD::GetOriginalRdtOfaDriver, channel,
                 ce, die, count, byteLength, extra, buffer);
}

int NvmeSSD::GetOriginalRdtUsb(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                               BYTE extra, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::GetOriginalRdtUsb",
                      GetOriginalRdtRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetOriginalRdtIrstDriver(BYTE channel, BYTE ce, BYTE die, DWORD count,
                                      DWORD byteLength, BYTE extra, BYTE* buffer) {
  return RunVendorIrst(GetOriginalRdtRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetOriginalRdtInboxDriver(BYTE channel, BYTE ce, BYTE die, DWORD count,
                                       DWORD byteLength, BYTE extra, BYTE* buffer) {
  return RunVendorInbox(GetOriginalRdtRequest(channel, ce, die, count, byteLength, extra, buffer));
}

int NvmeSSD::GetOriginalRdtOfaDriver(BYTE channel, BYTE ce, BYTE die, DWORD count, DWORD byteLength,
                                     BYTE extra, BYTE* buffer) {
  return RunVendorOfa(GetOriginalRdtRequest(channel, ce, die, count, byteLength, extra, buffer));
}

// Only the maker's bridge carries the configuration read; behind the
// ASMedia and JMicron bridges there is no bridge handle to send it on.
int NvmeSSD::GetConfigUsb(BYTE id, DWORD count, DWORD byteLength, BYTE* buffer) {
  // Other bridges log -1 but return 0, the same value the RunVendor helpers return for a refused
  // request.
  if (BridgeKind() != UsbBridgeKind::Maker) {
    QRX_LOG(L"%s -> Ret: %d\n", L"NvmeSSD::GetConfigUsb", -1);
    return 0;
  }
  return RunVendorUsb(L"NvmeSSD::GetConfigUsb", GetConfigRequest(id, count, byteLength, buffer));
}
