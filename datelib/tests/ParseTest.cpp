// The free-form date parser: what each form of text sets, the ties between forms, and the
// errors and warnings it reports. Each case compares a one-line description of the result.
#include "datelib/DateLib.h"
#include "datelib/tests/Describe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Y-M-D H:M:S" followed by whatever else the parse set.
std::string Describe(const DateLibTime* t, const DateLibErrors* e) {
  // Turns a parsed time and its messages into one line, which the tests compare with the expected
  // line of each case. A text goes through DateLibStrToTime, the line is built while the results
  // are alive, and then messages, zone and time are freed. Parts at their default are left out, so
  // an unexpected part in the line means that the parser set something it should not have. The
  // parser itself only records relative moves; nothing here applies them to the date.
  std::string s = DescribeFields(t);
  if (t->Fraction != DateLibUnset && t->Fraction != 0.0) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " f=%.9g", t->Fraction);
    s += buffer;
  }
  // A zone that could not be found leaves kind 0 with offset 0. Testing the kind alone would hide
  // that, so the offset is tested too and the line shows z=0/0.
  if (t->ZoneKind || t->ZoneOffset != DateLibUnset) {
    s += " z=" + DescribeField(t->ZoneOffset) + "/" + std::to_string(t->ZoneKind);
    // The unset marker is not zero, so it has to be ruled out before the value is read as a flag.
    if (t->Dst != DateLibUnset && t->Dst) s += " dst";
    if (t->ZoneAbbr) s += std::string(" ") + t->ZoneAbbr;
  }
  // These are counters and not flags: "12:00 2008" gives T2, because the year after a time is
  // counted as a second time.
  s += " T" + std::to_string(t->TimeSet) + "D" + std::to_string(t->DateSet) + "Z" +
       std::to_string(t->ZoneSet);
  const DateLibRelTime& r = t->Relative;
  // "rel" is printed for the flag alone, even if all amounts are 0, as in "LAST DAY OF", where
  // only the month edge is set.
  if (t->RelativeSet) {
    s += " rel";
    // Minutes are "i" because "m" is taken by months. The order must match the values array below.
    const char* units[] = {"y", "m", "d", "h", "i", "s"};
    const int64_t values[] = {r.Years, r.Months, r.Days, r.Hours, r.Minutes, r.Seconds};
    for (int i = 0; i < 6; ++i)
      if (values[i]) s += " " + std::to_string(values[i]) + units[i];
  }
  // "ago" leaves weekday -7 with no move pending. The second half of the test catches this
  // leftover and the line marks it "done", so it is not mistaken for a move still to be made.
  if (r.WeekdayPending || r.Weekday)
    s += " wd=" + std::to_string(r.Weekday) + "/" + std::to_string(r.WeekdayMode) +
         (r.WeekdayPending ? "" : "done");
  if (r.SpecialPending)
    s += " sp=" + std::to_string(r.SpecialKind) + "/" + std::to_string(r.SpecialCount);
  if (r.MonthEdge) s += " edge=" + std::to_string(r.MonthEdge);
  s += DescribeMessages(e);
  return s;
}

std::string Parse(const std::string& text) {
  DateLibErrors* errors = nullptr;
  // Passes the size explicitly, so a text with an embedded NUL is parsed to its end.
  DateLibTime* t = DateLibStrToTime(text.data(), int32_t(text.size()), &errors, &DateLibBuiltinDb);
  std::string s = Describe(t, errors);
  DateLibFreeErrors(errors);
  // Freed on its own, since freeing the time does not free the zone it points to.
  DateLibFreeZoneInfo(t->ZoneInfo);
  DateLibFreeTime(t);
  return s;
}

struct Case {
  const char* Text;
  const char* Want;
};

// A failed comparison does not end the loop, so one run lists every case that differs, each with
// its text.
void RunCases(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(Parse(cases[i].Text), cases[i].Want) << cases[i].Text;
}

