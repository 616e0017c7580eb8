// The second family's exports of the low-level format steps and raw NAND operations.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Exposes the second family's low-level format steps and raw NAND operations, each as a wrapper
// that passes the caller's CString pointer and every other argument, in the same order, to the
// matching frame function and returns its int result unchanged. The Llf wrappers drop the
// underscores of their export names to form the frame name, for example Nvme_Llf_All forwards to
// frame::LlfAll. Most NAND wrappers address the flash by channel, ce and die, and the read and
// write variants add a count, a spare value and a data buffer. No argument is validated at this
// layer.
QRX_EXPORT int Nvme_Llf_All(CString* errorText, int slot) { return frame::LlfAll(errorText, slot); }

QRX_EXPORT int Nvme_Llf_Calibrate(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return frame::LlfCalibrate(errorText, p0, p1, slot);
}

QRX_EXPORT int Nvme_Llf_EraseNand(CString* errorText, BYTE p0, int slot) {
  return frame::LlfEraseNand(errorText, p0, slot);
}

QRX_EXPORT int Nvme_Llf_Execute(CString* errorText, BYTE p0, BYTE p1, DWORD cdw12, int slot) {
  return frame::LlfExecute(errorText, p0, p1, cdw12, slot);
}

QRX_EXPORT int Nvme_Llf_FwUpdate(CString* errorText, int slot) {
  return frame::LlfFwUpdate(errorText, slot);
}

// count and byteLength are forwarded separately; neither is checked against the other or against
// buffer here.
QRX_EXPORT int Nvme_Llf_GetDbt(CString* errorText, WORD count, DWORD byteLength, void* buffer,
                               int slot) {
  return frame::LlfGetDbt(errorText, count, byteLength, buffer, slot);
}

QRX_EXPORT int Nvme_Llf_Init(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return frame::LlfInit(errorText, p0, p1, slot);
}

QRX_EXPORT int Nvme_Llf_Odbt(CString* errorText, BYTE p0, int slot) {
  return frame::LlfOdbt(errorText, p0, slot);
}

QRX_EXPORT int Nvme_Llf_ReadId(CString* errorText, BYTE p0, BYTE p1, int slot) {
  return frame::LlfReadId(errorText, p0, p1, slot);
}

// buffer and length are passed together, so frame::LlfResp receives the caller's own size for the
// response area.
QRX_EXPORT int Nvme_Llf_Resp(CString* errorText, DWORD length, void* buffer, int slot) {
  return frame::LlfResp(errorText, length, buffer, slot);
}

QRX_EXPORT int Nvme_Llf_SsdInfo(CString* errorText, WORD param, DWORD length, void* buffer,
                                int slot) {
  return frame::LlfSsdInfo(errorText, param, length, buffer, slot);
}

QRX_EXPORT int Nvme_Llf_WriteBlk(CString* errorText, DWORD address, BYTE p0, int slot) {
  return frame::LlfWriteBlk(errorText, address, p0, slot);
}

QRX_EXPORT int Nvme_NandConfig(CString* errorText, WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4,
                               int slot) {
  return frame::NandConfig(errorText, p0, p1, p2, p3, p4, slot);
}

QRX_EXPORT int Nvme_NandErase(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                              int slot) {
  return frame::NandErase(errorText, channel, ce, die, p4, p5, slot);
}

// The feature value comes back only through out, whose size is not passed; NandSetFeature instead
// takes the value as a DWORD.
QRX_EXPORT int Nvme_NandGetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                                   BYTE feature, void* out, int slot) {
  return frame::NandGetFeature(errorText, channel, ce, die, feature, out, slot);
}

// NandRead, NandSoftRead and NandWrite share one layout with p6 before count, while NandReadRetry
// and NandWritePowerCut put count right after p5; since many parameters share a type, a swapped
// argument would still compile.
QRX_EXPORT int Nvme_NandRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                             BYTE p6, WORD count, DWORD p8, DWORD spare, void* buffer, int slot) {
  return frame::NandRead(errorText, channel, ce, die, p4, p5, p6, count, p8, spare, buffer, slot);
}

QRX_EXPORT int Nvme_NandReadId(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length,
                               void* buffer, int slot) {
  return frame::NandReadId(errorText, channel, ce, die, length, buffer, slot);
}

QRX_EXPORT int Nvme_NandReadPara(CString* errorText, BYTE channel, BYTE ce, BYTE die, DWORD length,
                                 void* buffer, int slot) {
  return frame::NandReadPara(errorText, channel, ce, die, length, buffer, slot);
}

// Here p7 is a BYTE and p8 a DWORD, both after count, unlike the NandRead layout.
QRX_EXPORT int Nvme_NandReadRetry(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4,
                                  WORD p5, WORD count, BYTE p7, DWORD p8, DWORD spare, void* buffer,
                                  int slot) {
  return frame::NandReadRetry(errorText, channel, ce, die, p4, p5, count, p7, p8, spare, buffer,
                              slot);
}

QRX_EXPORT int Nvme_NandReset(CString* errorText, int slot) {
  return frame::NandReset(errorText, slot);
}

QRX_EXPORT int Nvme_NandSetFeature(CString* errorText, BYTE channel, BYTE ce, BYTE die,
                                   BYTE feature, DWORD value, int slot) {
  return frame::NandSetFeature(errorText, channel, ce, die, feature, value, slot);
}

QRX_EXPORT int Nvme_NandSoftRead(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4,
                                 WORD p5, BYTE p6, WORD count, DWORD p8, DWORD spare, void* buffer,
                                 int slot) {
  return frame::NandSoftRead(errorText, channel, ce, die, p4, p5, p6, count, p8, spare, buffer,
                             slot);
}

QRX_EXPORT int Nvme_NandTest(CString* errorText, int slot) {
  return frame::NandTest(errorText, slot);
}

QRX_EXPORT int Nvme_NandWrite(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5,
                              BYTE p6, WORD count, DWORD p8, DWORD spare, const void* buffer,
                              int slot) {
  return frame::NandWrite(errorText, channel, ce, die, p4, p5, p6, count, p8, spare, buffer, slot);
}

// p7 is a DWORD and p8 a BYTE, the reverse of NandReadRetry, and buffer is const as in NandWrite,
// so this wrapper cannot pass data back through it.
QRX_EXPORT int Nvme_NandWritePowerCut(CString* errorText, BYTE channel, BYTE ce, BYTE die, WORD p4,
                                      WORD p5, WORD count, DWORD p7, BYTE p8, DWORD spare,
                                      const void* buffer, int slot) {
  return frame::NandWritePowerCut(errorText, channel, ce, die, p4, p5, count, p7, p8, spare, buffer,
                                  slot);
}
