// Vendor controls without data: SMART clean, the drive's self and function
// tests, the system print, the secure erases (namespace 1) and write
// protection; WPStatus reads the protection state from completion dword 0.
#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

// Sub-command codes of the vendor request, one per operation below; each request builder passes
// exactly one of them to Control.
constexpr BYTE kSubSecureErase0 = 0x14;
constexpr BYTE kSubSecureErase1 = 0x15;
constexpr BYTE kSubWpEnable = 0x16;
constexpr BYTE kSubWpDisable = 0x17;
constexpr BYTE kSubWpStatus = 0x18;
constexpr BYTE kSubCleanSmart = 0xB1;
constexpr BYTE kSubSelfTest = 0xC0;
constexpr BYTE kSubFunctionTest = 0xC1;
constexpr BYTE kSubSystemPrint = 0xF2;
// SES1 carries this value through SetWords while SES0 carries 0, so the two erases differ only in
// sub-command and this word.
constexpr DWORD kSecureErase1Cdw12 = 512;
// Index 0 is the disabled text and index 1 the enabled text; both WPStatus routes hand this pair
// to StateText together with the state read back from the drive.
constexpr const char* kProtectionTexts[2] = {"Write protect disable", "Write protect enable"};

// Every route method builds its request anew through one of these builders, so the USB, IRST,
// inbox and OFA paths of an operation send the same sub-command and shape.
VendorRequest CleanSmartRequest() { return Control(kSubCleanSmart, VendorShape::Generic); }

// p0 and p1 go unchanged into the Bytes-shaped request; SelfTest and each of its three routes
// forward them as given.
VendorRequest SelfTestRequest(BYTE p0, BYTE p1) {
  VendorRequest request = Control(kSubSelfTest, VendorShape::Bytes);
  SetBytes(request, p0, p1);
  return request;
}

VendorRequest FunctionTestRequest() { return Control(kSubFunctionTest, VendorShape::Generic); }
VendorRequest SystemPrintRequest() { return Control(kSubSystemPrint, VendorShape::Generic); }

// The secure erases address namespace 1, on the tunnels too.
VendorRequest SecureErase(BYTE subCommand, DWORD cdw12) {
  // Shared by SES0 and SES1, so both erases get the same shape and namespace and differ only in
  // sub-command and word.
  VendorRequest request = Control(subCommand, VendorShape::Namespace1);
  SetWords(request, cdw12);
  // The USB part of the request gets its namespace ID set here, in addition to the Namespace1
  // shape given to Control.
  request.usb.nsid = 1;
  return request;
}

VendorRequest SES0Request() { return SecureErase(kSubSecureErase0, 0); }
VendorRequest SES1Request() { return SecureErase(kSubSecureErase1, kSecureErase1Cdw12); }
VendorRequest WPEnableRequest() { return Control(kSubWpEnable, VendorShape::Generic); }
VendorRequest WPDisableRequest() { return Control(kSubWpDisable, VendorShape::Generic); }

// dw0 points at the caller's own variable, so the request must be run while that variable is still
// in scope, as both WPStatus routes do within one call.
VendorRequest WPStatusRequest(DWORD* dw0) {
  VendorRequest request = Control(kSubWpStatus, VendorShape::Generic);
  request.windows.dw0 = dw0;
  return request;
}

}  // namespace

// CleanSmart and SES0 are the two operations here that pass an IRST route through OnRoute; the
// others use OnRouteWithoutIrst with only USB, inbox and OFA routes.
int NvmeSSD::CleanSmart() {
  return OnRoute(&NvmeSSD::CleanSmartUsb, &NvmeSSD::CleanSmartIrstDriver,
                 &NvmeSSD::CleanSmartInboxDriver, &NvmeSSD::CleanSmartOfaDriver);
}

// Only the USB routes pass a name, and each passes its own method name.
int NvmeSSD::CleanSmartUsb() {
  return RunVendorUsb(L"NvmeSSD::CleanSmartUsb", CleanSmartRequest());
}

int NvmeSSD::CleanSmartIrstDriver() { return RunVendorIrst(CleanSmartRequest()); }

int NvmeSSD::CleanSmartInboxDriver() { return RunVendorInbox(CleanSmartRequest()); }

int NvmeSSD::CleanSmartOfaDriver() { return RunVendorOfa(CleanSmartRequest()); }

// The two bytes reach whichever of the three routes OnRouteWithoutIrst picks.
int NvmeSSD::SelfTest(BYTE p0, BYTE p1) {
  return OnRouteWithoutIrst(&NvmeSSD::SelfTestUsb, &NvmeSSD::SelfTestInboxDriver,
                            &NvmeSSD::SelfTestOfaDriver, p0, p1);
}

int NvmeSSD::SelfTestUsb(BYTE p0, BYTE p1) {
  return RunVendorUsb(L"NvmeSSD::SelfTestUsb", SelfTestRequest(p0, p1));
}

int NvmeSSD::SelfTestInboxDriver(BYTE p0, BYTE p1) {
  return RunVendorInbox(SelfTestRequest(p0, p1));
}

