// The first family's exports of the low-level format steps and raw NAND operations.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

// Every export here belongs to the first family. Each takes no errorText, passes nullptr in that
// place to the frame function of the same name without the Nvme prefix, and returns that
// function's int.
QRX_EXPORT int NvmeLlfAll(int slot) { return frame::LlfAll(nullptr, slot); }

QRX_EXPORT int NvmeLlfCalibrate(BYTE p0, BYTE p1, int slot) {
  return frame::LlfCalibrate(nullptr, p0, p1, slot);
}

QRX_EXPORT int NvmeLlfEraseNand(BYTE p0, int slot) {
  return frame::LlfEraseNand(nullptr, p0, slot);
}

// The DWORD cdw12 follows the two BYTEs in both this export and the frame call.
QRX_EXPORT int NvmeLlfExecute(BYTE p0, BYTE p1, DWORD cdw12, int slot) {
  return frame::LlfExecute(nullptr, p0, p1, cdw12, slot);
}

QRX_EXPORT int NvmeLlfFwUpdate(int slot) { return frame::LlfFwUpdate(nullptr, slot); }

// count is a WORD, so at most 0xFFFF can be passed; byteLength is a separate DWORD.
QRX_EXPORT int NvmeLlfGetDbt(WORD count, DWORD byteLength, void* buffer, int slot) {
  return frame::LlfGetDbt(nullptr, count, byteLength, buffer, slot);
}

QRX_EXPORT int NvmeLlfInit(BYTE p0, BYTE p1, int slot) {
  return frame::LlfInit(nullptr, p0, p1, slot);
}

QRX_EXPORT int NvmeLlfOdbt(BYTE p0, int slot) { return frame::LlfOdbt(nullptr, p0, slot); }

QRX_EXPORT int NvmeLlfReadId(BYTE p0, BYTE p1, int slot) {
  return frame::LlfReadId(nullptr, p0, p1, slot);
}

QRX_EXPORT int NvmeLlfResp(DWORD length, void* buffer, int slot) {
  return frame::LlfResp(nullptr, length, buffer, slot);
}

QRX_EXPORT int NvmeLlfSsdInfo(WORD param, DWORD length, void* buffer, int slot) {
  return frame::LlfSsdInfo(nullptr, param, length, buffer, slot);
}

QRX_EXPORT int NvmeLlfWriteBlk(DWORD address, BYTE p0, int slot) {
  return frame::LlfWriteBlk(nullptr, address, p0, slot);
}

// The mixed widths (two WORDs, a DWORD, then two BYTEs) are forwarded position for position.
QRX_EXPORT int NvmeNandConfig(WORD p0, WORD p1, DWORD p2, BYTE p3, BYTE p4, int slot) {
  return frame::NandConfig(nullptr, p0, p1, p2, p3, p4, slot);
}

QRX_EXPORT int NvmeNandErase(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, int slot) {
  return frame::NandErase(nullptr, channel, ce, die, p4, p5, slot);
}

QRX_EXPORT int NvmeNandGetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, void* out,
                                  int slot) {
  return frame::NandGetFeature(nullptr, channel, ce, die, feature, out, slot);
}

// The eleven arguments go on in the same order, with the BYTE p6 placed before the WORD count.
QRX_EXPORT int NvmeNandRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                            DWORD p8, DWORD spare, void* buffer, int slot) {
  return frame::NandRead(nullptr, channel, ce, die, p4, p5, p6, count, p8, spare, buffer, slot);
}

QRX_EXPORT int NvmeNandReadId(BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
                              int slot) {
  return frame::NandReadId(nullptr, channel, ce, die, length, buffer, slot);
}

QRX_EXPORT int NvmeNandReadPara(BYTE channel, BYTE ce, BYTE die, DWORD length, void* buffer,
                                int slot) {
  return frame::NandReadPara(nullptr, channel, ce, die, length, buffer, slot);
}

// NandReadRetry puts count before the BYTE p7, whereas NandRead puts its BYTE before count.
// Callers must match each signature separately, because values of the wrong width are converted
// without any warning at the call.
QRX_EXPORT int NvmeNandReadRetry(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                 BYTE p7, DWORD p8, DWORD spare, void* buffer, int slot) {
  return frame::NandReadRetry(nullptr, channel, ce, die, p4, p5, count, p7, p8, spare, buffer,
                              slot);
}

QRX_EXPORT int NvmeNandReset(int slot) { return frame::NandReset(nullptr, slot); }

QRX_EXPORT int NvmeNandSetFeature(BYTE channel, BYTE ce, BYTE die, BYTE feature, DWORD value,
                                  int slot) {
  return frame::NandSetFeature(nullptr, channel, ce, die, feature, value, slot);
}

// Same parameter order as NandRead.
QRX_EXPORT int NvmeNandSoftRead(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6,
                                WORD count, DWORD p8, DWORD spare, void* buffer, int slot) {
  return frame::NandSoftRead(nullptr, channel, ce, die, p4, p5, p6, count, p8, spare, buffer, slot);
}

QRX_EXPORT int NvmeNandTest(int slot) { return frame::NandTest(nullptr, slot); }

// Mirrors NandRead with a const buffer.
QRX_EXPORT int NvmeNandWrite(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, BYTE p6, WORD count,
                             DWORD p8, DWORD spare, const void* buffer, int slot) {
  return frame::NandWrite(nullptr, channel, ce, die, p4, p5, p6, count, p8, spare, buffer, slot);
}

// The order differs again: count, then a DWORD p7, then a BYTE p8, the reverse of the widths in
// NandReadRetry.
QRX_EXPORT int NvmeNandWritePowerCut(BYTE channel, BYTE ce, BYTE die, WORD p4, WORD p5, WORD count,
                                     DWORD p7, BYTE p8, DWORD spare, const void* buffer, int slot) {
  return frame::NandWritePowerCut(nullptr, channel, ce, die, p4, p5, count, p7, p8, spare, buffer,
                                  slot);
}