TEST(DateLibParse, WorkedExamples) {
  // Amounts add up within a text: one week and two days are 9d, and a final "ago" turns the sum
  // round to -9d. A timestamp is the start of 1970 plus relative seconds, with the zone fixed at
  // offset 0.
  const Case cases[] = {
      {"2008-07-01T10:30:15.25+02:00", "2008-7-1 10:30:15 f=0.25 z=-120/1 T1D1Z0"},
      {"+1 week 2 days", "?-?-? ?:?:? T0D0Z0 rel 9d"},
      {"12:00 2008", "2008-?-? 12:0:0 T2D0Z0"},
      {"last week", "?-?-? ?:?:? T0D0Z0 rel -7d wd=1/2"},
      {"@1234567890", "1970-1-1 0:0:0 z=0/1 T0D0Z1 rel 1234567890s"},
      {"3 weekdays ago", "?-?-? 0:0:0 T0D0Z0 rel wd=-7/0done sp=1/-3"},
      {"next monday", "?-?-? 0:0:0 T0D0Z0 rel wd=1/0"},
      {"4 July 2008 10:30 CEST", "2008-7-4 10:30:0 z=-60/2 dst CEST T1D1Z1"},
      {"+1 week 2 days ago", "?-?-? ?:?:? T0D0Z0 rel -9d wd=-7/0done"},
  };
  RunCases(cases, std::size(cases));
}

// Many texts fit several forms, and these cases pin down which one wins. Four digits are a time if
// they can be one: "2008" is 20:08, but "1960" would need minute 60 and "2560" hour 25, so both
// are years. "04.07.08" is a time, while a tab in place of the first dot makes it a date.
// "08-07-04" starts with the year, but "08-jul-04" starts with the day.
TEST(DateLibParse, DatesAndTimes) {
  // Where a form ends early, the rest is read as a new token. "10:60" becomes 10:06 and a stray 0
  // at byte 4; "25:00" loses its 2 and becomes 5:00. In "July 4 7pm" the 7 is taken as the year
  // 2007, which leaves "pm" to fail as a zone. Week dates are kept as 1 January plus days, so
  // 2008-W27-5 is 185d.
  const Case cases[] = {
      {"2008-07-04", "2008-7-4 ?:?:? T0D1Z0"},
      {"08-07-04", "2008-7-4 ?:?:? T0D1Z0"},
      {"8-7-4", "2008-7-4 ?:?:? T0D1Z0"},
      {"-0044-03-15", "-44-3-15 ?:?:? T0D1Z0"},
      {"2008/07/04/", "2008-7-4 ?:?:? T0D1Z0"},
      {"2008/7/4th", "2008-7-4 ?:?:? T0D1Z0"},
      {"7/4", "?-7-4 ?:?:? T0D1Z0"},
      {"7/4th/2008", "2008-7-4 ?:?:? T0D1Z0"},
      {"12/25/69", "2069-12-25 ?:?:? T0D1Z0"},
      {"2008-07", "2008-7-1 ?:?:? T0D1Z0"},
      {"08-jul-04", "2004-7-8 ?:?:? T0D1Z0"},
      {"4.7.2008", "2008-7-4 ?:?:? T0D1Z0"},
      {"4-7-2008", "2008-7-4 ?:?:? T0D1Z0"},
      {"04.07.08", "?-?-? 4:7:8 T1D0Z0"},
      {"04\t07.08", "2008-7-4 ?:?:? T0D1Z0"},
      {"4.7.08", "?-?-? 4:7:8 T1D0Z0"},
      {"July 2008", "2008-7-1 ?:?:? T0D1Z0"},
      {"2008 July", "2008-7-1 ?:?:? T0D1Z0"},
      {"July 4th, 2008", "2008-7-4 ?:?:? T0D1Z0"},
      {"July 4", "?-7-4 ?:?:? T0D1Z0"},
      {"4 VII 2008", "2008-7-4 ?:?:? T0D1Z0"},
      {"VII 4", "?-7-4 ?:?:? T0D1Z0"},
      {"4th july", "?-7-4 ?:?:? T0D1Z0"},
      {"20080704", "2008-7-4 ?:?:? T0D1Z0"},
      {"20080704T103015", "2008-7-4 10:30:15 T1D1Z0"},
      {"20080704t93015", "2008-7-4 9:30:15 T1D1Z0"},
      {"2008-7-4T9:5:7", "2008-7-4 9:5:7 T1D1Z0"},
      {"2008:07:04 10:30:15", "2008-7-4 10:30:15 T1D1Z0"},
      {"2008-07-04T10:30:15.123456789", "2008-7-4 10:30:15 f=0.12345678 z=0/0 T1D1Z0 "
                                        "E[The timezone could not be found in the database@0]"},
      {"2008.186", "2008-1-186 ?:?:? T0D1Z0 W[The parsed date was invalid@9]"},
      {"2008-W27-5", "2008-1-1 ?:?:? T0D1Z0 rel 185d"},
      {"2009W01", "2009-1-1 ?:?:? T0D1Z0 rel -3d"},
      {"Jul-04-2008", "2008-7-4 ?:?:? T0D1Z0"},
      {"2008-Jul-04", "2008-7-4 ?:?:? T0D1Z0"},
      {"04/Jul/2008:10:30:15 +0200", "2008-7-4 10:30:15 z=-120/1 T1D1Z0"},
      {"1960", "1960-?-? ?:?:? T0D0Z0"},
      {"2008", "?-?-? 20:8:0 T1D0Z0"},
      {"2560", "2560-?-? ?:?:? T0D0Z0"},
      {"July", "?-7-? ?:?:? T0D1Z0 W[The parsed date was invalid@5]"},
      {"10:30", "?-?-? 10:30:0 T1D0Z0"},
      {"t10.30.15", "?-?-? 10:30:15 T1D0Z0"},
      {"103015", "?-?-? 10:30:15 T1D0Z0"},
      {"24:00", "?-?-? 24:0:0 T1D0Z0"},
      {"10:59:60", "?-?-? 10:59:60 T1D0Z0"},
      {"10:60", "?-?-? 10:6:0 T1D0Z0 E[Unexpected character@4]"},
      {"25:00", "?-?-? 5:0:0 T1D0Z0 E[Unexpected character@0]"},
      {"10:30:15.123456789", "?-?-? 10:30:15 f=0.1234567 z=0/0 T1D0Z0 "
                             "E[The timezone could not be found in the database@0]"},
      {"7pm", "?-?-? 19:0:0 T1D0Z0"},
      {"7 P.M.", "?-?-? 19:0:0 T1D0Z0"},
      {"12am", "?-?-? 0:0:0 T1D0Z0"},
      {"12pm", "?-?-? 12:0:0 T1D0Z0"},
      {"10:30:15.5pm", "?-?-? 22:30:15 f=0.5 T1D0Z0"},
      {"9.5.60 pm", "?-?-? 21:5:60 T1D0Z0"},
      {"9:5am", "?-?-? 9:5:0 z=0/0 T1D0Z1 E[The timezone could not be found in the database@3]"},
      {"July 4 7pm", "2007-7-4 ?:?:? z=0/0 T0D1Z1 "
                     "E[The timezone could not be found in the database@8]"},
      {"July 4 10:30pm", "?-7-4 22:30:0 T1D1Z0"},
      {"July 4th 10:30:15 CEST", "?-7-4 10:30:15 z=-60/2 dst CEST T1D1Z0"},
  };
  RunCases(cases, std::size(cases));
}

