// The PCIe link-power and configuration-space exports (see the header).
#include "exports/QrxNvmeExportPcie.h"

#include "common/DeviceLog.h"
#include "device/NvmeSSD.h"
#include "device/PcieCapabilityWalk.h"
#include "discovery/ProxyDriverClient.h"

namespace {

// A PCIe bus, device and function triple, held as ints, the form that ReadConfig and WriteConfig
// hand to the QrxPpx config-space calls.
struct Bdf {
  int bus = 0;
  int device = 0;
  int function = 0;
};

// The slot's drive when it was opened as a PCIe controller, else nullptr:
// only then are its and its parent's bus, device and function known.
NvmeSSD* PcieSlot(int slot) {
  NvmeSSD* ssd = DeviceSlot(slot);
  // The slot must be non-null, open and opened as a PCIe controller; an unopened or non-PCIe slot
  // yields nullptr, which every caller turns into a refusal or 0.
  return ssd != nullptr && ssd->IsOpen() && ssd->IsPcieControllerOpen() ? ssd : nullptr;
}

Bdf ControllerOf(const NvmeSSD& ssd) {
  // The outputs start at zero and are narrowed from DWORD to int after the getter call.
  DWORD bus = 0, device = 0, function = 0;
  ssd.GetControllerBdf(bus, device, function);
  return {static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function)};
}

Bdf ParentOf(const NvmeSSD& ssd) {
  DWORD bus = 0, device = 0, function = 0;
  ssd.GetParentBdf(bus, device, function);
  return {static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function)};
}

// Wraps the driver call with a null final argument; callers treat a zero BOOL as failure.
BOOL ReadConfig(const Bdf& f, BYTE* buffer, int offset, int length) {
  return QrxPpxReadPcieConfigSpace(f.bus, f.device, f.function, buffer, offset, length, nullptr);
}

BOOL WriteConfig(const Bdf& f, const BYTE* bytes, int offset, int length) {
  return QrxPpxWritePcieConfigSpace(f.bus, f.device, f.function, bytes, offset, length, nullptr);
}

// An argument refused before the driver is installed, so nothing is sent.
constexpr const wchar_t* kValueRefusal = L"Value invalid, fail!";
// The configuration header the read exports copy: bytes 0..255.
constexpr int kHeaderBytes = 256;

// A length with no buffer to take or give the bytes.
bool NoBuffer(const void* buffer, DWORD length) { return buffer == nullptr && length != 0; }

// How a call of either family ends: the first family traces its failures;
// the second assigns the error text and removes the driver it started.
class PcieCall {
 public:
  // secondFamily fixes the reporting style for the whole call. errorText may be null, in which
  // case nothing is ever assigned.
  explicit PcieCall(CString* errorText, bool secondFamily)
      : errorText_(errorText), second_(secondFamily) {}

  // Before the driver is started.
  int Refuse(const wchar_t* text) {
    // Nothing has been started yet, so there is nothing to uninit. The first family gets neither
    // text nor trace here, only 0.
    Assign(text);
    return 0;
  }
  // Starts the driver; false (traced or assigned) when it cannot be.
  bool Start() {
    // A nonzero QrxPpxInit result counts as started. If the start fails, neither family calls
    // QrxPpxUninit.
    if (QrxPpxInit() != 0) return true;
    if (second_) {
      Assign(L"Init QrxPpx fail");
    } else {
      QRX_LOG(L"Init QrxPpx fail\n");
    }
    return false;
  }
  // A failure after the start.
  int Fail(const wchar_t* trace, const wchar_t* text) {
    // Only the second family removes the driver on failure; the first family leaves it installed
    // after both failure and success.
    if (second_) {
      Assign(text);
      (void)QrxPpxUninit();
    } else {
      QRX_LOG(trace);
    }
    return 0;
  }
  int Done(int result) {
    // The driver is removed for the second family only, and the result is passed back unchanged.
    if (second_) (void)QrxPpxUninit();
    return result;
  }
  [[nodiscard]] bool Second() const { return second_; }

 private:
  void Assign(const wchar_t* text) {
    // A no-op for the first family and for a null errorText, which is why Refuse and Start can
    // call it from either family.
    if (second_ && errorText_ != nullptr) *errorText_ = text;
  }

