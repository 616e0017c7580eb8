// The first family's exports of the library's own calls: slots, the USB mode, the rescan and the
// conversions.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

QRX_EXPORT int NvmeClose(int slot) { return frame::Close(nullptr, slot); }

QRX_EXPORT int NvmeCloseEnable(int slot) { return frame::CloseEnable(nullptr, slot); }

QRX_EXPORT int NvmeSetUsbMode(int on) { return frame::SetUsbMode(on); }

QRX_EXPORT int NvmeRescan() { return frame::Rescan(nullptr); }

QRX_EXPORT int NvmeConfigToBin(const char* iniFile, const char* binFile) {
  return frame::ConfigToBin(nullptr, iniFile, binFile);
}

QRX_EXPORT int NvmeParseParameter(const char* mapFile, const char* paramFile, const char* outFile) {
  return frame::ParseParameter(nullptr, mapFile, paramFile, outFile);
}

QRX_EXPORT int NvmeGetEraseParameter(DWORD* first, DWORD* second, WORD* third) {
  return frame::GetEraseParameter(first, second, third);
}
