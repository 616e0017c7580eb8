// The framework's CTime and CTimeSpan: seconds since 1970-01-01 UTC, with the
// calendar fields read in the machine's local time (platform/clock.h).
// Formatting to text is not offered.
#pragma once

#include "platform/api.h"

#include <compare>
#include <cstdint>

#include "win/time.h"
#include "win/types.h"

typedef std::int64_t __time64_t;

class PLATFORM_API CTimeSpan {
 public:
  CTimeSpan() = default;
  CTimeSpan(__time64_t seconds) : span_(seconds) {}  // NOLINT: implicit, as in the framework
  CTimeSpan(LONG days, int hours, int minutes, int seconds)
      : span_(((static_cast<__time64_t>(days) * 24 + hours) * 60 + minutes) * 60 + seconds) {}

  [[nodiscard]] __time64_t GetTimeSpan() const { return span_; }
  [[nodiscard]] LONGLONG GetDays() const { return span_ / 86400; }
  [[nodiscard]] LONGLONG GetTotalHours() const { return span_ / 3600; }
  [[nodiscard]] LONGLONG GetTotalMinutes() const { return span_ / 60; }
  [[nodiscard]] LONGLONG GetTotalSeconds() const { return span_; }
  [[nodiscard]] LONG GetHours() const { return static_cast<LONG>(GetTotalHours() % 24); }
  [[nodiscard]] LONG GetMinutes() const { return static_cast<LONG>(GetTotalMinutes() % 60); }
  [[nodiscard]] LONG GetSeconds() const { return static_cast<LONG>(span_ % 60); }

  friend bool operator==(CTimeSpan, CTimeSpan) = default;
  friend auto operator<=>(CTimeSpan, CTimeSpan) = default;

 private:
  __time64_t span_ = 0;
};

class PLATFORM_API CTime {
 public:
  CTime() = default;
  CTime(__time64_t time) : time_(time) {}  // NOLINT: implicit, as in the framework
  // From local calendar fields; fields out of range give the time 0.
  CTime(int year, int month, int day, int hour, int minute, int second, int dst = -1);
  // A SYSTEMTIME holds local time; a FILETIME holds UTC.
  explicit CTime(const SYSTEMTIME& localTime, int dst = -1);
  explicit CTime(const FILETIME& utcFileTime, int dst = -1);

  // Now on the machine's clock.
  [[nodiscard]] static CTime GetCurrentTime();

  [[nodiscard]] __time64_t GetTime() const { return time_; }
  [[nodiscard]] int GetYear() const { return Local().wYear; }
  [[nodiscard]] int GetMonth() const { return Local().wMonth; }
  [[nodiscard]] int GetDay() const { return Local().wDay; }
  [[nodiscard]] int GetHour() const { return Local().wHour; }
  [[nodiscard]] int GetMinute() const { return Local().wMinute; }
  [[nodiscard]] int GetSecond() const { return Local().wSecond; }
  [[nodiscard]] int GetDayOfWeek() const { return Local().wDayOfWeek + 1; }  // 1 = Sunday
  // The local time as a SYSTEMTIME; FALSE for a time before 1601.
  BOOL GetAsSystemTime(SYSTEMTIME& time) const;

  friend bool operator==(CTime, CTime) = default;
  friend auto operator<=>(CTime, CTime) = default;
  friend CTimeSpan operator-(CTime a, CTime b) { return CTimeSpan(a.time_ - b.time_); }
  friend CTime operator+(CTime a, CTimeSpan span) { return CTime(a.time_ + span.GetTimeSpan()); }
  friend CTime operator-(CTime a, CTimeSpan span) { return CTime(a.time_ - span.GetTimeSpan()); }
  CTime& operator+=(CTimeSpan span) {
    time_ += span.GetTimeSpan();
    return *this;
  }
  CTime& operator-=(CTimeSpan span) {
    time_ -= span.GetTimeSpan();
    return *this;
  }

 private:
  [[nodiscard]] SYSTEMTIME Local() const;

  __time64_t time_ = 0;
};
