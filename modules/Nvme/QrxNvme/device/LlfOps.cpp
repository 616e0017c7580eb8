// The low-level-format (LLF) family: the steps the firmware runs in LLF
// mode (vendor controls 0x40 to 0x50; the block write is opcode 0xC2 on the
// Windows routes and 0xFC on the USB route) and the reads of their results
// (SSD information, response, defect table). A step starts a job on the
// drive; its progress is read back with LlfResp.
#include "device/NvmeSSD.h"

namespace {

using namespace vendor_request;

// The read sub-codes 0x40 to 0x42 further down repeat these step values. Reads are built with
// Read, and steps with Control.
constexpr BYTE kSubFwUpdate = 0x40;
constexpr BYTE kSubOdbt = 0x41;
constexpr BYTE kSubEraseNand = 0x42;
constexpr BYTE kSubWriteBlk = 0x43;
constexpr BYTE kSubExecute = 0x44;
constexpr BYTE kSubCalibrate = 0x45;
constexpr BYTE kSubAll = 0x46;
constexpr BYTE kSubInit = 0x47;
constexpr BYTE kSubReadId = 0x50;
constexpr BYTE kSubSsdInfo = 0x40;
constexpr BYTE kSubResp = 0x41;
constexpr BYTE kSubGetDbt = 0x42;
// The Windows opcode of the block write; LlfWriteBlkRequest is the only place it overrides what
// Control set.
constexpr BYTE kOpLlfWriteBlock = 0xC2;

// Every step is a Bytes-shaped control with the address in its words and p0 and p1 in its bytes.
// Omitted arguments are zero, and the Intel RST area is PlusPage unless the caller says otherwise.
VendorRequest Step(BYTE subCommand, BYTE p0 = 0, BYTE p1 = 0, DWORD address = 0,
                   IrstArea irstArea = IrstArea::PlusPage) {
  VendorRequest request = Control(subCommand, VendorShape::Bytes, irstArea);
  SetWords(request, address);
  SetBytes(request, p0, p1);
  return request;
}

// The firmware update step sends no parameters and no address, so all three are zero.
VendorRequest LlfFwUpdateRequest() { return Step(kSubFwUpdate); }
VendorRequest LlfOdbtRequest(BYTE p0) { return Step(kSubOdbt, p0); }
// The erase step takes one parameter byte; p1 and the address stay zero.
VendorRequest LlfEraseNandRequest(BYTE p0) { return Step(kSubEraseNand, p0); }

// The block write sends p1 as zero and keeps its address in the words, like the execute step.
VendorRequest LlfWriteBlkRequest(DWORD address, BYTE p0) {
  VendorRequest request = Step(kSubWriteBlk, p0, 0, address);
  // Only the Windows opcode changes; the USB request keeps what Control gave it.
  request.windows.opcode = kOpLlfWriteBlock;
  return request;
}

// The arguments are passed in the same order Step takes them: two bytes, then the address.
VendorRequest LlfExecuteRequest(BYTE p0, BYTE p1, DWORD address) {
  return Step(kSubExecute, p0, p1, address);
}

// Calibrate, init and read ID take two parameter bytes and no address.
VendorRequest LlfCalibrateRequest(BYTE p0, BYTE p1) { return Step(kSubCalibrate, p0, p1); }
// The all-steps request carries no parameters at all.
VendorRequest LlfAllRequest() { return Step(kSubAll); }
VendorRequest LlfInitRequest(BYTE p0, BYTE p1) { return Step(kSubInit, p0, p1); }

// The Intel RST request of the ID read has no data area at all.
VendorRequest LlfReadIdRequest(BYTE p0, BYTE p1) {
  // The only step that overrides the default PlusPage area.
  return Step(kSubReadId, p0, p1, 0, IrstArea::Empty);
}

// The area is Padded(length), and `length` is passed both as the transfer and as the caller's
// buffer size, so `buffer` must hold `length` bytes.
VendorRequest LlfSsdInfoRequest(WORD param, DWORD length, BYTE* buffer) {
  VendorRequest request =
      Read(kSubSsdInfo, VendorShape::Generic, Padded(length), buffer, length, length);
  // SsdInfo sets the Intel RST area to PlusPage, while LlfRespRequest keeps the area Read chose.
  request.windows.irstArea = IrstArea::PlusPage;
  // The WORD param goes to the drive through SetParameter, not through the step bytes.
  SetParameter(request, param);
  return request;
}

// Same shape as the SSD information read, but with no parameter and no area override.
VendorRequest LlfRespRequest(DWORD length, BYTE* buffer) {
  return Read(kSubResp, VendorShape::Generic, Padded(length), buffer, length, length);
}

// count sets the size of the table through BlockBytes, and byteLength is only the size of the
// caller's buffer.
VendorRequest LlfGetDbtRequest(WORD count, DWORD byteLength, BYTE* buffer) {
  const DWORD bytes = BlockBytes(count);
  VendorRequest request = Read(kSubGetDbt, VendorShape::Generic, bytes, buffer, bytes, byteLength);
  request.windows.irstArea = IrstArea::PlusPage;
  // count is sent to the drive as the parameter as well as setting the transfer size.
  SetParameter(request, count);
  // RequireBuffer gets both the bytes the table takes and the bytes the caller has.
  RequireBuffer(request, bytes, byteLength);
  return request;
}

}  // namespace