// Words that name a day, such as "today" or "monday", also reset the time to 0:0:0, while "next
// year" or "-2 months" leave it unset. A bare "monday" uses mode 1, in which today counts; "next
// monday" uses mode 0, in which it does not.
TEST(DateLibParse, WordsAndRelativeForms) {
  // "third friday of" is stored as the first Friday plus (3 - 1) * 7 = 14 days. "back of" adds 15
  // minutes and "front of" takes 15 away, so "front of 0" is recorded as hour -1, minute 45, and
  // is not normalised here. An amount too large for int64 stops at 9223372036854775807. In "- -
  // 3secs" only the second minus belongs to the number; the first is reported.
  const Case cases[] = {
      {"now", "?-?-? ?:?:? T0D0Z0"},
      {"today", "?-?-? 0:0:0 T0D0Z0"},
      {"MIDNIGHT", "?-?-? 0:0:0 T0D0Z0"},
      {"noon", "?-?-? 12:0:0 T1D0Z0"},
      {"yesterday noon", "?-?-? 12:0:0 T1D0Z0 rel -1d"},
      {"tomorrow", "?-?-? 0:0:0 T0D0Z0 rel 1d"},
      {"first day of next month", "?-?-? ?:?:? T0D0Z0 rel 1m edge=1"},
      {"LAST DAY OF", "?-?-? ?:?:? T0D0Z0 rel edge=2"},
      {"back of 7", "?-?-? 7:15:0 T1D0Z0"},
      {"BACK OF 7", "?-?-? 7:15:0 T1D0Z0"},
      {"back of 7pm", "?-?-? 19:15:0 T1D0Z0"},
      {"front of 7pm", "?-?-? 18:45:0 T1D0Z0"},
      {"front of 0", "?-?-? -1:45:0 T1D0Z0"},
      {"back of 7 x", "?-?-? 7:15:0 z=660/2 X T1D0Z1"},
      {"first monday of", "?-?-? 0:0:0 T0D0Z0 rel wd=1/1 sp=2/0"},
      {"third friday of", "?-?-? 0:0:0 T0D0Z0 rel 14d wd=5/1 sp=2/0"},
      {"last sunday of", "?-?-? 0:0:0 T0D0Z0 rel -7d wd=0/0 sp=3/0"},
      {"monday", "?-?-? 0:0:0 T0D0Z0 rel wd=1/1"},
      {"weekday", "?-?-? 0:0:0 T0D0Z0 rel wd=1/1"},
      {"this week", "?-?-? ?:?:? T0D0Z0 rel wd=1/2"},
      {"next year", "?-?-? ?:?:? T0D0Z0 rel 1y"},
      {"previous fortnight", "?-?-? ?:?:? T0D0Z0 rel -14d"},
      {"third hours", "?-?-? ?:?:? T0D0Z0 rel 3h"},
      {"this friday", "?-?-? 0:0:0 T0D0Z0 rel wd=5/1"},
      {"-2 months", "?-?-? ?:?:? T0D0Z0 rel -2m"},
      {"+- 3secs", "?-?-? ?:?:? T0D0Z0 rel -3s"},
      {"- - 3secs", "?-?-? ?:?:? T0D0Z0 rel -3s E[Unexpected character@0]"},
      {"2 weeks ago", "?-?-? ?:?:? T0D0Z0 rel -14d wd=-7/0done"},
      {"+1 monday", "?-?-? 0:0:0 T0D0Z0 rel wd=1/1"},
      {"99999999999999999999999 years", "?-?-? ?:?:? T0D0Z0 rel 9223372036854775807y"},
      {"@-1", "1970-1-1 0:0:0 z=0/1 T0D0Z1 rel -1s"},
      {"@99999999999", "1970-1-1 0:0:0 z=0/1 T0D0Z1 rel 99999999999s"},
      {"CEST @1234567890", "0-0-0 0:0:0 z=-60/2 dst CEST T0D0Z2 rel "
                           "W[Double timezone specification@5]"},
  };
  RunCases(cases, std::size(cases));
}

