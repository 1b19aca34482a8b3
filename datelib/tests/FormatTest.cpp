// Parse by format: each code, the messages of failing codes and the final checks.
#include "datelib/DateLib.h"
#include "datelib/tests/Describe.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Parses a text by a format and flattens the whole result into one string: calendar fields, then
// fraction, zone and relative seconds where present, then errors and warnings. A table row can so
// state everything that is expected, including that nothing else was set. The parser returns a
// time even when it reports errors, so failing rows also show which fields were filled before and
// after the failure. The string is complete before the messages and the time are freed.
std::string Parse(const char* format, const char* text) {
  DateLibErrors* e = nullptr;
  // The length is passed as 0 for texts of every size, and they are still read to their end.
  DateLibTime* t = DateLibParseByFormat(format, text, 0, &DateLibBuiltinDb, &e);
  std::string s = DescribeFields(t);
  // Compared with the unset marker and not with 0, since a reset sets the fraction to 0 and rows
  // such as "!d" have to show it.
  if (t->Fraction != DateLibUnset) s += " f=" + std::to_string(t->Fraction);
  if (t->ZoneKind) s += " z=" + std::to_string(t->ZoneOffset) + "/" + std::to_string(t->ZoneKind);
  // Needed for "U", which leaves the date at 1970-1-1 and stores the count as relative seconds.
  if (t->Relative.Seconds) s += " rel " + std::to_string(t->Relative.Seconds) + "s";
  s += DescribeMessages(e);
  DateLibFreeErrors(e);
  DateLibFreeTime(t);
  return s;
}

TEST(DateLibFormat, CodesAndMessages) {
  // The number after @ is a byte offset in the text. An error seldom stops the parse: "d" on "x5"
  // reports the x and still reads day 5. Two-digit years turn at 70, so 69 is 2069 and 70 is 1970.
  // "z" counts from 0 and is stored as a day of January, so 59 becomes 1-60. "?" skips one byte,
  // while "*" skips up to a digit or separator: in "abc-01" it stops at the dash, which "d" then
  // rejects at 10.
  const struct {
    const char* Format;
    const char* Text;
    const char* Want;
  } cases[] = {
      {"Y-m-d", "2008-07-01", "2008-7-1 ?:?:?"},
      {"d/m/y H:i", "01/07/08 10:30", "2008-7-1 10:30:0"},
      {"y", "69", "2069-?-? ?:?:?"},
      {"y", "70", "1970-?-? ?:?:?"},
      {"z", "0", "?-1-1 ?:?:?"},
      {"z", "59", "?-1-60 ?:?:?"},
      {"H:i", "25:00", "?-?-? 25:0:0 W[The parsed time was invalid@5]"},
      {"Y-m-d", "2008-02-30", "2008-2-30 ?:?:? W[The parsed date was invalid@10]"},
      {"h", "13", "?-?-? 13:0:0 E[Hour can not be higher than 12@0]"},
      {"Y-m-d", "2008-07-01 10:00", "2008-7-1 ?:?:? E[Trailing data@10]"},
      {"Y-m-d H", "2008-07-01", "2008-7-1 ?:?:? E[Data missing@10]"},
      {"Y-m-d|", "2008-07-01", "2008-7-1 ?:?:? E[Data missing@10]"},
      {"u", "5", "?-?-? ?:?:? f=0.500000"},
      {"u", "123456", "?-?-? ?:?:? f=0.123456"},
      {"U", "86400", "1970-1-1 0:0:0 f=0.000000 z=0/1 rel 86400s"},
      {"!d", "15", "1970-1-15 0:0:0 f=0.000000"},
      {"d|", "15x", "1970-1-15 0:0:0 f=0.000000 E[Trailing data@2]"},
      {"d.", "15x",
       "?-?-15 ?:?:? E[The separation symbol could not be found@2] E[Trailing data@2]"},
      {"dxd", "15y6", "?-?-6 ?:?:? E[The format separator does not match@2]"},
      {"D, d M Y", "Friday, 04 Jul 2008", "2008-7-4 ?:?:?"},
      {"l", "someday", "?-?-? ?:?:? E[A textual day could not be found@0]"},
      {"jS F", "4th July", "?-7-4 ?:?:?"},
      {"M", "Jux", "?-?-? ?:?:? E[A textual month could not be found@0]"},
      {"g:i a", "7:30 pm", "?-?-? 19:30:0"},
      {"g:i A", "12:30 A.M.", "?-?-? 0:30:0"},
      {"g:i a", "7:30 px", "?-?-? 7:30:0 E[A meridian could not be found@5] E[Trailing data@6]"},
      {"a", "pm",
       "?-?-? ?:?:? E[Meridian can only come after an hour has been found@0] "
       "E[Trailing data@0]"},
      {"d", "x5", "?-?-5 ?:?:? E[Unexpected data found.@0]"},
      {"Y", "x",
       "?-?-? ?:?:? E[Unexpected data found.@0] "
       "E[A four digit year could not be found@0]"},
      {"Y#m#d", "2008;07,01", "2008-7-1 ?:?:?"},
      {"Y#m", "2008x07",
       "2008-7-? ?:?:? E[The separation symbol ([;:/.,-]) could not be found@4] "
       "E[Unexpected data found.@4]"},
      {"Y-m", "2008/07",
       "2008-7-? ?:?:? E[The separation symbol could not be found@4] "
       "E[Unexpected data found.@4]"},
      {"Y?m*d", "2008x07abc01", "2008-7-1 ?:?:?"},
      {"Y?m*d", "2008x07abc-01", "2008-7-1 ?:?:? E[Unexpected data found.@10]"},
      {"\\Y Y", "Y 2008", "2008-?-? ?:?:?"},
      {"\\YY", "X2008",
       "2008-?-? ?:?:? E[The escaped character could not be found@0] "
       "E[Unexpected data found.@0]"},
      {"Y\\", "2008x",
       "2008-?-? ?:?:? E[The escaped character could not be found@4] "
       "E[Trailing data@4]"},
      {"H:i T", "10:30 CEST", "?-?-? 10:30:0 z=-60/2"},
      {"H:i O", "10:30 +0200", "?-?-? 10:30:0 z=-120/1"},
      {"e", "Nowhere/City", "?-?-? ?:?:? E[The timezone could not be found in the database@0]"},
      {"", "x", "?-?-? ?:?:? E[Trailing data@0]"},
      {"Y", "", "?-?-? ?:?:? E[Data missing@0]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Parse(c.Format, c.Text), c.Want) << c.Format << " / " << c.Text;
}

TEST(DateLibFormat, ErrorsFreedWithoutAddress) {
  // With no address for the messages the caller has nothing to free but the time, which is
  // returned although the text does not match.
  DateLibTime* t = DateLibParseByFormat("Y-m-d", "bad", 3, &DateLibBuiltinDb, nullptr);
  EXPECT_EQ(t->Year, DateLibUnset);
  DateLibFreeTime(t);
}

} // namespace
