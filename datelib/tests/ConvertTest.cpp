// Conversions: normalisation, relative moves, zone adjustments and the way back from Unix
// seconds to calendar fields, with instants far from the present.
#include "datelib/DateLib.h"
#include "datelib/tests/ZoneData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Drives times through DateLibUpdateUnixTime, which applies relative moves and the zone,
// normalises the calendar fields in place and stores the Unix seconds, then goes back from seconds
// to fields and expects the same values. Cases start from six calendar fields turned into a time
// object; relative parts and zone data are set on that object before the update. Each time is
// freed by the test that made it, and a zone is freed separately, after the times that point to
// it.
struct Fields {
  int64_t Year, Month, Day, Hour, Minute, Second;
};

// The caller owns the result. Values are stored as given, without any range check, so a case can
// start from 30 February or month 24 and leave the normalising to the library.
DateLibTime* Make(const Fields& f) {
  DateLibTime* t = DateLibNewTime();
  t->Year = f.Year;
  t->Month = f.Month;
  t->Day = f.Day;
  t->Hour = f.Hour;
  t->Minute = f.Minute;
  t->Second = f.Second;
  return t;
}

// Uses EXPECT rather than ASSERT, so one wrong field does not hide the others; the SCOPED_TRACE of
// the calling loop tells which case failed.
void ExpectFields(const DateLibTime* t, const Fields& f) {
  EXPECT_EQ(t->Year, f.Year);
  EXPECT_EQ(t->Month, f.Month);
  EXPECT_EQ(t->Day, f.Day);
  EXPECT_EQ(t->Hour, f.Hour);
  EXPECT_EQ(t->Minute, f.Minute);
  EXPECT_EQ(t->Second, f.Second);
}