// In a clash the first value stays: a second date is an error and is not stored. Zones are milder,
// with a warning for the second and an error from the third on, while Z keeps counting them all.
TEST(DateLibParse, ZonesErrorsAndWarnings) {
  // Offsets are minutes west, so +0530 is -(5 * 60 + 30) = -330. Hours are not limited to a day:
  // "+25" gives -1500. Letter case matters in places: "4th july" is a date, but in "4TH July" the
  // 4 is rejected and TH is looked up as a zone. Empty text is an error, whereas text of blanks
  // alone is not.
  const Case cases[] = {
      {"10:00 +0530", "?-?-? 10:0:0 z=-330/1 T1D0Z1"},
      {"+25", "?-?-? ?:?:? z=-1500/1 T0D0Z1"},
      {"GMT-05:00", "?-?-? ?:?:? z=300/1 T0D0Z1"},
      {"(EST)", "?-?-? ?:?:? z=300/2 EST T0D0Z1"},
      {"utc", "?-?-? ?:?:? z=0/2 UTC T0D0Z1"},
      {"VII", "?-?-? ?:?:? z=0/0 T0D0Z1 E[The timezone could not be found in the database@0]"},
      {"Europe/Amsterdam", "?-?-? ?:?:? z=0/0 T0D0Z1 "
                           "E[The timezone could not be found in the database@0]"},
      {"CET CEST", "?-?-? ?:?:? z=-60/2 CET T0D0Z2 W[Double timezone specification@4]"},
      {"CET CEST EST", "?-?-? ?:?:? z=-60/2 CET T0D0Z3 E[Double timezone specification@9] "
                       "W[Double timezone specification@4]"},
      {"4TH July", "?-7-? ?:?:? z=0/0 T0D1Z1 E[Unexpected character@0] "
                   "E[The timezone could not be found in the database@1] "
                   "W[The parsed date was invalid@9]"},
      {"4 vii 2008", "?-?-? 20:8:0 z=0/0 T1D0Z1 E[Unexpected character@0] "
                     "E[The timezone could not be found in the database@2]"},
      {"2008-07-04 2008-07-05", "2008-7-4 ?:?:? T0D1Z0 E[Double date specification@11]"},
      {"10:00 11:00", "?-?-? 10:0:0 T1D0Z0 E[Double time specification@6]"},
      {"10:00 2008 2009", "2008-?-? 10:0:0 T2D0Z0 E[Double time specification@11]"},
      {"2008-02-30", "2008-2-30 ?:?:? T0D1Z0 W[The parsed date was invalid@11]"},
      {"  now  ", "?-?-? ?:?:? T0D0Z0"},
      {"", "?-?-? ?:?:? T0D0Z0 E[Empty string@0]"},
      {" ", "?-?-? ?:?:? T0D0Z0"},
      {"\t\n", "?-?-? ?:?:? T0D0Z0"},
      {"10:00\n2008-07-04", "2008-7-4 10:0:0 T1D1Z0"},
      {"\xe4", "?-?-? ?:?:? T0D0Z0 E[Unexpected character@0]"},
  };
  RunCases(cases, std::size(cases));
  // An embedded NUL is skipped like a separator.
  EXPECT_EQ(Parse(std::string("10:00\0002008-07-04", 16)), "2008-7-4 10:0:0 T1D1Z0");
}

