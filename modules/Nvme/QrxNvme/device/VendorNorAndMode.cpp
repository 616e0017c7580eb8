// SPI NOR control (EraseNor, EraseNorSector, LockNor, ManualDlSpi), the
// firmware mode (GetFwMode, SetFwMode) and Reboot: vendor controls without
// data. GetFwMode reads the mode from completion dword 0 on the Windows
// routes and from the reply of a vendor read on the USB route.
#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

// Sub-command codes of the data-less vendor controls. GetFwMode also uses kSubGetFwMode on the
// Windows routes.
constexpr BYTE kSubEraseNor = 0x00;
constexpr BYTE kSubReboot = 0x01;
constexpr BYTE kSubEraseNorSector = 0x02;
constexpr BYTE kSubGetFwMode = 0x03;
constexpr BYTE kSubSetFwMode = 0x04;
constexpr BYTE kSubLockNor = 0x05;
constexpr BYTE kSubManualDlSpi = 0x07;
// Byte offset in the USB reply where the mode dword is read.
constexpr DWORD kModeReplyOffset = 116;
// Mode 0 maps to the first text and mode 1 to the second, through StateText.
constexpr const char* kModeTexts[2] = {"normal mode", "llf mode"};

// Puts the caller's byte in the low byte and 0 in the next. EraseNor, LockNor, SetFwMode and
// Reboot are all built this way.
VendorRequest ByteControl(BYTE subCommand, BYTE low) {
  VendorRequest request = Control(subCommand, VendorShape::Bytes);
  SetBytes(request, low, 0);
  return request;
}

VendorRequest EraseNorRequest(BYTE param) { return ByteControl(kSubEraseNor, param); }

VendorRequest EraseNorSectorRequest(DWORD sector) {
  VendorRequest request = Control(kSubEraseNorSector, VendorShape::Generic);
  SetWords(request, sector);
  return request;
}

VendorRequest LockNorRequest(BYTE param) { return ByteControl(kSubLockNor, param); }

// a and b fill two words, and length goes in the parameter. No data buffer is attached.
VendorRequest ManualDlSpiRequest(DWORD a, DWORD b, DWORD length) {
  VendorRequest request = Control(kSubManualDlSpi, VendorShape::Wide, IrstArea::Same);
  SetWords(request, a, b);
  SetParameter(request, length);
  return request;
}

VendorRequest SetFwModeRequest(BYTE mode) { return ByteControl(kSubSetFwMode, mode); }

VendorRequest RebootRequest(BYTE param) { return ByteControl(kSubReboot, param); }

// dw0 receives completion dword 0, which holds the mode on the Windows routes.
VendorRequest GetFwModeRequest(DWORD* dw0) {
  VendorRequest request = Control(kSubGetFwMode, VendorShape::Generic);
  request.windows.dw0 = dw0;
  return request;
}

}  // namespace

// Like every operation here, it dispatches through OnRoute to a runner that sends a request
// without data.
int NvmeSSD::EraseNor(BYTE param) {
  return OnRoute(&NvmeSSD::EraseNorUsb, &NvmeSSD::EraseNorIrstDriver, &NvmeSSD::EraseNorInboxDriver,
                 &NvmeSSD::EraseNorOfaDriver, param);
}

int NvmeSSD::EraseNorUsb(BYTE param) {
  return RunVendorUsb(L"NvmeSSD::EraseNorUsb", EraseNorRequest(param));
}

int NvmeSSD::EraseNorIrstDriver(BYTE param) { return RunVendorIrst(EraseNorRequest(param)); }

int NvmeSSD::EraseNorInboxDriver(BYTE param) { return RunVendorInbox(EraseNorRequest(param)); }

int NvmeSSD::EraseNorOfaDriver(BYTE param) { return RunVendorOfa(EraseNorRequest(param)); }

int NvmeSSD::EraseNorSector(DWORD sector) {
  return OnRoute(&NvmeSSD::EraseNorSectorUsb, &NvmeSSD::EraseNorSectorIrstDriver,
                 &NvmeSSD::EraseNorSectorInboxDriver, &NvmeSSD::EraseNorSectorOfaDriver, sector);
}

int NvmeSSD::EraseNorSectorUsb(DWORD sector) {
  return RunVendorUsb(L"NvmeSSD::EraseNorSectorUsb", EraseNorSectorRequest(sector));
}

int NvmeSSD::EraseNorSectorIrstDriver(DWORD sector) {
  return RunVendorIrst(EraseNorSectorRequest(sector));
}

int NvmeSSD::EraseNorSectorInboxDriver(DWORD sector) {
  return RunVendorInbox(EraseNorSectorRequest(sector));
}

int NvmeSSD::EraseNorSectorOfaDriver(DWORD sector) {
  return RunVendorOfa(EraseNorSectorRequest(sector));
}