// Each public LLF call hands OnRoute its four route methods in the order USB, Intel RST, inbox,
// OFA. Each route method builds the same request; only the runner differs.
int NvmeSSD::LlfFwUpdate() {
  return OnRoute(&NvmeSSD::LlfFwUpdateUsb, &NvmeSSD::LlfFwUpdateIrstDriver,
                 &NvmeSSD::LlfFwUpdateInboxDriver, &NvmeSSD::LlfFwUpdateOfaDriver);
}

int NvmeSSD::LlfFwUpdateUsb() {
  // Only the USB runner is also given the method's name along with the request.
  return RunVendorUsb(L"NvmeSSD::LlfFwUpdateUsb", LlfFwUpdateRequest());
}

int NvmeSSD::LlfFwUpdateIrstDriver() { return RunVendorIrst(LlfFwUpdateRequest()); }

int NvmeSSD::LlfFwUpdateInboxDriver() { return RunVendorInbox(LlfFwUpdateRequest()); }

int NvmeSSD::LlfFwUpdateOfaDriver() { return RunVendorOfa(LlfFwUpdateRequest()); }

int NvmeSSD::LlfOdbt(BYTE p0) {
  return OnRoute(&NvmeSSD::LlfOdbtUsb, &NvmeSSD::LlfOdbtIrstDriver, &NvmeSSD::LlfOdbtInboxDriver,
                 &NvmeSSD::LlfOdbtOfaDriver, p0);
}

int NvmeSSD::LlfOdbtUsb(BYTE p0) {
  return RunVendorUsb(L"NvmeSSD::LlfOdbtUsb", LlfOdbtRequest(p0));
}

int NvmeSSD::LlfOdbtIrstDriver(BYTE p0) { return RunVendorIrst(LlfOdbtRequest(p0)); }

int NvmeSSD::LlfOdbtInboxDriver(BYTE p0) { return RunVendorInbox(LlfOdbtRequest(p0)); }

int NvmeSSD::LlfOdbtOfaDriver(BYTE p0) { return RunVendorOfa(LlfOdbtRequest(p0)); }

int NvmeSSD::LlfEraseNand(BYTE p0) {
  return OnRoute(&NvmeSSD::LlfEraseNandUsb, &NvmeSSD::LlfEraseNandIrstDriver,
                 &NvmeSSD::LlfEraseNandInboxDriver, &NvmeSSD::LlfEraseNandOfaDriver, p0);
}

int NvmeSSD::LlfEraseNandUsb(BYTE p0) {
  return RunVendorUsb(L"NvmeSSD::LlfEraseNandUsb", LlfEraseNandRequest(p0));
}

int NvmeSSD::LlfEraseNandIrstDriver(BYTE p0) { return RunVendorIrst(LlfEraseNandRequest(p0)); }

int NvmeSSD::LlfEraseNandInboxDriver(BYTE p0) { return RunVendorInbox(LlfEraseNandRequest(p0)); }

int NvmeSSD::LlfEraseNandOfaDriver(BYTE p0) { return RunVendorOfa(LlfEraseNandRequest(p0)); }

// The block write takes the address first and the byte second, the reverse of LlfExecute.
int NvmeSSD::LlfWriteBlk(DWORD address, BYTE p0) {
  return OnRoute(&NvmeSSD::LlfWriteBlkUsb, &NvmeSSD::LlfWriteBlkIrstDriver,
                 &NvmeSSD::LlfWriteBlkInboxDriver, &NvmeSSD::LlfWriteBlkOfaDriver, address, p0);
}

int NvmeSSD::LlfWriteBlkUsb(DWORD address, BYTE p0) {
  return RunVendorUsb(L"NvmeSSD::LlfWriteBlkUsb", LlfWriteBlkRequest(address, p0));
}

int NvmeSSD::LlfWriteBlkIrstDriver(DWORD address, BYTE p0) {
  return RunVendorIrst(LlfWriteBlkRequest(address, p0));
}

