// The numbers of the UI texts the shell shows; the UI language picks the
// wording from the message-text table.
#pragma once

inline constexpr int kUiTextNoDevice = 1;
inline constexpr int kUiTextUpToDate = 2;
inline constexpr int kUiTextDeviceFail = 3;
inline constexpr int kUiTextPass = 4;  // also the power-off question after a finished flow
inline constexpr int kUiTextPowerOffQuestion = 7;
inline constexpr int kUiTextPowerOffFailed = 8;
inline constexpr int kUiTextPowerOffCaption = 9;
inline constexpr int kUiTextWarningCaption = 10;
inline constexpr int kUiTextConfirmManualRestart = 12;
inline constexpr int kUiTextConfirmAutoRestart = 13;
inline constexpr int kUiTextAppOnTargetDisk = 14;
inline constexpr int kUiTextAllDone = 16;
inline constexpr int kUiTextWindowsVersion = 17;
// The configuration's serial-number range gives no number (used up, or not
// a number): the drive gets no configuration.
inline constexpr int kUiTextNoSerialNumber = 18;
// Failures of a request before it touches the drive (it never says "up to
// date" for them): the configuration image cannot be written; the
// configuration cannot be generated (from the drive's flash or its system
// block); the package's firmware holds no version.
inline constexpr int kUiTextConfigImageFail = 19;
inline constexpr int kUiTextConfigGenerateFail = 20;
inline constexpr int kUiTextNoPackageFwVersion = 21;
// Another Flashwright runs on this PC: this one ends without touching a drive.
inline constexpr int kUiTextAnotherProgram = 22;
// The drive could not be read (its identify data, or what the selection
// needs of it): a failure, never "up to date".
inline constexpr int kUiTextDeviceUnread = 23;
// Work the last run left pending (a flow stopped for a power cycle) waits
// for the drive it was started on, which no listed drive is; "%s" names it.
inline constexpr int kUiTextPendingDriveAbsent = 24;
