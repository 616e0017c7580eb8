// The serial-number range of a mass-production run: process-wide, shared by
// every operation object and every drive of a multi-drive run, and written
// back into the configuration when the program closes so that the next run
// goes on where this one stopped. The numbers are handed out under
// SerialNumLock (EngineLocks.h).
#pragma once

#include <afxstr.h>

#include <map>
#include <string>

// The next number of the range, between double quotes.
extern CStringA SerialNumCurrent;
// SERIAL_NUM_END as read, and the number its last six characters form.
extern CStringA SerialNumEnd;
extern int SerialNumEndIndex;
// SERIAL_NUM_FIX: every drive gets SERIAL_NUM_START itself.
extern int SerialNumFixed;
// No range given (start "999999"): numbers are made from the time.
extern int SerialNumByTime;

// Where the range came from: SERIAL_NUM_START as the configuration held it
// when the range was read, and whether it held one at all. Only that
// configuration gets the range written back.
extern CStringA SerialNumReadStart;
extern int SerialNumFromConfig;
// The number each range read in this run has reached (between double
// quotes), by its start and end as read: a configuration loaded again, or
// another with the same range, goes on from there, so that no two drives of
// the run share a number.
extern std::map<std::string, CStringA> SerialNumReached;

// The width of the serial number and of the world wide name in the drive's
// configuration image.
inline constexpr int kSerialNumChars = 24;
inline constexpr int kWorldWideNameDigits = 16;