int NvmeSSD::LlfWriteBlkInboxDriver(DWORD address, BYTE p0) {
  return RunVendorInbox(LlfWriteBlkRequest(address, p0));
}

int NvmeSSD::LlfWriteBlkOfaDriver(DWORD address, BYTE p0) {
  return RunVendorOfa(LlfWriteBlkRequest(address, p0));
}

// Execute takes its two bytes first and the address last.
int NvmeSSD::LlfExecute(BYTE p0, BYTE p1, DWORD address) {
  return OnRoute(&NvmeSSD::LlfExecuteUsb, &NvmeSSD::LlfExecuteIrstDriver,
                 &NvmeSSD::LlfExecuteInboxDriver, &NvmeSSD::LlfExecuteOfaDriver, p0, p1, address);
}

int NvmeSSD::LlfExecuteUsb(BYTE p0, BYTE p1, DWORD address) {
  return RunVendorUsb(L"NvmeSSD::LlfExecuteUsb", LlfExecuteRequest(p0, p1, address));
}

int NvmeSSD::LlfExecuteIrstDriver(BYTE p0, BYTE p1, DWORD address) {
  return RunVendorIrst(LlfExecuteRequest(p0, p1, address));
}

int NvmeSSD::LlfExecuteInboxDriver(BYTE p0, BYTE p1, DWORD address) {
  return RunVendorInbox(LlfExecuteRequest(p0, p1, address));
}

int NvmeSSD::LlfExecuteOfaDriver(BYTE p0, BYTE p1, DWORD address) {
  return RunVendorOfa(LlfExecuteRequest(p0, p1, address));
}

// Calibrate and init forward the same two parameter bytes on every route.
int NvmeSSD::LlfCalibrate(BYTE p0, BYTE p1) {
  return OnRoute(&NvmeSSD::LlfCalibrateUsb, &NvmeSSD::LlfCalibrateIrstDriver,
                 &NvmeSSD::LlfCalibrateInboxDriver, &NvmeSSD::LlfCalibrateOfaDriver, p0, p1);
}

int NvmeSSD::LlfCalibrateUsb(BYTE p0, BYTE p1) {
  return RunVendorUsb(L"NvmeSSD::LlfCalibrateUsb", LlfCalibrateRequest(p0, p1));
}

int NvmeSSD::LlfCalibrateIrstDriver(BYTE p0, BYTE p1) {
  return RunVendorIrst(LlfCalibrateRequest(p0, p1));
}

int NvmeSSD::LlfCalibrateInboxDriver(BYTE p0, BYTE p1) {
  return RunVendorInbox(LlfCalibrateRequest(p0, p1));
}

int NvmeSSD::LlfCalibrateOfaDriver(BYTE p0, BYTE p1) {
  return RunVendorOfa(LlfCalibrateRequest(p0, p1));
}

int NvmeSSD::LlfAll() {
  return OnRoute(&NvmeSSD::LlfAllUsb, &NvmeSSD::LlfAllIrstDriver, &NvmeSSD::LlfAllInboxDriver,
                 &NvmeSSD::LlfAllOfaDriver);
}

int NvmeSSD::LlfAllUsb() { return RunVendorUsb(L"NvmeSSD::LlfAllUsb", LlfAllRequest()); }

int NvmeSSD::LlfAllIrstDriver() { return RunVendorIrst(LlfAllRequest()); }

int NvmeSSD::LlfAllInboxDriver() { return RunVendorInbox(LlfAllRequest()); }

int NvmeSSD::LlfAllOfaDriver() { return RunVendorOfa(LlfAllRequest()); }

int NvmeSSD::LlfInit(BYTE p0, BYTE p1) {
  return OnRoute(&NvmeSSD::LlfInitUsb, &NvmeSSD::LlfInitIrstDriver, &NvmeSSD::LlfInitInboxDriver,
                 &NvmeSSD::LlfInitOfaDriver, p0, p1);
}

int NvmeSSD::LlfInitUsb(BYTE p0, BYTE p1) {
  return RunVendorUsb(L"NvmeSSD::LlfInitUsb", LlfInitRequest(p0, p1));
}

int NvmeSSD::LlfInitIrstDriver(BYTE p0, BYTE p1) { return RunVendorIrst(LlfInitRequest(p0, p1)); }

int NvmeSSD::LlfInitInboxDriver(BYTE p0, BYTE p1) { return RunVendorInbox(LlfInitRequest(p0, p1)); }

int NvmeSSD::LlfInitOfaDriver(BYTE p0, BYTE p1) { return RunVendorOfa(LlfInitRequest(p0, p1)); }

