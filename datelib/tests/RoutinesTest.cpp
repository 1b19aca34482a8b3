// Reading routines and word tables: numbers, fractions, meridians, month names, relative
// words and units, offsets, abbreviations and zones, and date-time values to Unix seconds.
#include "datelib/DateLib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Values are in days, and 25569.0 is 1970-01-01, so 25569.5 gives 43200. Half seconds round away
// from zero (2.5 to 3, -2.5 to -3), values too large for int64_t saturate, and NaN gives 0.
TEST(DateLibRoutines, DateTimeToUnixSeconds) {
  struct {
    double Value;
    int64_t Seconds;
  } cases[] = {
      {25569.0, 0},
      {25569.5, 43200},
      {25569.0 + 2.5 / 86400, 3},
      {25569.0 - 2.5 / 86400, -3},
      {25569.0 + 2.4 / 86400, 2},
      {25569.0 + 1.0 / 86400 * 2147483648.0, 2147483648LL}, // after 2038
      {0.0, -2209161600LL},
      {1e300, INT64_MAX},
      {-1e300, INT64_MIN},
      {NAN, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTimeToUnixSeconds(c.Value), c.Seconds) << c.Value;
}

// Runs a reader over text and reports the result and the rest of the text.
template <typename F>
std::string Rest(const char* text, F reader) {
  const char* p = text;
  reader(&p);
  // The conversion to std::string copies the remaining characters, so callers compare text and not
  // addresses.
  return p;
}

// Characters before the first digit are skipped, then up to Max digits are taken: "ab12345" with 2
// gives 12 and leaves "345". Each minus flips the sign, so "--5" is 5. Overflow saturates, on the
// negative side at INT64_MIN + 1, the negated INT64_MAX. The literal with \x80 is split because
// the escape would otherwise swallow the 7.
TEST(DateLibRoutines, NumberReaders) {
  struct {
    const char* Text;
    int32_t Max;
    bool Signed;
    int64_t Value;
    const char* Rest;
  } cases[] = {
      {"ab12345", 2, false, 12, "345"},
      {"abc", 2, false, DateLibUnset, ""},
      {"", 4, false, DateLibUnset, ""},
      {"\xff\x80"
       "7",
       4, false, 7, ""},
      {"--5", 24, true, 5, ""},
      {"+-5", 24, true, -5, ""},
      {"x-", 24, true, 99999, ""},
      {"99999999999999999999999", 24, false, INT64_MAX, ""},
      {"-99999999999999999999999", 24, true, INT64_MIN + 1, ""},
      {"9223372036854775807", 24, false, INT64_MAX, ""},
  };
  for (const auto& c : cases) {
    // The reader moves p, while c.Text keeps the start for the failure message.
    const char* p = c.Text;
    int64_t v = c.Signed ? DateLibGetSignedNumber(&p, c.Max) : DateLibGetNumber(&p, c.Max);
    EXPECT_EQ(v, c.Value) << c.Text;
    EXPECT_STREQ(p, c.Rest) << c.Text;
  }
}

// Max counts the separator too: ".123456789" with 8 takes the point and seven digits and leaves
// "89". A lone "." is a valid 0.0, whereas text without a separator gives -99999.0 and is used up.
TEST(DateLibRoutines, Fractions) {
  struct {
    const char* Text;
    int32_t Max;
    double Value;
    const char* Rest;
  } cases[] = {
      {".123456789", 8, 0.1234567, "89"}, {":5", 8, 0.5, ""}, {"x.25z", 9, 0.25, "z"},
      {"abc", 8, -99999.0, ""},           {".", 8, 0.0, ""},
  };
  for (const auto& c : cases) {
    const char* p = c.Text;
    EXPECT_DOUBLE_EQ(DateLibGetFraction(&p, c.Max), c.Value) << c.Text;
    EXPECT_STREQ(p, c.Rest) << c.Text;
  }
}

// The result is the number of hours to add to Hour: 0 for 12 pm, -12 for 12 am, 12 for 7 pm. The
// lenient reader takes "p", "p." and even empty text as pm; the strict one needs the full word,
// and on "p.m" it fails with ".m" left.
TEST(DateLibRoutines, Meridians) {
  struct {
    const char* Text;
    int64_t Hour;
    bool Strict;
    int64_t Value;
    const char* Rest;
  } cases[] = {
      {"pm", 12, false, 0, ""},         {"am", 12, false, -12, ""},
      {"p.m. x", 7, false, 12, " x"},   {" AM", 7, false, 0, ""},
      {"p", 7, false, 12, ""},          {"", 7, false, 12, ""},
      {"p.", 7, false, 12, ""},         {"a.m.", 1, true, 0, ""},
      {"PM", 3, true, 12, ""},          {"p.m", 3, true, DateLibUnset, ".m"},
      {"x", 3, true, DateLibUnset, ""},
  };
  for (const auto& c : cases) {
    const char* p = c.Text;
    int64_t v = c.Strict ? DateLibMeridianStrict(&p, c.Hour) : DateLibMeridian(&p, c.Hour);
    EXPECT_EQ(v, c.Value) << c.Text;
    EXPECT_STREQ(p, c.Rest) << c.Text;
  }
}

// Case is ignored and the whole word has to match, so "julyx" gives 0, the value for no month.
// Roman numerals count as month names.
TEST(DateLibRoutines, MonthsAndRelativeWords) {
  struct {
    const char* Text;
    int64_t Month;
  } months[] = {{"JULY", 7}, {"sept", 9},  {"Sep", 9}, {"vii", 7},
                {"XII", 12}, {"julyx", 0}, {"", 0},    {"dec.", 12}};
  for (const auto& c : months) {
    const char* p = c.Text;
    EXPECT_EQ(DateLibLookupMonth(&p), c.Month) << c.Text;
  }
  // Blanks, dashes, dots and slashes before the name are passed over, and reading stops right
  // behind it.
  const char* p = " -./March 4";
  EXPECT_EQ(DateLibGetMonth(&p), 3);
  EXPECT_STREQ(p, " 4");

  struct {
    const char* Text;
    int64_t Amount;
    int32_t Mode;
  } words[] = {{"next", 1, 0},  {"LAST", -1, 0},    {"previous", -1, 0}, {"this", 0, 1},
               {"eight", 8, 0}, {"twelfth", 12, 0}, {"other", 0, 9}};
  for (const auto& c : words) {
    const char* q = c.Text;
    // Both "this" and an unknown word give the amount 0; the mode tells them apart. It starts at
    // 9, which "other" leaves untouched and "this" sets to 1.
    int32_t mode = 9;
    EXPECT_EQ(DateLibLookupRelativeText(&q, &mode), c.Amount) << c.Text;
    EXPECT_EQ(mode, c.Mode) << c.Text;
  }
  const char* q = "- /next week";
  int32_t mode = 9;
  EXPECT_EQ(DateLibGetRelativeText(&q, &mode), 1);
  EXPECT_STREQ(q, " week");
}

// Weeks and fortnights share one Kind and differ in Multiplier, 7 against 14. For day names the
// Multiplier is the weekday, from 0 for Sunday to 6 for Saturday.
TEST(DateLibRoutines, RelativeUnits) {
  struct {
    const char* Text;
    int32_t Kind, Multiplier;
    const char* Rest;
  } cases[] = {{"secs", 1, 1, ""},         {"Minutes,x", 2, 1, ",x"}, {"fortnight", 4, 14, ""},
               {"forthnights", 4, 14, ""}, {"WEEK x", 4, 7, " x"},    {"sun", 7, 0, ""},
               {"Saturday", 7, 6, ""},     {"weekdays", 8, 1, ""},    {"days2", 0, 0, ""}};
  for (const auto& c : cases) {
    const char* p = c.Text;
    const DateLibRelUnit* unit = DateLibLookupRelativeUnit(&p);
    // Kind 0 marks a word that must not be found. The rest is still checked below, because the
    // reader moves past an unknown word too.
    if (c.Kind == 0) {
      EXPECT_EQ(unit, nullptr) << c.Text;
    } else {
      ASSERT_NE(unit, nullptr) << c.Text;
      EXPECT_EQ(unit->Kind, c.Kind) << c.Text;
      EXPECT_EQ(unit->Multiplier, c.Multiplier) << c.Text;
    }
    EXPECT_STREQ(p, c.Rest) << c.Text;
  }
}

// The steps add up in one record, so the order of the calls and the expected sums belong together.
TEST(DateLibRoutines, SetRelative) {
  DateLibTime* t = DateLibNewTime();
  DateLibScanner s{};
  s.Result = t;
  struct {
    const char* Unit;
    int64_t Amount;
  } steps[] = {{"hours", 3}, {"weeks", -2},          {"fortnight", 1}, {"month", 5},
               {"years", 9}, {"seconds", INT64_MAX}, {"seconds", 1},   {"parsecs", 7}};
  for (const auto& c : steps) {
    const char* p = c.Unit;
    DateLibSetRelative(&p, c.Amount, 0, &s);
  }
  EXPECT_EQ(t->Relative.Hours, 3);
  // Two weeks back and one fortnight on cancel out: -2 * 7 + 1 * 14 = 0.
  EXPECT_EQ(t->Relative.Days, 0);
  EXPECT_EQ(t->Relative.Months, 5);
  EXPECT_EQ(t->Relative.Years, 9);
  EXPECT_EQ(t->Relative.Seconds, INT64_MAX); // saturated, not wrapped
  // Plain units do not raise this flag, and the unknown "parsecs" changes none of the sums.
  EXPECT_EQ(t->RelativeSet, 0);

  // A time is put in first, so that the weekday step can be seen to clear it.
  t->Hour = 5;
  t->TimeSet = 1;
  const char* p = "friday";
  DateLibSetRelative(&p, 2, 1, &s);
  // Days was 0 before, so the 7 comes from this step alone: amount 2 adds one week, and Weekday
  // holds the day to look for.
  EXPECT_EQ(t->Relative.Days, 7);
  EXPECT_EQ(t->Relative.Weekday, 5);
  EXPECT_EQ(t->Relative.WeekdayMode, 1);
  EXPECT_EQ(t->Relative.WeekdayPending, 1);
  EXPECT_EQ(t->Hour, 0);
  EXPECT_EQ(t->TimeSet, 0);
  p = "weekdays";
  DateLibSetRelative(&p, 3, 0, &s);
  EXPECT_EQ(t->Relative.SpecialKind, SpecialWeekdays);
  EXPECT_EQ(t->Relative.SpecialCount, 3);
  EXPECT_EQ(t->Relative.SpecialPending, 1);
  EXPECT_EQ(t->RelativeSet, 1);
  DateLibFreeTime(t);
}

// One or two digits are hours, and longer runs end in two digits of minutes: "530" is 5 * 60 + 30
// = 330. Hours are not capped at 24, as "25" shows. Six digits give 0, just like empty text.
TEST(DateLibRoutines, Offsets) {
  struct {
    const char* Text;
    int32_t Minutes;
  } cases[] = {{"5", 300},    {"05", 300},   {"5:30", 330},  {"05:3", 303},
               {"0530", 330}, {"530", 330},  {"05:30", 330}, {"2300", 1380},
               {"25", 1500},  {"123456", 0}, {"", 0}};
  for (const auto& c : cases) {
    const char* p = c.Text;
    EXPECT_EQ(DateLibReadOffset(&p), c.Minutes) << c.Text;
  }
}

// Minutes count westwards and leave summer time out: "EST" and "edt" both give 300 and differ in
// Dst.
TEST(DateLibRoutines, AbbreviationsAndSearch) {
  struct {
    const char* Text;
    int32_t Minutes, Dst, Found;
  } cases[] = {{"cest", -60, 1, 1}, {"EST", 300, 0, 1},  {"edt", 300, 1, 1},  {"dmt", 25, 0, 1},
               {"utc", 0, 0, 1},    {"GMT", 0, 0, 1},    {"z", 0, 0, 1},      {"a", -60, 0, 1},
               {"xyz", 0, 7, 0},    {"ist", -120, 0, 1}, {"nzdt", -720, 1, 1}};
  for (const auto& c : cases) {
    const char* p = c.Text;
    // Neither 7 nor 9 is a real flag value, so the "xyz" row shows that an unknown word leaves dst
    // alone but does write found.
    int32_t dst = 7, found = 9;
    char* word = nullptr;
    EXPECT_EQ(DateLibLookupAbbr(&p, &dst, &word, &found), c.Minutes) << c.Text;
    EXPECT_EQ(dst, c.Dst) << c.Text;
    EXPECT_EQ(found, c.Found) << c.Text;
    // The word comes back in the case it was written in, and the caller has to free it.
    EXPECT_STREQ(word, c.Text);
    DateLibFreeText(word);
  }
  const DateLibAbbrEntry* est = DateLibAbbrSearch("est", -1, 0);
  ASSERT_NE(est, nullptr);
  // Table rows hold seconds eastwards, so the 300 minutes of the lookup above appear here as
  // -18000.
  EXPECT_EQ(est->Offset, -18000.0f);
  EXPECT_EQ(DateLibAbbrSearch("est", 36000, 0), est); // only one row of "est" is known
  // An unknown abbreviation falls back to a search by offset: 36000 seconds are 10 hours. The
  // std::string makes this a comparison of characters, not of pointers.
  EXPECT_EQ(DateLibAbbrSearch("nope", 36000, 0)->ZoneId, std::string("Australia/Melbourne"));
  EXPECT_EQ(DateLibAbbrSearch("nope", 1, 0), nullptr);
}

// Offsets count westwards, so "+0530" becomes -330. Parentheses and a "GMT" before a sign are
// passed over. A name the database lacks sets notFound and leaves Dst and the zone kind as they
// were.
TEST(DateLibRoutines, ReadZone) {
  struct Case {
    const char* Text;
    int32_t Offset, Dst, Kind, NotFound;
    const char* Abbr;
    const char* Rest;
  } cases[] = {
      {"+0530", -330, 0, ZoneKindOffset, 0, nullptr, ""},
      {"(GMT-05:00) x", 300, 0, ZoneKindOffset, 0, nullptr, " x"},
      {"+25", -1500, 0, ZoneKindOffset, 0, nullptr, ""},
      {" cest", -60, 1, ZoneKindAbbreviation, 0, "CEST", ""},
      {"UTC", 0, 0, ZoneKindAbbreviation, 0, "UTC", ""},
      {"(pst))", 480, 0, ZoneKindAbbreviation, 0, "PST", ""},
      {"Europe/Amsterdam", 0, DateLibUnset, 0, 1, nullptr, ""},
      {"GMT", 0, 0, ZoneKindAbbreviation, 0, "GMT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    DateLibTime* t = DateLibNewTime();
    // With Dst unset beforehand, the rows show whether the reader wrote it.
    t->Dst = DateLibUnset;
    const char* p = c.Text;
    int32_t notFound = 9;
    EXPECT_EQ(DateLibReadZone(&p, &t->Dst, t, &DateLibBuiltinDb, &notFound), c.Offset);
    EXPECT_EQ(t->Dst, c.Dst);
    EXPECT_EQ(t->ZoneKind, c.Kind);
    EXPECT_EQ(t->IsLocal, 1);
    EXPECT_EQ(notFound, c.NotFound);
    if (c.Abbr)
      EXPECT_STREQ(t->ZoneAbbr, c.Abbr);
    else
      EXPECT_EQ(t->ZoneAbbr, nullptr);
    EXPECT_STREQ(p, c.Rest);
    DateLibFreeTime(t);
  }
}

// A day suffix is skipped only as a complete one directly at the pointer: neither the blank in "
// th" nor the single "n" is passed.
TEST(DateLibRoutines, SmallReaders) {
  EXPECT_EQ(Rest("nd x", DateLibSkipDaySuffix), " x");
  EXPECT_EQ(Rest("TH", DateLibSkipDaySuffix), "");
  EXPECT_EQ(Rest(" th", DateLibSkipDaySuffix), " th");
  EXPECT_EQ(Rest("n", DateLibSkipDaySuffix), "n");
  EXPECT_EQ(Rest("xy", DateLibSkipDaySuffix), "xy");
  EXPECT_EQ(Rest(" \t x", DateLibSkipBlanks), "x");
  EXPECT_EQ(Rest("abc:def", DateLibEatUntilSeparator), ":def");
  EXPECT_EQ(Rest("1bc def", DateLibEatUntilSeparator), " def");
  EXPECT_EQ(Rest("", DateLibEatUntilSeparator), "");
}

} // namespace