  CString* errorText_;
  bool second_;
};

// The steps run in order: slot check, range check, driver start, then reading both config images
// before either device is written.
int SetAspm(PcieCall call, int aspmControl, int slot) {
  NvmeSSD* ssd = PcieSlot(slot);
  if (ssd == nullptr) return call.Refuse(L"Please open the device first, fail!");
  // Values 0 to 3 fill exactly the two-bit field that the 0xFC mask clears below.
  if (aspmControl < 0 || aspmControl > 3) return call.Refuse(kValueRefusal);
  if (!call.Start()) return 0;
  const Bdf drive = ControllerOf(*ssd);
  const Bdf parent = ParentOf(*ssd);
  BYTE driveImage[kAspmImageBytes] = {};
  BYTE parentImage[kAspmImageBytes] = {};
  if (!ReadConfig(drive, driveImage, 0, kAspmImageBytes)) {
    return call.Fail(L"Get pcie configure space fail\n", L"Get pcie configure space fail");
  }
  if (!ReadConfig(parent, parentImage, 0, kAspmImageBytes)) {
    return call.Fail(L"Get pcie configure space for parent fail\n",
                     L"Get pcie configure space for parent fail");
  }
  // FindLinkControl gives an offset into the image, or an empty result when it finds none; the
  // format pair is passed on with the call.
  const auto driveLink = FindLinkControl(driveImage, aspmControl, {L"Aspm: %d\n", nullptr});
  if (!driveLink) return call.Fail(L"No aspm setting\n", L"No aspm setting, fail");
  // Clears bits 0 and 1 of Link Control's low byte and puts aspmControl there, keeping bits 2 to
  // 7. For example, a low byte of 0x43 with aspmControl 2 gives (0x43 & 0xFC) | 2 = 0x42.
  const BYTE driveLow = static_cast<BYTE>((driveImage[*driveLink] & 0xFC) | aspmControl);
  // The first family also sets Enable Clock Power Management (bit 8); every
  // other bit of Link Control keeps its value.
  const BYTE driveBytes[2] = {driveLow, static_cast<BYTE>(driveImage[*driveLink + 1] | 0x01)};
  // The second family writes 1 byte, so only the low byte changes; the first family writes 2,
  // which carries the bit-8 change. The drive is written before the parent's offset is looked up,
  // so a later failure leaves the drive's new setting in place.
  if (!WriteConfig(drive, driveBytes, *driveLink, call.Second() ? 1 : 2)) {
    return call.Fail(L"Set pcie configure space fail\n", L"Set pcie configure space fail");
  }
  // The families differ here only in the trace label for the parent.
  const auto parentLink = FindLinkControl(
      parentImage, aspmControl, {call.Second() ? L"Aspm: %d\n" : L"Host Aspm: %d\n", nullptr});
  if (!parentLink) return call.Fail(L"No aspm setting\n", L"No aspm setting, fail");
  const BYTE parentLow = static_cast<BYTE>((parentImage[*parentLink] & 0xFC) | aspmControl);
  // The parent receives only the low byte, never the bit-8 change.
  const BOOL written = WriteConfig(parent, &parentLow, *parentLink, 1);
  if (!written) {
    return call.Fail(L"Set pcie configure space for parent fail\n",
                     L"Set pcie configure space for parent fail");
  }
  // On success the function returns the write's nonzero BOOL.
  return call.Done(written);
}

// Reads the first kHeaderBytes of the slot's controller into buffer, which must hold 256 bytes.
// The order is slot check, null check, driver start, then the read.
int ReadControllerConfig(PcieCall call, void* buffer, int slot) {
  NvmeSSD* ssd = PcieSlot(slot);
  if (ssd == nullptr) return call.Refuse(L"Please open the device first, fail!");
  if (buffer == nullptr) return call.Refuse(kValueRefusal);
  if (!call.Start()) return 0;
  const BOOL read = ReadConfig(ControllerOf(*ssd), static_cast<BYTE*>(buffer), 0, kHeaderBytes);
  if (!read) return call.Fail(L"Get pcie configure space fail", L"Get pcie configure space fail");
  return call.Done(read);
}

