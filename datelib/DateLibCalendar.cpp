// Calendar functions of the proleptic Gregorian calendar on 64-bit signed years: day of
// the week, day of the year, month lengths, ISO 8601 week dates and the validity tests
// for a time of day and a date. Pure functions; no allocation, no state.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

using namespace datelib_detail;

namespace {

constexpr int64_t kDaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int64_t kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int64_t kWeekdayTerm[2][13] = {{0, 0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5},
                                         {0, 6, 2, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5}};

} // namespace

bool DateLibIsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int64_t DateLibDayOfWeek(int64_t year, int64_t month, int64_t day) {
  // A month outside 1..12 is carried into the year first, so the term table is never
  // indexed out of range.
  if (month < 1 || month > 12) {
    __int128 m0 = static_cast<__int128>(month) - 1;
    __int128 carry = m0 / 12 - (m0 % 12 < 0 ? 1 : 0);
    year = Clamp(year + carry);
    month = static_cast<int64_t>(m0 - carry * 12) + 1;
  }
  int64_t c = FloorDiv(year, 100) - 17;
  int64_t centuryTerm =
      FloorMod(FloorMod(4 - 2 * FloorMod(c, 7) + FloorMod(FloorDiv(c + 1, 4), 7), 7), 7);
  int64_t y = FloorMod(year, 100);
  int64_t m = kWeekdayTerm[DateLibIsLeapYear(year) ? 1 : 0][month];
  return FloorMod(centuryTerm + y + m + y / 4 + FloorMod(day, 7), 7);
}

int64_t DateLibIsoDayOfWeek(int64_t year, int64_t month, int64_t day) {
  int64_t w = DateLibDayOfWeek(year, month, day);
  return w == 0 ? 7 : w;
}

int64_t DateLibDayOfYear(int64_t year, int64_t month, int64_t day) {
  int64_t before = 0;
  if (month >= 1 && month <= 12)
    before = kDaysBefore[month] + (month > 2 && DateLibIsLeapYear(year) ? 1 : 0);
  return SatAdd(before, SatSub(day, 1));
}

int64_t DateLibDaysInMonth(int64_t year, int64_t month) {
  if (month < 0 || month > 12) return 0;
  if (month == 2 && DateLibIsLeapYear(year)) return 29;
  return kDaysInMonth[month];
}

void DateLibIsoWeekDate(int64_t year, int64_t month, int64_t day, int64_t* week,
                        int64_t* weekYear) {
  int64_t j = DateLibIsoDayOfWeek(year, 1, 1);
  int64_t w = DateLibIsoDayOfWeek(year, month, day);
  int64_t n = DateLibDayOfYear(year, month, day) + 1;
  int64_t length = DateLibIsLeapYear(year) ? 366 : 365;
  if (n <= 8 - j && j > 4) {
    *weekYear = SatSub(year, 1);
    *week = (j == 5 || (j == 6 && DateLibIsLeapYear(SatSub(year, 1)))) ? 53 : 52;
  } else if (length - n < 4 - w) {
    *weekYear = SatAdd(year, 1);
    *week = 1;
  } else {
    *weekYear = year;
    *week = (n + (7 - w) + (j - 1)) / 7 - (j > 4 ? 1 : 0);
  }
}

int64_t DateLibDayNumberFromWeek(int64_t year, int64_t week, int64_t weekday) {
  int64_t d = DateLibDayOfWeek(year, 1, 1);
  int64_t e = d > 4 ? d - 7 : d;
  return SatSub(SatAdd(SatMul(SatSub(week, 1), 7), weekday), e);
}

int32_t DateLibValidTime(int64_t hour, int64_t minute, int64_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

int32_t DateLibValidDate(int64_t year, int64_t month, int64_t day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= DateLibDaysInMonth(year, month);
}
