// The frame of a slot export, written once for both export families.
//
// Every operation the library exports is one frame function (Frames.h) that
// takes an optional error-text sink first, then the export's arguments, the
// device slot last. The first family passes nullptr and reads only the
// result; the second family passes the caller's text, which the frame
// replaces (never appends to) when it refuses the call or the operation
// fails, and leaves untouched on success unless the operation says
// otherwise. A frame function runs, in this order:
//   1. the slot's object, refused outside 0..15;
//   2. the open check (controller/bridge open, or disk open);
//   3. the argument checks, in the order the export documents;
//   4. the operation, whose result is returned unchanged.
// A refusal returns 0 and sends nothing to the drive.
//
// Writing a frame function:
//   int frame::Example(CString* errorText, DWORD length, void* buffer, int slot) {
//     ExportFrame frame(errorText);
//     NvmeSSD* device = frame.Open(slot);
//     if (device == nullptr || !frame.Check(length != 0, kLengthRefusal)) return 0;
//     return frame.Result(device->Example(length, buffer));
//   }
// A frame without argument checks is one call of OnOpenDevice or
// OnDiskDevice (below).
#pragma once

#include <afxstr.h>
#include <windows.h>

#include <utility>

#include "device/NvmeSSD.h"

// Texts of the second family.
inline constexpr const wchar_t* kOpenRefusal = L"Please open the device first, fail!";
inline constexpr const wchar_t* kDiskOpenRefusal =
    L"Please check the nvme disk, and open it first, fail!";
inline constexpr const wchar_t* kFailure = L"fail";
inline constexpr const wchar_t* kPageFailure = L"fail!";
inline constexpr const wchar_t* kSuccess = L"Succeed";
inline constexpr const wchar_t* kSectorCountRefusal = L"Parameter(secNum) error, fail!";
inline constexpr const wchar_t* kLengthRefusal = L"Parameter(length) error, fail!";

class ExportFrame {
 public:
  explicit ExportFrame(CString* errorText) : m_errorText(errorText) {}

  // The slot's object whatever its state; nullptr (with the open refusal)
  // outside 0..15.
  [[nodiscard]] NvmeSSD* Slot(int slot);
  // The slot's object when its controller or bridge is open, else nullptr
  // with the open refusal.
  [[nodiscard]] NvmeSSD* Open(int slot);
  // The slot's object when its disk is open, else nullptr with `refusal`
  // (the open refusal unless the operation names the disk's own).
  [[nodiscard]] NvmeSSD* DiskOpen(int slot, const wchar_t* refusal = kOpenRefusal);
  // Whether an argument check holds; when not, assigns `refusal`.
  bool Check(bool holds, const wchar_t* refusal);
  // The operation's result, unchanged; a 0 assigns `failure`.
  int Result(int result, const wchar_t* failure = kFailure);
  // The same, the failure text formatted with the Windows last error
  // (`format` takes it as its one %u).
  int ResultWithLastError(int result, const wchar_t* format);
  // Replaces the caller's text (nothing for the first family).
  void Assign(const wchar_t* text);
  void Assign(const CString& text) { Assign(text.GetString()); }

 private:
  CString* m_errorText;
};

// The vendor operations take their buffers as bytes; those that send a
// buffer only read it.
inline BYTE* Bytes(void* buffer) { return static_cast<BYTE*>(buffer); }
inline BYTE* Bytes(const void* buffer) {
  return const_cast<BYTE*>(static_cast<const BYTE*>(buffer));
}

// A frame whose only check is the open check.
template <typename... Params, typename... Args>
int OnOpenDevice(CString* errorText, int slot, int (NvmeSSD::*operation)(Params...),
                 Args&&... args) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.Open(slot);
  return device != nullptr ? frame.Result((device->*operation)(std::forward<Args>(args)...)) : 0;
}

// A frame whose only check is the disk-open check; `refusal` and `failure`
// are the texts of the operation.
template <typename... Params, typename... Args>
int OnDiskDevice(CString* errorText, const wchar_t* refusal, const wchar_t* failure, int slot,
                 int (NvmeSSD::*operation)(Params...), Args&&... args) {
  ExportFrame frame(errorText);
  NvmeSSD* device = frame.DiskOpen(slot, refusal);
  return device != nullptr
             ? frame.Result((device->*operation)(std::forward<Args>(args)...), failure)
             : 0;
}
