// The second family's exports of the library's own calls: slots, the USB mode, the rescan and the
// conversions.
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

QRX_EXPORT int Nvme_Close(CString* errorText, int slot) { return frame::Close(errorText, slot); }

QRX_EXPORT int Nvme_SetUsbMode(int on) { return frame::SetUsbMode(on); }

QRX_EXPORT int Nvme_Rescan(CString* errorText) { return frame::Rescan(errorText); }

QRX_EXPORT int Nvme_ConfigToBin(CString* errorText, const char* iniFile, const char* binFile) {
  return frame::ConfigToBin(errorText, iniFile, binFile);
}

QRX_EXPORT int Nvme_ParseParameter(CString* errorText, const char* mapFile, const char* paramFile,
                                   const char* outFile) {
  return frame::ParseParameter(errorText, mapFile, paramFile, outFile);
}