TEST(DateLibConvert, NormalisationAndUnixSeconds) {
  // Months move before the day is brought into range: 31 January plus one month is 31 February,
  // which in a leap year runs on to 2 March. A MonthEdge of 1 or 2 replaces the day with the first
  // or last of the month reached, so 15 January plus one month with edge 2 gives 29 February. With
  // -25 months and -40 days, 1 January 2008 goes to 1 December 2005 and then to 22 October.
  struct Case {
    Fields In;
    int64_t Months, Days;
    int32_t MonthEdge;
    Fields Out;
  } cases[] = {
      {{2008, 2, 30, 12, 0, 0}, 0, 0, 0, {2008, 3, 1, 12, 0, 0}},
      {{2008, 1, 31, 0, 0, 0}, 1, 0, 0, {2008, 3, 2, 0, 0, 0}},
      {{2008, 1, 15, 0, 0, 0}, 1, 0, 2, {2008, 2, 29, 0, 0, 0}},
      {{2008, 3, 15, 0, 0, 0}, 0, 0, 1, {2008, 3, 1, 0, 0, 0}},
      {{2008, 24, 1, 0, 0, 0}, 0, 0, 0, {2009, 12, 1, 0, 0, 0}},
      {{2008, 0, 1, 0, 0, 0}, 0, 0, 0, {2007, 12, 1, 0, 0, 0}},
      {{2008, 3, 1, -1, 0, 0}, 0, 0, 0, {2008, 2, 29, 23, 0, 0}},
      {{2008, 1, 1, 0, 0, -1}, 0, 0, 0, {2007, 12, 31, 23, 59, 59}},
      {{2008, 1, 1, 0, 0, 0}, 0, 1000000, 0, {4745, 11, 28, 0, 0, 0}},
      {{2008, 1, 1, 0, 0, 0}, -25, -40, 0, {2005, 10, 22, 0, 0, 0}},
      {{-100, 3, 1, 0, 0, 0}, 0, 0, 0, {-100, 3, 1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.In.Year << "-" << c.In.Month << "-" << c.In.Day << " +"
                                    << c.Months << "m +" << c.Days << "d");
    DateLibTime* t = Make(c.In);
    t->RelativeSet = 1;
    t->Relative.Months = c.Months;
    t->Relative.Days = c.Days;
    t->Relative.MonthEdge = c.MonthEdge;
    DateLibUpdateUnixTime(t, nullptr);
    ExpectFields(t, c.Out);
    EXPECT_EQ(t->UnixValid, 1);
    // A fresh object takes the way back, so nothing left over in t can make the fields match.
    DateLibTime* back = DateLibNewTime();
    DateLibUnixToGmt(back, t->UnixSeconds);
    ExpectFields(back, c.Out);
    DateLibFreeTime(back);
    DateLibFreeTime(t);
  }
  DateLibTime* t = Make({2008, 2, 30, 12, 0, 0});
  DateLibUpdateUnixTime(t, nullptr);
  EXPECT_EQ(t->UnixSeconds, 1204372800);
  EXPECT_EQ(t->IsLocal, 0); // no zone, no zone info: the fields are UTC
  DateLibFreeTime(t);
}

TEST(DateLibConvert, UnixToGmt) {
  struct {
    int64_t T;
    Fields Out;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {951868800, {2000, 3, 1, 0, 0, 0}},
      {4102444800, {2100, 1, 1, 0, 0, 0}},
      {-62167219200, {0, 1, 1, 0, 0, 0}},
      {INT64_MAX, {292277026596, 12, 4, 15, 30, 7}},
      {INT64_MIN, {-292277022657, 1, 27, 8, 29, 52}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T);
    DateLibTime* t = DateLibNewTime();
    // Set beforehand so that the check for 0 below proves the conversion clears it.
    t->IsLocal = 1;
    DateLibUnixToGmt(t, c.T);
    ExpectFields(t, c.Out);
    EXPECT_EQ(t->UnixSeconds, c.T);
    EXPECT_EQ(t->FieldsValid, 1);
    EXPECT_EQ(t->IsLocal, 0);
    // and back again
    t->UnixValid = 0;
    // The INT64_MIN case is the delicate one: midnight of its day lies 8:29:52, or 30592 seconds,
    // below the smallest int64. The day part alone does not fit, yet the sum with the time of day
    // must come out exact and not saturated.
    DateLibUpdateUnixTime(t, nullptr);
    EXPECT_EQ(t->UnixSeconds, c.T);
    DateLibFreeTime(t);
  }
}

TEST(DateLibConvert, OverflowingFieldsSaturate) {
  DateLibTime* t = Make({INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX});
  t->RelativeSet = 1;
  t->Relative.Years = INT64_MAX;
  // Pulls against all the other fields; the total is still far above the int64 range, so the
  // result must stay at INT64_MAX instead of wrapping round or dropping back.
  t->Relative.Seconds = INT64_MIN;
  DateLibUpdateUnixTime(t, nullptr);
  EXPECT_EQ(t->UnixSeconds, INT64_MAX);
  // Even with saturated input the month has to come out in range, since it is what later month
  // arithmetic starts from.
  EXPECT_GE(t->Month, 1);
  EXPECT_LE(t->Month, 12);
  DateLibFreeTime(t);
  t = Make({INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MIN});
  DateLibUpdateUnixTime(t, nullptr);
  EXPECT_EQ(t->UnixSeconds, INT64_MIN);
  DateLibFreeTime(t);
}

TEST(DateLibConvert, WeekdayAndWorkingDayMoves) {
  // A Weekday of -1 means the case has no weekday move. In mode 0 the current day does not count,
  // so Monday from a Monday is a week later; in mode 1 it does, so the date stays. Mode 2 picks
  // the day within the week that ends on Sunday: from Wednesday 2 July, Sunday is 6 July. A
  // Special of 1 is a move by Count working days: seven from Thursday 3 July pass 4 July and 7 to
  // 11 July and end on Monday 14 July.
  struct Case {
    const char* Name;
    Fields In;
    int32_t Weekday, Mode;
    int32_t Special;
    int64_t Count;
    Fields Out;
  } cases[] = {
      {"monday mode 0 on a monday", {2008, 7, 7, 0, 0, 0}, 1, 0, 0, 0, {2008, 7, 14, 0, 0, 0}},
      {"monday mode 1 on a monday", {2008, 7, 7, 0, 0, 0}, 1, 1, 0, 0, {2008, 7, 7, 0, 0, 0}},
      {"sunday mode 2 on a wednesday", {2008, 7, 2, 0, 0, 0}, 0, 2, 0, 0, {2008, 7, 6, 0, 0, 0}},
      {"friday mode 0 on a monday", {2008, 7, 7, 0, 0, 0}, 5, 0, 0, 0, {2008, 7, 11, 0, 0, 0}},
      {"1 working day from friday", {2008, 7, 4, 0, 0, 0}, -1, 0, 1, 1, {2008, 7, 7, 0, 0, 0}},
      {"1 working day from saturday", {2008, 7, 5, 0, 0, 0}, -1, 0, 1, 1, {2008, 7, 7, 0, 0, 0}},
      {"0 working days on sunday", {2008, 7, 6, 0, 0, 0}, -1, 0, 1, 0, {2008, 7, 7, 0, 0, 0}},
      {"3 working days from wednesday", {2008, 7, 2, 0, 0, 0}, -1, 0, 1, 3, {2008, 7, 7, 0, 0, 0}},
      {"-3 working days from monday", {2008, 7, 7, 0, 0, 0}, -1, 0, 1, -3, {2008, 7, 2, 0, 0, 0}},
      {"10 working days from monday", {2008, 7, 7, 0, 0, 0}, -1, 0, 1, 10, {2008, 7, 21, 0, 0, 0}},
      // Working days never end on a weekend, and a weekend start steps to the nearest
      // working day in the direction of the move.
      {"5 working days from friday", {2008, 7, 4, 0, 0, 0}, -1, 0, 1, 5, {2008, 7, 11, 0, 0, 0}},
      {"10 working days from friday", {2008, 7, 4, 0, 0, 0}, -1, 0, 1, 10, {2008, 7, 18, 0, 0, 0}},
      {"7 working days from thursday", {2008, 7, 3, 0, 0, 0}, -1, 0, 1, 7, {2008, 7, 14, 0, 0, 0}},
      {"-5 working days from monday", {2008, 7, 7, 0, 0, 0}, -1, 0, 1, -5, {2008, 6, 30, 0, 0, 0}},
      {"-1 working day from saturday", {2008, 7, 5, 0, 0, 0}, -1, 0, 1, -1, {2008, 7, 4, 0, 0, 0}},
      {"-6 working days from sunday", {2008, 7, 6, 0, 0, 0}, -1, 0, 1, -6, {2008, 6, 27, 0, 0, 0}},
      {"1 working day from sunday", {2008, 7, 6, 0, 0, 0}, -1, 0, 1, 1, {2008, 7, 7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DateLibTime* t = Make(c.In);
    // Sunday is weekday 0, so the test has to be for a negative number and not for zero.
    if (c.Weekday >= 0) {
      t->Relative.Weekday = c.Weekday;
      t->Relative.WeekdayMode = c.Mode;
      t->Relative.WeekdayPending = 1;
    }
    t->Relative.SpecialKind = c.Special;
    t->Relative.SpecialCount = c.Count;
    // Pending follows the kind and not the count, because a move of 0 working days still has an
    // effect: it takes Sunday 6 July to Monday 7 July.
    t->Relative.SpecialPending = c.Special ? 1 : 0;
    t->RelativeSet = 1;
    DateLibUpdateUnixTime(t, nullptr);
    ExpectFields(t, c.Out);
    // The update uses the move up; a kind left standing would remain in a time whose fields
    // already include it.
    EXPECT_EQ(t->Relative.SpecialKind, 0);
    DateLibFreeTime(t);
  }
}

TEST(DateLibConvert, NthAndLastWeekdayOfMonth) {
  // "first monday of" July 2008 and "last friday of" July 2008, as the parser records them.
  DateLibTime* t = Make({2008, 7, 20, 0, 0, 0});
  // The starting day, 20, has no influence. Counting begins at 1 July, a Tuesday, and mode 1 then
  // finds the first Monday on 7 July, or on the 1st itself if that were a Monday.
  t->RelativeSet = 1;
  t->Relative.SpecialPending = 1;
  t->Relative.SpecialKind = SpecialNthWeekday;
  t->Relative.WeekdayPending = 1;
  t->Relative.Weekday = 1;
  t->Relative.WeekdayMode = 1;
  DateLibUpdateUnixTime(t, nullptr);
  ExpectFields(t, {2008, 7, 7, 0, 0, 0});
  DateLibFreeTime(t);
  t = Make({2008, 7, 20, 0, 0, 0});
  t->RelativeSet = 1;
  t->Relative.SpecialPending = 1;
  t->Relative.SpecialKind = SpecialLastWeekday;
  t->Relative.WeekdayPending = 1;
  t->Relative.Weekday = 5;
  // Counted back from 1 August, itself a Friday, seven days give 25 July. Stepping to the
  // following Friday first, as mode 0 does for a Monday on a Monday, would end on 1 August,
  // outside the month.
  t->Relative.Days = -7;
  DateLibUpdateUnixTime(t, nullptr);
  ExpectFields(t, {2008, 7, 25, 0, 0, 0});
  DateLibFreeTime(t);
}

TEST(DateLibConvert, ZonesOffsetAndAbbreviation) {
  // ZoneOffset is in minutes west of UTC, while Offset is in seconds east, so -60 becomes 3600.
  // With Dst set another hour is added: noon is then 10:00 UTC and the offset 7200.
  struct Case {
    int32_t Kind, ZoneOffset, Dst;
    int64_t Unix, Offset;
  } cases[] = {
      {ZoneKindOffset, -60, 0, 1214910000, 3600},
      {ZoneKindAbbreviation, -60, 1, 1214906400, 7200},
      {ZoneKindOffset, 300, 0, 1214931600, -18000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Unix);
    DateLibTime* t = Make({2008, 7, 1, 12, 0, 0});
    t->ZoneKind = c.Kind;
    t->ZoneOffset = c.ZoneOffset;
    t->Dst = c.Dst;
    DateLibUpdateUnixTime(t, nullptr);
    EXPECT_EQ(t->UnixSeconds, c.Unix);
    EXPECT_EQ(t->IsLocal, 1);
    EXPECT_EQ(DateLibCurrentOffset(t), c.Offset);
    DateLibUnixToLocal(t, c.Unix);
    ExpectFields(t, {2008, 7, 1, 12, 0, 0});
    EXPECT_EQ(t->ZoneOffset, c.ZoneOffset);
    EXPECT_EQ(t->Dst, c.Dst);
    EXPECT_EQ(t->ZoneSet, 1);
    // Spoils one field to show that DateLibUpdateFields rebuilds it from the stored Unix seconds
    // and zone.
    t->Hour = 0;
    DateLibUpdateFields(t);
    EXPECT_EQ(t->Hour, 12);
    DateLibFreeTime(t);
  }
}

TEST(DateLibConvert, IdentifierZone) {
  DateLibZoneInfo* zone = DateLibParseZone("UTF", &DateLibBuiltinDb);
  ASSERT_NE(zone, nullptr);
  DateLibTime* t = Make({2008, 7, 1, 12, 0, 0});
  DateLibUpdateUnixTime(t, zone);
  EXPECT_EQ(t->UnixSeconds, 1214913600);
  EXPECT_EQ(t->ZoneKind, ZoneKindIdentifier);
  // The time keeps the caller's pointer and not a copy. DateLibFreeTime leaves the zone alone,
  // which is why the test frees it once, at the end.
  EXPECT_EQ(t->ZoneInfo, zone);
  EXPECT_STREQ(DateLibCurrentZoneAbbr(t), "UTC");
  EXPECT_EQ(DateLibFieldsFromUnix(t, 1), 0);
  EXPECT_EQ(t->Hour, 12);
  DateLibFreeTime(t);
  t = Make({2008, 7, 1, 12, 0, 0});
  // A failed call must also leave the fields as they were, hence the check of the hour after it.
  EXPECT_EQ(DateLibFieldsFromUnix(t, 1), -1); // local time needs a zone info
  EXPECT_EQ(t->Hour, 12);
  DateLibFreeTime(t);
  DateLibFreeZoneInfo(zone);
}

// Each zone type is an offset in seconds, a summer time flag and the index where its abbreviation
// starts, so 4 points past "CET" and its NUL to "CEST". The string needs its explicit length of 9,
// as it would otherwise end at the first NUL.
TEST(DateLibConvert, IdentifierZoneWithSummerTime) {
  // CET and CEST of 2008: summer time from 03-30 01:00 UTC to 10-26 01:00 UTC.
  std::vector<uint8_t> data =
      MakeZone({1206838800, 1224982800}, {1, 0}, {{3600, 0, 0}, {7200, 1, 4}},
               std::string("CET\0CEST\0", 9), {}, "");
  const DateLibZoneIndexEntry entries[] = {{"Europe/Test", 0}};
  DateLibZoneDb db = {"test", 1, entries, data.data(), uint32_t(data.size())};
  DateLibZoneInfo* zone = DateLibParseZone("Europe/Test", &db);
  ASSERT_NE(zone, nullptr);
  // The skipped 02:30 is read with the offset before the change: 01:30 UTC, which is 03:30 CEST.
  // The repeated 02:30 is taken as the second one, after the clocks went back, so it is CET.
  struct Case {
    const char* Name;
    Fields Local;
    int64_t Unix;
    const char* Abbr;
    int32_t Offset, Dst;
  } cases[] = {
      {"summer", {2008, 7, 1, 12, 0, 0}, 1214906400, "CEST", 7200, 1},
      {"winter", {2008, 1, 15, 12, 0, 0}, 1200394800, "CET", 3600, 0},
      {"hour skipped in spring", {2008, 3, 30, 2, 30, 0}, 1206840600, "CEST", 7200, 1},
      {"hour repeated in autumn", {2008, 10, 26, 2, 30, 0}, 1224984600, "CET", 3600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DateLibTime* t = Make(c.Local);
    DateLibUpdateUnixTime(t, zone);
    EXPECT_EQ(t->UnixSeconds, c.Unix);
    EXPECT_EQ(t->ZoneKind, ZoneKindIdentifier);
    EXPECT_STREQ(t->ZoneAbbr, c.Abbr);
    // For an identifier zone ZoneOffset holds seconds east of UTC, unlike the minutes west used
    // for plain offsets and abbreviations.
    EXPECT_EQ(t->ZoneOffset, c.Offset);
    EXPECT_EQ(t->Dst, c.Dst);
    EXPECT_EQ(DateLibCurrentOffset(t), c.Offset);
    DateLibUnixToLocal(t, c.Unix);
    // Computed from the instant and not taken from Local, because the skipped hour comes back as 3
    // and not as 2.
    EXPECT_EQ(t->Hour, (c.Unix + c.Offset) / 3600 % 24);
    DateLibFreeTime(t);
  }
  DateLibFreeZoneInfo(zone);
}

TEST(DateLibConvert, SmallHelpers) {
  int32_t h, m, s;
  DateLibDecimalHourToHms(1.5, &h, &m, &s);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 30);
  EXPECT_EQ(s, 0);
  // The hour is rounded down and the minutes stay positive: -0.25 is -1 hour plus 45 minutes.
  DateLibDecimalHourToHms(-0.25, &h, &m, &s);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(m, 45);
  DateLibDecimalHourToHms(1e300, &h, &m, &s);
  EXPECT_EQ(h, INT32_MAX);

  DateLibTime* t = DateLibNewTime();
  int32_t error = 5;
  // One more than INT32_MAX, so the call returns 0 and raises the error flag. The next value is
  // exactly INT32_MIN, which still fits and must reset the flag to 0.
  t->UnixSeconds = 2147483648LL;
  EXPECT_EQ(DateLibUnixSecondsToInt32(t, &error), 0);
  EXPECT_EQ(error, 1);
  t->UnixSeconds = -2147483648LL;
  EXPECT_EQ(DateLibUnixSecondsToInt32(t, &error), INT32_MIN);
  EXPECT_EQ(error, 0);
  DateLibFreeTime(t);
}

TEST(DateLibConvert, NormalizeRelTime) {
  DateLibTime* base = Make({2008, 14, 1, 0, 0, 0}); // February 2009
  DateLibRelTime* r = DateLibNewRelTime();
  r->Seconds = 3725;
  r->Days = -1;
  r->Months = 25;
  // Both arguments are normalised. 3725 seconds become 1:02:05; the negative day borrows the 28
  // days of February, which leaves 24 of the 25 months, and those become 2 years.
  DateLibNormalizeRelTime(base, r);
  EXPECT_EQ(base->Year, 2009);
  EXPECT_EQ(base->Month, 2);
  EXPECT_EQ(r->Hours, 1);
  EXPECT_EQ(r->Minutes, 2);
  EXPECT_EQ(r->Seconds, 5);
  EXPECT_EQ(r->Days, 27); // -1 + 28 days of February
  EXPECT_EQ(r->Months, 0);
  EXPECT_EQ(r->Years, 2);
  r->Days = INT64_MIN; // stays bounded
  DateLibNormalizeRelTime(base, r);
  EXPECT_GE(r->Days, 0);
  DateLibRelTime* copy = DateLibCopyRelTime(r);
  EXPECT_EQ(copy->Days, r->Days);
  DateLibFreeRelTime(copy);
  DateLibFreeRelTime(r);
  DateLibFreeTime(base);
}

} // namespace
