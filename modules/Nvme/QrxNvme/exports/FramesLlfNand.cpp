// Frames of the low-level format steps and of the raw NAND operations.
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

namespace {

// One text serves both fields, so the caller is not told whether channel or ce was out of range.
constexpr const wchar_t* kChannelRefusal = L"Parameter (ch or ce) error, fail!";
// Used only when a page transfer asks for zero pages.
constexpr const wchar_t* kPageCountRefusal = L"Parameter (pagenum) error, fail!";

// A NAND address names one of 16 channels and 16 chip enables.
bool NandAddressHolds(ExportFrame& frame, BYTE channel, BYTE ce) {
  // Both must be 0 to 15: channel 15 with ce 3 passes, while channel 16 is refused. die is never
  // tested by any frame here.
  return frame.Check(channel < 16 && ce < 16, kChannelRefusal);
}

// The page transfers also need a page count, tested after the address.
bool NandPagesHold(ExportFrame& frame, BYTE channel, BYTE ce, WORD count) {
  // The && stops at a bad address, so a call with channel 20 and count 0 reports the channel
  // refusal, not the page count.
  return NandAddressHolds(frame, channel, ce) && frame.Check(count != 0, kPageCountRefusal);
}

}  // namespace

// OnOpenDevice frames pass their arguments through untested; only the frames that build an
// ExportFrame themselves check anything.
int LlfAll(CString* errorText, int slot) { return OnOpenDevice(errorText, slot, &NvmeSSD::LlfAll); }

int LlfCalibrate(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfCalibrate, p0, p1);
}

int LlfEraseNand(CString* errorText, BYTE p0, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfEraseNand, p0);
}

int LlfExecute(CString* errorText, BYTE p0, BYTE p1, DWORD cdw12, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfExecute, p0, p1, cdw12);
}

int LlfFwUpdate(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfFwUpdate);
}

// count and byteLength reach the device untested, unlike the zero-length refusal in LlfResp and
// LlfSsdInfo.
int LlfGetDbt(CString* errorText, WORD count, DWORD byteLength, void* buffer, int slot) {
  // Every buffer-taking frame in this group passes its buffer through Bytes before the device
  // call.
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfGetDbt, count, byteLength, Bytes(buffer));
}

int LlfInit(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfInit, p0, p1);
}

int LlfOdbt(CString* errorText, BYTE p0, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfOdbt, p0);
}

int LlfReadId(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfReadId, p0, p1);
}

int LlfResp(CString* errorText, DWORD length, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // Zero length is refused before the device is called; a null buffer is not tested.
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->LlfResp(length, Bytes(buffer)));
}

int LlfSsdInfo(CString* errorText, WORD param, DWORD length, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
  return frame.Result(device->LlfSsdInfo(param, length, Bytes(buffer)));
}

int LlfWriteBlk(CString* errorText, DWORD address, BYTE p0, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::LlfWriteBlk, address, p0);
}

// None of the five configuration values is range-checked here.
int NandConfig(CString* errorText, WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::NandConfig, p0, p1, p2, p3, p4);
}

int NandErase(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // Erase and the single-value feature calls need only a valid address; p4 and p5 go through
  // unchecked.
  if (device == nullptr || !NandAddressHolds(frame, channel, ce)) return 0;
  return frame.Result(device->NandErase(channel, ce, die, p4, p5));
}

int NandGetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die, BYTE feature, void* out,
                   int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandAddressHolds(frame, channel, ce)) return 0;
  // out has no length, so its size is left to the device object.
  return frame.Result(device->NandGetFeature(channel, ce, die, feature, Bytes(out)));
}

int NandRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
             WORD count, DWORD p8, DWORD spare, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // Page transfers check the address, then a nonzero count; p4, p5, p6, p8 and spare pass
  // untested.
  if (device == nullptr || !NandPagesHold(frame, channel, ce, count)) return 0;
  return frame.Result(
      device->NandRead(channel, ce, die, p4, p5, p6, count, p8, spare, Bytes(buffer)));
}

int NandReadId(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
               int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  // length is not checked, unlike in LlfResp; only channel and ce are.
  if (device == nullptr || !NandAddressHolds(frame, channel, ce)) return 0;
  return frame.Result(device->NandReadId(channel, ce, die, length, Bytes(buffer)));
}

int NandReadPara(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
                 int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandAddressHolds(frame, channel, ce)) return 0;
  return frame.Result(device->NandReadPara(channel, ce, die, length, Bytes(buffer)));
}

int NandReadRetry(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                  BYTE p7, DWORD p8, DWORD spare, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandPagesHold(frame, channel, ce, count)) return 0;
  // The argument order differs from NandRead: count comes before the BYTE p7, whereas NandRead
  // puts its BYTE p6 first.
  return frame.Result(
      device->NandReadRetry(channel, ce, die, p4, p5, count, p7, p8, spare, Bytes(buffer)));
}

int NandReset(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::NandReset);
}

int NandSetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value,
                   int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandAddressHolds(frame, channel, ce)) return 0;
  // value is passed whole; only the address is checked.
  return frame.Result(device->NandSetFeature(channel, ce, die, feature, value));
}

int NandSoftRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                 WORD count, DWORD p8, DWORD spare, void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandPagesHold(frame, channel, ce, count)) return 0;
  // Same checks as NandRead, with the same argument order.
  return frame.Result(
      device->NandSoftRead(channel, ce, die, p4, p5, p6, count, p8, spare, Bytes(buffer)));
}

int NandTest(CString* errorText, int slot) {
  return OnOpenDevice(errorText, slot, &NvmeSSD::NandTest);
}

int NandWrite(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
              WORD count, DWORD p8, DWORD spare, const void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandPagesHold(frame, channel, ce, count)) return 0;
  // The write takes a const buffer but is gated exactly as the reads are.
  return frame.Result(
      device->NandWrite(channel, ce, die, p4, p5, p6, count, p8, spare, Bytes(buffer)));
}

int NandWritePowerCut(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                      WORD count, DWORD p7, BYTE p8, DWORD spare, const void* buffer, int slot) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  if (device == nullptr || !NandPagesHold(frame, channel, ce, count)) return 0;
  // Here count precedes a DWORD p7 and a BYTE p8, an order found in no other transfer above.
  return frame.Result(
      device->NandWritePowerCut(channel, ce, die, p4, p5, count, p7, p8, spare, Bytes(buffer)));
}

}  // namespace frame
