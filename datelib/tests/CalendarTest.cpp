// Calendar functions: weekdays for any year, day of the year, month lengths, ISO week
// dates and the validity tests.
#include "datelib/DateLib.h"

#include <gtest/gtest.h>

namespace {

// Holds the calendar functions to tables of known dates, from year -400 to 2100, plus a few int64
// extremes. The tests share no state: each one passes plain numbers and compares plain numbers, so
// a row can be added alone. Weekdays carry on over days and months outside their range, while
// month lengths and the validity tests answer 0 for them.
struct WeekdayCase {
  int64_t Year, Month, Day, Weekday, IsoWeekday;
};

// Days and months out of range roll into the neighbouring month or year: 2008-06-31 counts as
// Tuesday 1 July, and month 0 of 2008 as December 2007. Sunday is 0 in the first numbering and 7
// in the ISO one.
TEST(DateLibCalendar, DayOfWeekForAnyYear) {
  const WeekdayCase cases[] = {
      {1970, 1, 1, 4, 4},  {2000, 1, 1, 6, 6},  {2008, 7, 6, 0, 7}, {1066, 10, 14, 0, 7},
      {100, 1, 1, 5, 5},   {0, 1, 1, 6, 6},     {-1, 12, 31, 5, 5}, {-100, 3, 1, 4, 4},
      {1600, 2, 29, 2, 2}, {2008, 6, 31, 2, 2}, {2008, 7, 0, 1, 1}, {2008, 7, -6, 2, 2},
      {2008, 13, 1, 4, 4}, {2008, 0, 1, 6, 6},
  };
  for (const WeekdayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Year << "-" << c.Month << "-" << c.Day);
    EXPECT_EQ(DateLibDayOfWeek(c.Year, c.Month, c.Day), c.Weekday);
    EXPECT_EQ(DateLibIsoDayOfWeek(c.Year, c.Month, c.Day), c.IsoWeekday);
  }
  // Extreme years and days stay defined.
  EXPECT_GE(DateLibDayOfWeek(INT64_MAX, 12, INT64_MAX), 0);
  EXPECT_GE(DateLibDayOfWeek(INT64_MIN, INT64_MIN, INT64_MIN), 0);
}

TEST(DateLibCalendar, DayOfYearAndMonthLengths) {
  // Days count from 0, so 1 March of a leap year is 31 + 29 = 60.
  EXPECT_EQ(DateLibDayOfYear(2007, 12, 31), 364);
  EXPECT_EQ(DateLibDayOfYear(2008, 12, 31), 365);
  EXPECT_EQ(DateLibDayOfYear(2000, 3, 1), 60);
  EXPECT_EQ(DateLibDayOfYear(2000, 1, 1), 0);
  EXPECT_EQ(DateLibDayOfYear(-4, 3, 1), 60);
  struct {
    int64_t Year, Month, Days;
  } lengths[] = {{2000, 2, 29}, {1600, 2, 29}, {1900, 2, 28}, {2100, 2, 28},
                 {0, 2, 29},    {-4, 2, 29},   {-100, 2, 28}, {-400, 2, 29},
                 {2008, 4, 30}, {2008, 0, 0},  {2008, 13, 0}, {2008, -1, 0}};
  for (const auto& c : lengths)
    EXPECT_EQ(DateLibDaysInMonth(c.Year, c.Month), c.Days) << c.Year;
}

TEST(DateLibCalendar, IsoWeekDates) {
  struct {
    int64_t Year, Month, Day, Week, WeekYear;
  } cases[] = {{2008, 12, 29, 1, 2009}, {2010, 1, 3, 53, 2009}, {2005, 1, 1, 53, 2004},
               {2006, 1, 1, 52, 2005},  {2008, 7, 4, 27, 2008}, {2009, 12, 31, 53, 2009},
               {2007, 1, 1, 1, 2007}};
  for (const auto& c : cases) {
    int64_t week = 0, year = 0;
    DateLibIsoWeekDate(c.Year, c.Month, c.Day, &week, &year);
    EXPECT_EQ(week, c.Week) << c.Year << "-" << c.Month << "-" << c.Day;
    EXPECT_EQ(year, c.WeekYear) << c.Year << "-" << c.Month << "-" << c.Day;
  }
  // The result is a day offset from 1 January. Week 1 of 2009 starts on Monday 29 December 2008,
  // hence -3; Friday of week 27 in 2008 is -1 + 26 * 7 + 4 = 185.
  EXPECT_EQ(DateLibDayNumberFromWeek(2009, 1, 1), -3);
  EXPECT_EQ(DateLibDayNumberFromWeek(2004, 1, 1), -3);
  EXPECT_EQ(DateLibDayNumberFromWeek(2007, 1, 1), 0);
  EXPECT_EQ(DateLibDayNumberFromWeek(2008, 27, 5), 185); // Friday 2008-07-04
}

TEST(DateLibCalendar, ValidityTests) {
  EXPECT_EQ(DateLibValidTime(23, 59, 59), 1);
  EXPECT_EQ(DateLibValidTime(0, 0, 0), 1);
  EXPECT_EQ(DateLibValidTime(24, 0, 0), 0);
  EXPECT_EQ(DateLibValidTime(23, 60, 0), 0);
  EXPECT_EQ(DateLibValidTime(-1, 0, 0), 0);
  EXPECT_EQ(DateLibValidDate(2000, 2, 29), 1);
  EXPECT_EQ(DateLibValidDate(1900, 2, 29), 0);
  EXPECT_EQ(DateLibValidDate(2008, 0, 1), 0);
  EXPECT_EQ(DateLibValidDate(2008, 13, 1), 0);
  EXPECT_EQ(DateLibValidDate(2008, 7, 0), 0);
  EXPECT_EQ(DateLibValidDate(DateLibUnset, DateLibUnset, DateLibUnset), 0);
}

} // namespace
