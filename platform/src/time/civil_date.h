// Gregorian calendar arithmetic shared by the time functions (proleptic
// Gregorian, as Windows counts from 1601-01-01).
#pragma once

#include <cstdint>

namespace platform::civil {

struct Date {
  int year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// Days since 1970-01-01 of a date (negative before), after H. Hinnant's
// days_from_civil.
constexpr std::int64_t DaysFromCivil(Date date) {
  // Years are counted from March, so the leap day ends a year; January and February belong to the
  // year before.
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  // This is floor division for negative years; for example, y = -1 gives era -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t m = date.month;
  // March 1 is day 0 and January 1 is day 306, since (153 * 10 + 2) / 5 = 306.
  const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // An era is 400 years, or 146097 days; 719468 is the day count from 0000-03-01 to 1970-01-01.
  return era * 146097 + dayOfEra - 719468;
}

constexpr Date CivilFromDays(std::int64_t days) {
  days += 719468;
  // Floor division again, so days before year 0 fall into a negative era.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;
  // The three corrections take out the leap days, so that yearOfEra stays within 0..399.
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so 0..9 become March to December and 10 and 11 become January and
  // February.
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return Date{year, month, day};
}

constexpr bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr unsigned DaysInMonth(int year, unsigned month) {
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1..12, since it indexes kDays directly. For example, February 1900 has 28
  // days and February 2000 has 29.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 1601-01-01, day 0 of FILETIME, counted from 1970-01-01.
inline constexpr std::int64_t kFileTimeEpochDays = DaysFromCivil({1601, 1, 1});
// 134774 days times 86400 is 11644473600 seconds, the same epoch gap as the FILETIME constant in
// the time code.
static_assert(kFileTimeEpochDays == -134774);
static_assert(DaysFromCivil({1970, 1, 1}) == 0);
static_assert(CivilFromDays(DaysFromCivil({2023, 3, 21})).day == 21);

}  // namespace platform::civil
