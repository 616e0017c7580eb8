// Frames of the library's own calls: closing slots, the USB mode, the
// device rescan and the file conversions.
#include "common/DeviceLog.h"
#include "convert/Conversions.h"
#include "discovery/DeviceOperation.h"
#include "exports/ExportFrame.h"
#include "exports/Frames.h"

namespace frame {

int Close(CString* errorText, int slot) {
  // No open check: closing a closed slot is harmless and answers 1.
  NvmeSSD* device = ExportFrame(errorText).Slot(slot);
  return device != nullptr ? device->Close() : 0;
}

int CloseEnable(CString* errorText, int slot) {
  NvmeSSD* device = ExportFrame(errorText).Slot(slot);
  if (device == nullptr) return 0;
  device->SetCloseEnable(1);
  return 1;
}

int SetUsbMode(int on) {
  ::SetUsbMode(on);
  return 1;
}

int Rescan(CString* errorText) {
  const int result = DeviceOperation::RescanDevices() ? 1 : 0;
  if (errorText == nullptr) return result;
  // A host with an error text learns the outcome from the text alone.
  *errorText = result != 0 ? kSuccess : kFailure;
  return 1;
}

int ConfigToBin(CString* errorText, const char* iniFile, const char* binFile) {
  CString failure;
  const int result = ConvertConfigToBin(iniFile, binFile, failure);
  ExportFrame(errorText).Assign(result != 0 ? CString(kSuccess) : failure);
  return result;
}

int ParseParameter(CString* errorText, const char* mapFile, const char* paramFile,
                   const char* outFile) {
  CString failure;
  // Only the first family starts from cleared erase parameters; the
  // second clears them when the listing reaches them.
  const bool zeroEraseFirst = errorText == nullptr;
  const int result = ConvertParameterListing(mapFile, paramFile, outFile, zeroEraseFirst, failure);
  if (result != 0) return result;
  if (errorText != nullptr)
    *errorText = failure;
  else
    QRX_LOG(L"%s\n", failure.GetString());
  return result;
}

int GetEraseParameter(DWORD* first, DWORD* second, WORD* third) {
  const EraseParameters& values = EraseParameterValues();
  if (values.first == 0 || values.second == 0) return 0;
  if (first != nullptr) *first = values.first;
  if (second != nullptr) *second = values.second;
  if (third != nullptr) *third = values.third;
  return 1;
}

}  // namespace frame