int NvmeSSD::SelfTestOfaDriver(BYTE p0, BYTE p1) { return RunVendorOfa(SelfTestRequest(p0, p1)); }

int NvmeSSD::FunctionTest() {
  return OnRouteWithoutIrst(&NvmeSSD::FunctionTestUsb, &NvmeSSD::FunctionTestInboxDriver,
                            &NvmeSSD::FunctionTestOfaDriver);
}

int NvmeSSD::FunctionTestUsb() {
  return RunVendorUsb(L"NvmeSSD::FunctionTestUsb", FunctionTestRequest());
}

int NvmeSSD::FunctionTestInboxDriver() { return RunVendorInbox(FunctionTestRequest()); }

int NvmeSSD::FunctionTestOfaDriver() { return RunVendorOfa(FunctionTestRequest()); }

int NvmeSSD::SystemPrint() {
  return OnRouteWithoutIrst(&NvmeSSD::SystemPrintUsb, &NvmeSSD::SystemPrintInboxDriver,
                            &NvmeSSD::SystemPrintOfaDriver);
}

int NvmeSSD::SystemPrintUsb() {
  return RunVendorUsb(L"NvmeSSD::SystemPrintUsb", SystemPrintRequest());
}

int NvmeSSD::SystemPrintInboxDriver() { return RunVendorInbox(SystemPrintRequest()); }

int NvmeSSD::SystemPrintOfaDriver() { return RunVendorOfa(SystemPrintRequest()); }

int NvmeSSD::SES0() {
  return OnRoute(&NvmeSSD::SES0Usb, &NvmeSSD::SES0IrstDriver, &NvmeSSD::SES0InboxDriver,
                 &NvmeSSD::SES0OfaDriver);
}

int NvmeSSD::SES0Usb() { return RunVendorUsb(L"NvmeSSD::SES0Usb", SES0Request()); }

int NvmeSSD::SES0IrstDriver() { return RunVendorIrst(SES0Request()); }

int NvmeSSD::SES0InboxDriver() { return RunVendorInbox(SES0Request()); }

int NvmeSSD::SES0OfaDriver() { return RunVendorOfa(SES0Request()); }

// Unlike SES0, the second erase has no IRST route.
int NvmeSSD::SES1() {
  return OnRouteWithoutIrst(&NvmeSSD::SES1Usb, &NvmeSSD::SES1InboxDriver, &NvmeSSD::SES1OfaDriver);
}

int NvmeSSD::SES1Usb() { return RunVendorUsb(L"NvmeSSD::SES1Usb", SES1Request()); }

int NvmeSSD::SES1InboxDriver() { return RunVendorInbox(SES1Request()); }

int NvmeSSD::SES1OfaDriver() { return RunVendorOfa(SES1Request()); }

int NvmeSSD::WPEnable() {
  return OnRouteWithoutIrst(&NvmeSSD::WPEnableUsb, &NvmeSSD::WPEnableInboxDriver,
                            &NvmeSSD::WPEnableOfaDriver);
}

int NvmeSSD::WPEnableUsb() { return RunVendorUsb(L"NvmeSSD::WPEnableUsb", WPEnableRequest()); }

int NvmeSSD::WPEnableInboxDriver() { return RunVendorInbox(WPEnableRequest()); }

int NvmeSSD::WPEnableOfaDriver() { return RunVendorOfa(WPEnableRequest()); }

int NvmeSSD::WPDisable() {
  return OnRouteWithoutIrst(&NvmeSSD::WPDisableUsb, &NvmeSSD::WPDisableInboxDriver,
                            &NvmeSSD::WPDisableOfaDriver);
}

int NvmeSSD::WPDisableUsb() { return RunVendorUsb(L"NvmeSSD::WPDisableUsb", WPDisableRequest()); }

int NvmeSSD::WPDisableInboxDriver() { return RunVendorInbox(WPDisableRequest()); }

int NvmeSSD::WPDisableOfaDriver() { return RunVendorOfa(WPDisableRequest()); }

// No USB route is given (nullptr), so only the inbox and OFA routes can read the protection state.
int NvmeSSD::WPStatus(char* text) {
  return OnRouteWithoutIrst(nullptr, &NvmeSSD::WPStatusInboxDriver, &NvmeSSD::WPStatusOfaDriver,
                            text);
}

int NvmeSSD::WPStatusInboxDriver(char* text) {
  // Starts at 0 so StateText gets a defined value even if the run leaves it unwritten.
  DWORD state = 0;
  const int sent = RunVendorInbox(WPStatusRequest(&state));
  // StateText receives the send result, the state, the two texts and the caller's buffer; its
  // return is this method's return.
  return StateText(sent, state, kProtectionTexts, text);
}

int NvmeSSD::WPStatusOfaDriver(char* text) {
  DWORD state = 0;
  const int sent = RunVendorOfa(WPStatusRequest(&state));
  return StateText(sent, state, kProtectionTexts, text);
}