// The by-address exports: start the driver, send one request, end.
template <class Request>
int ByAddress(PcieCall call, const wchar_t* failure, Request request) {
  // The request runs only after a successful start. The same text serves as both trace and error
  // text, so the first family's trace here has no trailing newline.
  if (!call.Start()) return 0;
  const BOOL result = request();
  if (!result) return call.Fail(failure, failure);
  return call.Done(result);
}

// Keeps values up to 0x7FFFFFFF and turns anything larger into -1 instead of a wrapped negative:
// 256 stays 256, while 0x80000000 gives -1.
int ToLength(DWORD length) { return length > 0x7FFFFFFFu ? -1 : static_cast<int>(length); }

}  // namespace

// First family: there is no error text, failures after the start are traced, and the driver stays
// installed afterwards.
QRX_EXPORT int NvmeSetAspm(int aspmControl, int slot) {
  return SetAspm(PcieCall(nullptr, false), aspmControl, slot);
}

// Second family: the same steps, but errors go to errorText, only the low byte of the drive's Link
// Control is written, and the driver is removed whether the call fails or succeeds.
QRX_EXPORT int Nvme_SetAspm(CString* errorText, int aspmControl, int slot) {
  return SetAspm(PcieCall(errorText, true), aspmControl, slot);
}

// Has no second-family form. An unopened slot returns 0 with no trace, and value is not
// range-checked.
QRX_EXPORT int NvmeSetL12(BYTE value, int slot) {
  NvmeSSD* ssd = PcieSlot(slot);
  if (ssd == nullptr) return 0;
  PcieCall call(nullptr, false);
  if (!call.Start()) return 0;
  const Bdf drive = ControllerOf(*ssd);
  const Bdf parent = ParentOf(*ssd);
  BYTE driveImage[kL12ImageBytes] = {};
  BYTE parentImage[kL12ImageBytes] = {};
  if (!ReadConfig(drive, driveImage, 0, kL12ImageBytes)) {
    return call.Fail(L"Get pcie configure space fail\n", nullptr);
  }
  if (!ReadConfig(parent, parentImage, 0, kL12ImageBytes)) {
    return call.Fail(L"Get pcie configure space for parent fail\n", nullptr);
  }
  // FindL1SubstatesControl gives an offset into the image, or an empty result when it finds none;
  // the drive and the parent use different trace labels.
  const auto driveControl =
      FindL1SubstatesControl(driveImage, {L"L1.2 Offset: 0x%x, %d\n", L"Next Pointer: 0x%04x\n"});
  if (!driveControl) return call.Fail(L"No L1.2 setting\n", nullptr);
  // The whole value byte replaces the drive's byte at that offset, and then the same byte goes to
  // the parent, so a failure past this point leaves the drive changed.
  if (!WriteConfig(drive, &value, *driveControl, 1)) {
    return call.Fail(L"Set pcie configure space fail\n", nullptr);
  }
  const auto parentControl = FindL1SubstatesControl(
      parentImage, {L"Host L1.2 Offset: 0x%x, %d\n", L"Host Next Pointer: 0x%04x\n"});
  if (!parentControl) return call.Fail(L"Host No L1.2 setting\n", nullptr);
  const BOOL written = WriteConfig(parent, &value, *parentControl, 1);
  if (!written) return call.Fail(L"Set pcie configure space for host fail\n", nullptr);
  // There is no Done call here: the driver stays installed, as it does for every first-family
  // call.
  return written;
}

// The two unnamed ints are ignored; the read always starts at offset 0 and covers kHeaderBytes.
QRX_EXPORT int NvmeReadPcieConfigSpace(int, int, void* buffer, int slot) {
  return ReadControllerConfig(PcieCall(nullptr, false), buffer, slot);
}

QRX_EXPORT int Nvme_ReadPcieConfigSpace(CString* errorText, int, int, void* buffer, int slot) {
  return ReadControllerConfig(PcieCall(errorText, true), buffer, slot);
}