TEST(DateLibParse, MessagesCarryTheTokenByte) {
  DateLibErrors* errors = nullptr;
  const char text[] = "  10:00 x9";
  // The length leaves out the closing NUL of the array. The x is accepted as a zone, so the 9
  // after it is the only byte to be reported.
  DateLibTime* t = DateLibStrToTime(text, int32_t(sizeof text - 1), &errors, &DateLibBuiltinDb);
  // ASSERT, because the next lines read the first message and must not run when there is none.
  ASSERT_EQ(errors->ErrorCount, 1);
  EXPECT_EQ(errors->Errors[0].Position, 7); // from the first byte after the trimmed blanks
  EXPECT_EQ(errors->Errors[0].Character, '9');
  DateLibFreeErrors(errors);
  DateLibFreeTime(t);
  // No text at all, or a negative length, is an empty string.
  for (int32_t length : {0, -5}) {
    // The text pointer is null, so the length has to be judged before any byte is read.
    t = DateLibStrToTime(nullptr, length, &errors, &DateLibBuiltinDb);
    ASSERT_EQ(errors->ErrorCount, 1);
    EXPECT_STREQ(errors->Errors[0].Message, "Empty string");
    EXPECT_EQ(errors->Errors[0].Character, 0);
    EXPECT_EQ(t->Year, DateLibUnset);
    DateLibFreeErrors(errors);
    DateLibFreeTime(t);
  }
  // Without an address for them the messages are freed inside the call.
  t = DateLibStrToTime("xx:yy", 5, nullptr, &DateLibBuiltinDb);
  // The time is returned and owned by the caller even when its messages were dropped.
  DateLibFreeTime(t);
}

TEST(DateLibParse, LongRunsOfOneByte) {
  // Long runs that many rules start to read: each token start looks the run up instead
  // of rescanning it, and every byte the rules reject is reported.
  const struct {
    char Byte;
    // The + and - runs give one error a byte: 19999 of them and the # make 20000. Blanks and dots
    // are skipped, which leaves the # alone. Letters are taken several at a time as zone names, so
    // their count is far lower.
    int32_t Errors;
  } cases[] = {{'+', 20000}, {'-', 20000}, {' ', 1}, {'.', 1}, {'a', 3334}};
  for (const auto& c : cases) {
    std::string text(20000, c.Byte);
    // Adds one error of its own to every run. It also keeps the run away from the start of the
    // text, where blanks would be trimmed before any rule saw them.
    text[0] = '#';
    DateLibErrors* errors = nullptr;
    DateLibTime* t =
        DateLibStrToTime(text.data(), int32_t(text.size()), &errors, &DateLibBuiltinDb);
    EXPECT_EQ(errors->ErrorCount, c.Errors) << c.Byte;
    DateLibFreeErrors(errors);
    DateLibFreeTime(t);
  }
}

} // namespace
