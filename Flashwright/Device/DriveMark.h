// What tells one drive from another across a power cycle, for the work the
// program keeps in the registry until the drive is back: its model and
// serial number as it reports them, and its controller's device instance,
// which names the drive's place on the bus. A factory line gives drives one
// serial number (or none, blank from the factory): where several listed
// drives report one name, only the place tells them apart, and drives that
// share a name and change places while work is pending cannot be told apart
// by anything they report.
#pragma once

#include <afxstr.h>
#include <cfgmgr32.h>
#include <windows.h>

#include <string>
#include <vector>

class QrxSSD;

struct DriveMark {
  CString model;
  CString serial;
  CString instance;
  // The text that names the drive: model and serial number, or model and
  // place when the serial number is blank; empty when neither tells (a
  // record kept by a version that kept no mark).
  [[nodiscard]] CString Name() const;
  // `drive` reports this mark's name: its serial number (blank where the
  // mark's is) and its model (any model where the mark keeps none but a
  // serial number).
  [[nodiscard]] bool ReportsName(const DriveMark& drive) const;
  // `drive` sits at this mark's place.
  [[nodiscard]] bool AtPlace(const DriveMark& drive) const;
  // How the window names the drive to a person: model and serial number,
  // or model and place in brackets; the model alone where no place is
  // known.
  [[nodiscard]] CString Description() const;
  // The same with the place always named where it is known.
  [[nodiscard]] CString DescriptionWithPlace() const;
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
// A registry name for `text`: the CRC-32 of its UTF-16LE bytes, eight hex
// digits.
[[nodiscard]] CString TextKeyName(const CString& text);
// The registry name of what is kept for the drive at the mark's place: the
// name of the mark's text.
[[nodiscard]] CString MarkKeyName(const DriveMark& mark);

inline constexpr int kNoListedEntry = -1;

// Which listed drive work kept for a drive is for. The one place this is
// decided: every reader and writer of kept work asks it.
struct ListedChoice {
  // The list entry, or kNoListedEntry where no listed drive is the drive
  // or the list does not tell which one is.
  int entry = kNoListedEntry;
  // Only the drive's place tells it: its name is not known to be its own
  // (kept so, no serial number, or shared by other listed drives now).
  // Drives that change places are then not told apart.
  bool boundByPlace = false;
  // Other listed drives report the drive's name now.
  bool sharedNow = false;
};
// `listed` holds the listed drives' marks in list order; `placeBinds` that
// the work was kept for a drive whose name was not its own:
// - a mark with a serial number of its own: the one listed drive that
//   reports its name, at any place (a drive moved between slots);
// - a mark bound by its place (placeBinds, no serial number, or its name
//   shared by several listed drives): the listed drive that reports its name
//   at its place, and none where none sits there;
// - a mark that names no drive (kept by an earlier version): the one listed
//   drive of its model where it keeps one, else the one listed drive.
[[nodiscard]] ListedChoice ChooseListedDrive(const DriveMark& kept, bool placeBinds,
                                             const std::vector<DriveMark>& listed);
