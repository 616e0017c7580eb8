// The frame shared by the two export families (ExportFrame.h).
#include "exports/ExportFrame.h"

NvmeSSD* ExportFrame::Slot(int slot) {
  NvmeSSD* device = DeviceSlot(slot);
  if (device == nullptr) Assign(kOpenRefusal);
  return device;
}

NvmeSSD* ExportFrame::Open(int slot) {
  NvmeSSD* device = DeviceSlot(slot);
  if (device != nullptr && device->IsOpen()) return device;
  Assign(kOpenRefusal);
  return nullptr;
}

NvmeSSD* ExportFrame::DiskOpen(int slot, const wchar_t* refusal) {
  NvmeSSD* device = DeviceSlot(slot);
  if (device != nullptr && device->IsDiskOpen()) return device;
  // A slot outside the table is refused as unopened, whatever the check.
  Assign(device != nullptr ? refusal : kOpenRefusal);
  return nullptr;
}

bool ExportFrame::Check(bool holds, const wchar_t* refusal) {
  if (!holds) Assign(refusal);
  return holds;
}

int ExportFrame::Result(int result, const wchar_t* failure) {
  if (result == 0) Assign(failure);
  return result;
}

int ExportFrame::ResultWithLastError(int result, const wchar_t* format) {
  if (result == 0 && m_errorText != nullptr) {
    // Read before anything else can change it.
    const DWORD error = GetLastError();
    m_errorText->Format(format, error);
  }
  return result;
}

void ExportFrame::Assign(const wchar_t* text) {
  if (m_errorText != nullptr) *m_errorText = text;
}
