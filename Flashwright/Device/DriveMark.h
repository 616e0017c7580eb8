// What tells one drive from another across a power cycle, for the values
// the program keeps in the registry until the drive is back: its model and
// serial number as it reports them; where the serial number is blank (a
// factory-blank drive), its controller's device instance too, which names
// the drive's place on the bus.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

#include <string>

class QrxSSD;

struct DriveMark {
  CString model;
  CString serial;
  CString instance;
  // The text that names the drive: model and serial number, or model and
  // place when the serial number is blank; empty when neither tells.
  [[nodiscard]] CString Name() const;
  // The same drive: the names equal and not empty.
  [[nodiscard]] bool Binds(const DriveMark& drive) const;
  // Another drive's mark that may be this drive's all the same: both
  // without a serial number, of one model, at other places (a drive moved).
  [[nodiscard]] bool MayBe(const DriveMark& drive) const;
  // How the window names the drive to a person: model and serial number,
  // or model and place in brackets.
  [[nodiscard]] CString Description() const;
  // The mark as it is kept: model, serial number and device instance, a
  // tab between two.
  [[nodiscard]] CString Text() const;
};

// The longest kept text: a model of 40 characters, a serial number of 20,
// a device instance of at most MAX_DEVICE_ID_LEN, two tabs.
inline constexpr size_t kDriveMarkMostChars = 40 + 20 + MAX_DEVICE_ID_LEN + 2;

[[nodiscard]] DriveMark MarkOf(const QrxSSD& ssd);
// The mark a kept text holds; false when it holds no three fields.
[[nodiscard]] bool ParseDriveMark(const std::wstring& text, DriveMark* mark);
