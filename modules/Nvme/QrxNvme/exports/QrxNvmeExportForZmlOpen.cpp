// The second family's opens (it has no scans: its hosts find drives
// through these).
#include "exports/Frames.h"
#include "exports/QrxNvmeExport.h"

QRX_EXPORT int Nvme_Open(CString* errorText, int index) { return frame::Open(errorText, index); }

QRX_EXPORT int Nvme_OpenDisk(CString* errorText, int index) {
  return frame::OpenDisk(errorText, index);
}

QRX_EXPORT int Nvme_OpenByNum(CString* errorText, int diskNumber) {
  return frame::OpenAnyByNum(errorText, diskNumber);
}

QRX_EXPORT int Nvme_OpenDiskByNum(CString* errorText, int diskNumber) {
  return frame::OpenDiskByNum(errorText, diskNumber);
}