// On Intel RST this request has an empty data area; the other routes use the common step request.
int NvmeSSD::LlfReadId(BYTE p0, BYTE p1) {
  return OnRoute(&NvmeSSD::LlfReadIdUsb, &NvmeSSD::LlfReadIdIrstDriver,
                 &NvmeSSD::LlfReadIdInboxDriver, &NvmeSSD::LlfReadIdOfaDriver, p0, p1);
}

int NvmeSSD::LlfReadIdUsb(BYTE p0, BYTE p1) {
  return RunVendorUsb(L"NvmeSSD::LlfReadIdUsb", LlfReadIdRequest(p0, p1));
}

int NvmeSSD::LlfReadIdIrstDriver(BYTE p0, BYTE p1) {
  return RunVendorIrst(LlfReadIdRequest(p0, p1));
}

int NvmeSSD::LlfReadIdInboxDriver(BYTE p0, BYTE p1) {
  return RunVendorInbox(LlfReadIdRequest(p0, p1));
}

int NvmeSSD::LlfReadIdOfaDriver(BYTE p0, BYTE p1) { return RunVendorOfa(LlfReadIdRequest(p0, p1)); }

// `buffer` must hold `length` bytes on every route, because all of them build the request from the
// same arguments.
int NvmeSSD::LlfSsdInfo(WORD param, DWORD length, BYTE* buffer) {
  return OnRoute(&NvmeSSD::LlfSsdInfoUsb, &NvmeSSD::LlfSsdInfoIrstDriver,
                 &NvmeSSD::LlfSsdInfoInboxDriver, &NvmeSSD::LlfSsdInfoOfaDriver, param, length,
                 buffer);
}

int NvmeSSD::LlfSsdInfoUsb(WORD param, DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::LlfSsdInfoUsb", LlfSsdInfoRequest(param, length, buffer));
}

int NvmeSSD::LlfSsdInfoIrstDriver(WORD param, DWORD length, BYTE* buffer) {
  return RunVendorIrst(LlfSsdInfoRequest(param, length, buffer));
}

int NvmeSSD::LlfSsdInfoInboxDriver(WORD param, DWORD length, BYTE* buffer) {
  return RunVendorInbox(LlfSsdInfoRequest(param, length, buffer));
}

int NvmeSSD::LlfSsdInfoOfaDriver(WORD param, DWORD length, BYTE* buffer) {
  return RunVendorOfa(LlfSsdInfoRequest(param, length, buffer));
}

// Reads the progress of the last step started; the caller chooses the length.
int NvmeSSD::LlfResp(DWORD length, BYTE* buffer) {
  return OnRoute(&NvmeSSD::LlfRespUsb, &NvmeSSD::LlfRespIrstDriver, &NvmeSSD::LlfRespInboxDriver,
                 &NvmeSSD::LlfRespOfaDriver, length, buffer);
}

int NvmeSSD::LlfRespUsb(DWORD length, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::LlfRespUsb", LlfRespRequest(length, buffer));
}

int NvmeSSD::LlfRespIrstDriver(DWORD length, BYTE* buffer) {
  return RunVendorIrst(LlfRespRequest(length, buffer));
}

int NvmeSSD::LlfRespInboxDriver(DWORD length, BYTE* buffer) {
  return RunVendorInbox(LlfRespRequest(length, buffer));
}

int NvmeSSD::LlfRespOfaDriver(DWORD length, BYTE* buffer) {
  return RunVendorOfa(LlfRespRequest(length, buffer));
}

// The table size comes from count, so byteLength must cover BlockBytes(count) for the read to fit.
int NvmeSSD::LlfGetDbt(WORD count, DWORD byteLength, BYTE* buffer) {
  return OnRoute(&NvmeSSD::LlfGetDbtUsb, &NvmeSSD::LlfGetDbtIrstDriver,
                 &NvmeSSD::LlfGetDbtInboxDriver, &NvmeSSD::LlfGetDbtOfaDriver, count, byteLength,
                 buffer);
}

int NvmeSSD::LlfGetDbtUsb(WORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorUsb(L"NvmeSSD::LlfGetDbtUsb", LlfGetDbtRequest(count, byteLength, buffer));
}

int NvmeSSD::LlfGetDbtIrstDriver(WORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorIrst(LlfGetDbtRequest(count, byteLength, buffer));
}

int NvmeSSD::LlfGetDbtInboxDriver(WORD count, DWORD byteLength, BYTE* buffer) {
  return RunVendorInbox(LlfGetDbtRequest(count, byteLength, buffer));
}

int NvmeSSD::LlfGetDbtOfaDriver(WORD count, DWORD byteLength, BYTE* buffer) {
  // Like every LLF route method, this returns the runner's result unchanged.
  return RunVendorOfa(LlfGetDbtRequest(count, byteLength, buffer));
}