namespace {

// A null buffer with a zero length passes NoBuffer and is still sent to the driver.
int ReadHw(PcieCall call, DWORD low, DWORD high, DWORD length, void* buffer) {
  if (NoBuffer(buffer, length)) return call.Refuse(kValueRefusal);
  // The lambda captures by reference. It runs inside ByAddress before ReadHw returns, so the
  // captured parameters are still in scope when it runs.
  return ByAddress(call, L"Get hw data fail", [&] {
    return QrxPpxReadHwData(low, high, ToLength(length), static_cast<BYTE*>(buffer), nullptr);
  });
}

int WriteHw(PcieCall call, DWORD low, DWORD high, DWORD length, const void* data) {
  if (NoBuffer(data, length)) return call.Refuse(kValueRefusal);
  return ByAddress(call, L"Set hw data fail", [&] {
    return QrxPpxWriteHwData(low, high, ToLength(length), static_cast<const BYTE*>(data), nullptr);
  });
}

// Unlike the hardware reads, a null buffer is refused whatever the length, because the read size
// is fixed at kHeaderBytes.
int ReadByBdf(PcieCall call, DWORD bus, DWORD device, DWORD function, void* buffer) {
  if (buffer == nullptr) return call.Refuse(kValueRefusal);
  return ByAddress(call, L"Get pcie configure space fail", [&] {
    // bus, device and function are narrowed from DWORD to int without a range check.
    return ReadConfig({static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function)},
                      static_cast<BYTE*>(buffer), 0, kHeaderBytes);
  });
}

// Both offset and length go through ToLength, so a value above 0x7FFFFFFF reaches the driver as
// -1.
int WriteByBdf(PcieCall call, DWORD bus, DWORD device, DWORD function, DWORD offset, DWORD length,
               const void* data) {
  if (NoBuffer(data, length)) return call.Refuse(kValueRefusal);
  return ByAddress(call, L"Set pcie configure space fail", [&] {
    return WriteConfig(
        {static_cast<int>(bus), static_cast<int>(device), static_cast<int>(function)},
        static_cast<const BYTE*>(data), ToLength(offset), ToLength(length));
  });
}

}  // namespace

// The address is passed on in two halves, low then high, together with the length and buffer.
QRX_EXPORT int QrxReadHwData(DWORD addressLow, DWORD addressHigh, DWORD length, void* buffer) {
  return ReadHw(PcieCall(nullptr, false), addressLow, addressHigh, length, buffer);
}

QRX_EXPORT int Qrx_ReadHwData(CString* errorText, DWORD addressLow, DWORD addressHigh, DWORD length,
                              void* buffer) {
  return ReadHw(PcieCall(errorText, true), addressLow, addressHigh, length, buffer);
}

QRX_EXPORT int QrxWriteHwData(DWORD addressLow, DWORD addressHigh, DWORD length, const void* data) {
  return WriteHw(PcieCall(nullptr, false), addressLow, addressHigh, length, data);
}

QRX_EXPORT int Qrx_WriteHwData(CString* errorText, DWORD addressLow, DWORD addressHigh,
                               DWORD length, const void* data) {
  return WriteHw(PcieCall(errorText, true), addressLow, addressHigh, length, data);
}

// The two unnamed DWORDs are ignored; ReadByBdf always reads bytes 0 to 255.
QRX_EXPORT int QrxReadPcieConfigSpaceByBdf(DWORD bus, DWORD device, DWORD function, DWORD, DWORD,
                                           void* buffer) {
  return ReadByBdf(PcieCall(nullptr, false), bus, device, function, buffer);
}

QRX_EXPORT int Qrx_ReadPcieConfigSpaceByBdf(CString* errorText, DWORD bus, DWORD device,
                                            DWORD function, DWORD, DWORD, void* buffer) {
  return ReadByBdf(PcieCall(errorText, true), bus, device, function, buffer);
}

QRX_EXPORT int QrxWritePcieConfigSpaceByBdf(DWORD bus, DWORD device, DWORD function, DWORD offset,
                                            DWORD length, const void* data) {
  return WriteByBdf(PcieCall(nullptr, false), bus, device, function, offset, length, data);
}

QRX_EXPORT int Qrx_WritePcieConfigSpaceByBdf(CString* errorText, DWORD bus, DWORD device,
                                             DWORD function, DWORD offset, DWORD length,
                                             const void* data) {
  return WriteByBdf(PcieCall(errorText, true), bus, device, function, offset, length, data);
}
