// A USB-to-NVMe tunnel: one NVMe command as three vendor SCSI commands on the
// bridged disk's handle (the submission, the execute step with the data, the
// completion); the first failed transfer ends it. The bridge kinds (ASMedia,
// JMicron) supply the three steps and how their completion is judged; the
// standard and vendor forms and their data rules are here, once.
//
// Results: 0 for success; otherwise the Windows error of the failed
// transfer, or -1 when that is 0, when the NVMe status reports an error, or
// when a length does not fit the tunnel (nothing is sent then). Data from
// the device reaches the caller only when the whole command succeeded; data
// to the device goes from the caller's buffer as it is.
#pragma once

#include <windows.h>

#include <optional>

#include "tunnels/UsbTunnelLayout.h"

class NvmeTunnel {
 public:
  virtual ~NvmeTunnel() = default;

  // Standard forms: the command as given; the data step moves exactly
  // `length` bytes. A length above 16 bits is refused.
  [[nodiscard]] int Standard(const usb_tunnel::TunnelCommand& command, DataPhase phase, void* data,
                             DWORD length) const;
  // Vendor forms: CDW10 = length / 4 for reads and writes (0 without data);
  // the data step moves the length rounded up to 512 bytes. A length whose
  // rounding does not fit 16 bits is refused.
  [[nodiscard]] int Vendor(usb_tunnel::TunnelCommand command, DataPhase phase, void* data,
                           DWORD length) const;

 protected:
  explicit NvmeTunnel(HANDLE disk) : disk_(disk) {}

  // The name a form logs under (as "VendorOperation::AsUsbNvmeStandardRead").
  [[nodiscard]] virtual const wchar_t* FormName(bool vendor, DataPhase phase) const = 0;

  // The three steps; each is one SCSI command and answers its success.
  [[nodiscard]] virtual BOOL Submit(const usb_tunnel::TunnelCommand& command,
                                    DataPhase phase) const = 0;
  [[nodiscard]] virtual BOOL Execute(DataPhase phase, void* data, DWORD length) const = 0;
  // The completion's verdict (0 or -1, logged under `name`); nullopt when
  // the transfer failed.
  [[nodiscard]] virtual std::optional<int> Complete(const wchar_t* name, DataPhase phase) const = 0;

  HANDLE disk_;

 private:
  [[nodiscard]] int Run(const wchar_t* name, const usb_tunnel::TunnelCommand& command,
                        DataPhase phase, void* data, DWORD length) const;
  // Runs a data-in command into a buffer of its own and hands the caller
  // the first `length` bytes of `moved` only on success.
  [[nodiscard]] int RunStaged(const wchar_t* name, const usb_tunnel::TunnelCommand& command,
                              DataPhase phase, void* data, DWORD length, DWORD moved) const;
};