int NvmeSSD::LockNor(BYTE param) {
  return OnRoute(&NvmeSSD::LockNorUsb, &NvmeSSD::LockNorIrstDriver, &NvmeSSD::LockNorInboxDriver,
                 &NvmeSSD::LockNorOfaDriver, param);
}

int NvmeSSD::LockNorUsb(BYTE param) {
  return RunVendorUsb(L"NvmeSSD::LockNorUsb", LockNorRequest(param));
}

int NvmeSSD::LockNorIrstDriver(BYTE param) { return RunVendorIrst(LockNorRequest(param)); }

int NvmeSSD::LockNorInboxDriver(BYTE param) { return RunVendorInbox(LockNorRequest(param)); }

int NvmeSSD::LockNorOfaDriver(BYTE param) { return RunVendorOfa(LockNorRequest(param)); }

int NvmeSSD::ManualDlSpi(DWORD a, DWORD b, DWORD length) {
  return OnRoute(&NvmeSSD::ManualDlSpiUsb, &NvmeSSD::ManualDlSpiIrstDriver,
                 &NvmeSSD::ManualDlSpiInboxDriver, &NvmeSSD::ManualDlSpiOfaDriver, a, b, length);
}

int NvmeSSD::ManualDlSpiUsb(DWORD a, DWORD b, DWORD length) {
  return RunVendorUsb(L"NvmeSSD::ManualDlSpiUsb", ManualDlSpiRequest(a, b, length));
}

int NvmeSSD::ManualDlSpiIrstDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorIrst(ManualDlSpiRequest(a, b, length));
}

int NvmeSSD::ManualDlSpiInboxDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorInbox(ManualDlSpiRequest(a, b, length));
}

int NvmeSSD::ManualDlSpiOfaDriver(DWORD a, DWORD b, DWORD length) {
  return RunVendorOfa(ManualDlSpiRequest(a, b, length));
}

// There is no IRST route for reading the mode, though SetFwMode has one.
int NvmeSSD::GetFwMode(char* text) {
  return OnRouteWithoutIrst(&NvmeSSD::GetFwModeUsb, &NvmeSSD::GetFwModeInboxDriver,
                            &NvmeSSD::GetFwModeOfaDriver, text);
}

int NvmeSSD::SetFwMode(BYTE mode) {
  return OnRoute(&NvmeSSD::SetFwModeUsb, &NvmeSSD::SetFwModeIrstDriver,
                 &NvmeSSD::SetFwModeInboxDriver, &NvmeSSD::SetFwModeOfaDriver, mode);
}

int NvmeSSD::SetFwModeUsb(BYTE mode) {
  return RunVendorUsb(L"NvmeSSD::SetFwModeUsb", SetFwModeRequest(mode));
}

int NvmeSSD::SetFwModeIrstDriver(BYTE mode) { return RunVendorIrst(SetFwModeRequest(mode)); }

int NvmeSSD::SetFwModeInboxDriver(BYTE mode) { return RunVendorInbox(SetFwModeRequest(mode)); }

int NvmeSSD::SetFwModeOfaDriver(BYTE mode) { return RunVendorOfa(SetFwModeRequest(mode)); }

// Like GetFwMode, Reboot has no IRST route.
int NvmeSSD::Reboot(BYTE param) {
  return OnRouteWithoutIrst(&NvmeSSD::RebootUsb, &NvmeSSD::RebootInboxDriver,
                            &NvmeSSD::RebootOfaDriver, param);
}

int NvmeSSD::RebootUsb(BYTE param) {
  return RunVendorUsb(L"NvmeSSD::RebootUsb", RebootRequest(param));
}

int NvmeSSD::RebootInboxDriver(BYTE param) { return RunVendorInbox(RebootRequest(param)); }

int NvmeSSD::RebootOfaDriver(BYTE param) { return RunVendorOfa(RebootRequest(param)); }

// StateText receives both the send result and the mode, which is still 0 if nothing was written.
int NvmeSSD::GetFwModeInboxDriver(char* text) {
  DWORD mode = 0;
  const int sent = RunVendorInbox(GetFwModeRequest(&mode));
  return StateText(sent, mode, kModeTexts, text);
}

int NvmeSSD::GetFwModeOfaDriver(char* text) {
  DWORD mode = 0;
  const int sent = RunVendorOfa(GetFwModeRequest(&mode));
  return StateText(sent, mode, kModeTexts, text);
}

int NvmeSSD::GetFwModeUsb(char* text) {
  DWORD mode = 0;
  // Value 0 is sent, and a failed reply read returns 0 without calling StateText. On success, 1
  // stands for the send result.
  if (!ReadUsbReplyDword(L"NvmeSSD::GetFwModeUsb", 0, kModeReplyOffset, &mode)) return 0;
  QRX_LOG(L"%s ---------------> result : 0x%x\n", L"NvmeSSD::GetFwModeUsb", mode);
  return StateText(1, mode, kModeTexts, text);
}
