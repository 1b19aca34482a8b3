// Records of the library: zone abbreviations, zone-info copies and DateLibFillHoles.
#include "datelib/DateLib.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// DateLibUnset marks a field as a hole that DateLibFillHoles may fill. The caller frees the
// record.
DateLibTime* Unset() {
  DateLibTime* t = DateLibNewTime();
  t->Year = t->Month = t->Day = t->Hour = t->Minute = t->Second = DateLibUnset;
  t->Fraction = DateLibUnset;
  t->ZoneOffset = t->Dst = DateLibUnset;
  return t;
}

DateLibTime* Reference() {
  DateLibTime* r = DateLibNewTime();
  DateLibUnixToGmt(r, 1215180000); // 2008-07-04 14:00:00 UTC
  // Set after the conversion, so that the call cannot overwrite it. The half second makes a
  // fraction taken from this record easy to recognize.
  r->Fraction = 0.5;
  return r;
}

// The byte \xe4 stays as it is, although some code pages have a capital for it. The second call
// replaces the first text.
TEST(DateLibValues, SetZoneAbbrUpperCasesOnlyAscii) {
  DateLibTime* t = DateLibNewTime();
  DateLibSetZoneAbbr(t, "cest");
  EXPECT_STREQ(t->ZoneAbbr, "CEST");
  DateLibSetZoneAbbr(t, "m\xe4z");
  EXPECT_STREQ(t->ZoneAbbr, "M\xe4Z");
  DateLibFreeTime(t);
}

// A date without a time becomes midnight unless FillKeepTime is given; then the reference's
// 14:00:00.5 is used. A time without a date keeps its 9:30 and takes 2008-07-04.
TEST(DateLibValues, FillHolesTable) {
  struct Case {
    const char* Name;
    int32_t DateSet, TimeSet, Options;
    int64_t Year, Month, Day, Hour, Minute;
    int64_t WantYear, WantMonth, WantDay, WantHour, WantMinute, WantSecond;
    double WantFraction;
  } cases[] = {
      {"date without time is midnight", 1, 0, 0, 2001, 2, 3, DateLibUnset, DateLibUnset, 2001, 2, 3,
       0, 0, 0, 0.0},
      {"keep time takes the reference's time", 1, 0, FillKeepTime, 2001, 2, 3, DateLibUnset,
       DateLibUnset, 2001, 2, 3, 14, 0, 0, 0.5},
      {"time only takes the date", 0, 1, 0, DateLibUnset, DateLibUnset, DateLibUnset, 9, 30, 2008,
       7, 4, 9, 30, 0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    DateLibTime* p = Unset();
    DateLibTime* r = Reference();
    p->DateSet = c.DateSet;
    p->TimeSet = c.TimeSet;
    p->Year = c.Year;
    p->Month = c.Month;
    p->Day = c.Day;
    p->Hour = c.Hour;
    p->Minute = c.Minute;
    // This leaves Fraction as the one hole in the time, which is why that row expects the
    // reference's 0.5.
    if (c.TimeSet) p->Second = 0;
    DateLibFillHoles(p, r, c.Options);
    EXPECT_EQ(p->Year, c.WantYear);
    EXPECT_EQ(p->Month, c.WantMonth);
    EXPECT_EQ(p->Day, c.WantDay);
    EXPECT_EQ(p->Hour, c.WantHour);
    EXPECT_EQ(p->Minute, c.WantMinute);
    EXPECT_EQ(p->Second, c.WantSecond);
    EXPECT_EQ(p->Fraction, c.WantFraction);
    EXPECT_EQ(p->ZoneOffset, 0);
    DateLibFreeTime(p);
    DateLibFreeTime(r);
  }
}

// A hole in both records ends as 0, so DateLibUnset does not remain in the checked fields.
TEST(DateLibValues, FillHolesFromUnsetReferenceGivesZeros) {
  DateLibTime* p = Unset();
  DateLibTime* r = Unset();
  DateLibFillHoles(p, r, 0);
  EXPECT_EQ(p->Year, 0);
  EXPECT_EQ(p->Month, 0);
  EXPECT_EQ(p->Fraction, 0.0);
  EXPECT_EQ(p->Dst, 0);
  DateLibFreeTime(p);
  DateLibFreeTime(r);
}

// The option decides who owns the zone info: without it the filled record gets a copy, with
// FillShareZone it gets the reference's own pointer. The abbreviation is copied either way.
TEST(DateLibValues, FillHolesTakesZoneAndCopiesZoneInfo) {
  DateLibZoneInfo* zone = DateLibParseZone("UTF", &DateLibBuiltinDb);
  ASSERT_NE(zone, nullptr);
  DateLibTime* r = Reference();
  r->ZoneInfo = zone;
  r->ZoneKind = ZoneKindAbbreviation;
  DateLibSetZoneAbbr(r, "cest");
  for (int32_t options : {0, FillShareZone}) {
    DateLibTime* p = Unset();
    DateLibFillHoles(p, r, options);
    EXPECT_STREQ(p->ZoneAbbr, "CEST");
    EXPECT_NE(p->ZoneAbbr, r->ZoneAbbr);
    EXPECT_EQ(p->ZoneKind, ZoneKindAbbreviation);
    EXPECT_EQ(p->IsLocal, 1);
    if (options == FillShareZone) {
      EXPECT_EQ(p->ZoneInfo, zone);
    } else {
      ASSERT_NE(p->ZoneInfo, zone);
      EXPECT_STREQ(p->ZoneInfo->Name, "UTF");
      // DateLibFreeTime does not release the zone info, so the copy has to be freed here, while p
      // still holds its address.
      DateLibFreeZoneInfo(p->ZoneInfo);
    }
    DateLibFreeTime(p);
  }
  DateLibFreeTime(r); // leaves the zone info usable
  EXPECT_STREQ(zone->Name, "UTF");
  DateLibFreeZoneInfo(zone);
}

TEST(DateLibValues, CopyZoneInfoCopiesDataButNotLocation) {
  DateLibZoneInfo* zone = DateLibParseZone("utf", &DateLibBuiltinDb);
  ASSERT_NE(zone, nullptr);
  // The location is filled in first, because empty fields in the copy would otherwise prove
  // nothing.
  zone->Latitude = 52.0;
  std::memcpy(zone->CountryCode, "NL", 3);
  DateLibZoneInfo* copy = DateLibCopyZoneInfo(zone);
  EXPECT_STREQ(copy->Name, "utf");
  EXPECT_EQ(copy->TypeCount, 1u);
  // Three letters and the terminating zero.
  EXPECT_EQ(copy->AbbrCharCount, 4u);
  // Separate arrays let both records be freed independently.
  EXPECT_NE(copy->Types, zone->Types);
  EXPECT_EQ(copy->Types[0].UtcOffset, 0);
  EXPECT_STREQ(copy->Abbreviations, "UTC");
  EXPECT_EQ(copy->CountryCode[0], 0);
  EXPECT_EQ(copy->Latitude, 0.0);
  EXPECT_EQ(copy->Comments, nullptr);
  DateLibFreeZoneInfo(copy);
  DateLibFreeZoneInfo(zone);
}

} // namespace
