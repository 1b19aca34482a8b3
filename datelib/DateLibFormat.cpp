// Parse by format: reads a date and time from a text whose layout a format string of
// one-letter codes gives. Every field the format does not fill stays unset; problems are
// messages recorded at the text position where the failing code began.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

#include <cstring>
#include <initializer_list>

using namespace datelib_detail;

namespace {

// Parses by running one step per format code over a state block shared through a pointer. The
// entry function marks the time fields unset and calls Step while both format and text remain;
// each step moves the text position itself and returns how far to move in the format. A failed
// code records an error without stopping the loop, so one pass can report several problems.
// Afterwards leftovers are reported, a partly read time is completed with zeros, and the ranges
// are checked.
class FormatParser {
public:
  explicit FormatParser(DateLibFormatState* s) : S(s), T(s->Result) {}

  // Acts on the format code at S->Format for the text at S->Text; returns the number of
  // format bytes used.
  int Step();

private:
  DateLibFormatState* S;
  DateLibTime* T;
  const char* P = nullptr; // text position at the start of the step

  void Error(const char* message) { DateLibAddFormatError(S, message, S->TextStart, P); }
  // Reads a number of at most n digits, reporting a text that does not start with one.
  int64_t Number(int32_t n) {
    // Reporting does not return, so the read below still runs and its result decides whether the
    // caller adds its own message.
    if (!IsDigit(*S->Text)) Error("Unexpected data found.");
    return DateLibGetNumber(&S->Text, n);
  }
  void Field(int64_t& field, int32_t n, const char* message) {
    // The field is assigned before the test, so a failed read replaces a value that an earlier
    // code stored with DateLibUnset.
    field = Number(n);
    if (field == DateLibUnset) Error(message);
  }
  void SetEpoch() {
    T->Year = 1970;
    T->Month = T->Day = 1;
    T->Hour = T->Minute = T->Second = 0;
    T->Fraction = 0.0;
  }
};

int FormatParser::Step() {
  // Must be set before any code moves S->Text, because Error reports this position.
  P = S->Text;
  char code = *S->Format;
  switch (code) {
  case 'd':
  case 'j':
    Field(T->Day, 2, "A two digit day could not be found");
    break;
  case 'D':
  case 'l':
    // The name is only checked and passed over; no field of T is set from it.
    if (!DateLibLookupRelativeUnit(&S->Text)) Error("A textual day could not be found");
    break;
  case 'S':
    DateLibSkipDaySuffix(&S->Text);
    break;
  case 'z': {
    int64_t day = Number(3);
    if (day == DateLibUnset) {
      Error("A three digit day-of-year could not be found");
    } else {
      // The day of the year counts from 0 and is stored as a day of January: 45 gives January 46,
      // which DateLibUpdateUnixTime later normalises to February 15.
      T->Month = 1;
      T->Day = day + 1;
    }
    break;
  }
  case 'm':
  case 'n':
    Field(T->Month, 2, "A two digit month could not be found");
    break;
  case 'M':
  case 'F':
    if (int64_t month = DateLibLookupMonth(&S->Text))
      T->Month = month;
    else
      Error("A textual month could not be found");
    break;
  // Two-digit years pivot at 70: 69 becomes 2069 and 70 becomes 1970.
  case 'y': {
    int64_t year = Number(2);
    if (year == DateLibUnset)
      Error("A two digit year could not be found");
    else
      T->Year = year + (year < 70 ? 2000 : 1900);
    break;
  }
  case 'Y':
    Field(T->Year, 4, "A four digit year could not be found");
    break;
  case 'a':
  case 'A':
    // The correction is worked out from the hour already read, so the hour code must come earlier
    // in the format.
    if (T->Hour == DateLibUnset) {
      Error("Meridian can only come after an hour has been found");
    } else {
      int64_t correction = DateLibMeridianStrict(&S->Text, T->Hour);
      if (correction == DateLibUnset)
        Error("A meridian could not be found");
      else
        T->Hour += correction;
    }
    break;
  case 'g':
  case 'h':
    Field(T->Hour, 2, "A two digit hour could not be found");
    if (T->Hour > 12) Error("Hour can not be higher than 12");
    break;
  case 'G':
  case 'H':
    Field(T->Hour, 2, "A two digit hour could not be found");
    break;
  case 'i':
    Field(T->Minute, 2, "A two digit minute could not be found");
    break;
  case 's':
    Field(T->Second, 2, "A two digit second could not be found");
    break;
  case 'u': {
    const char* before = S->Text;
    int64_t value = Number(6);
    // The scale follows the bytes consumed, not the value, so leading zeros count: "25" gives
    // 25/100 = 0.25, "025" gives 25/1000 = 0.025.
    int64_t consumed = S->Text - before;
    if (value == DateLibUnset || consumed == 0) {
      Error("A six digit millisecond could not be found");
    } else {
      double scale = 1;
      for (int64_t i = 0; i < consumed; ++i)
        scale *= 10;
      T->Fraction = static_cast<double>(value) / scale;
    }
    break;
  }
  case ' ':
    DateLibSkipBlanks(&S->Text);
    break;
  case 'U': {
    // The timestamp is kept as relative seconds on top of 1970-01-01 00:00:00 at offset 0;
    // DateLibUpdateUnixTime adds them only when RelativeSet is on.
    T->RelativeSet = 1;
    if (!IsDigit(*S->Text)) Error("Unexpected data found.");
    int64_t seconds = DateLibGetSignedNumber(&S->Text, 24);
    SetEpoch();
    if (seconds != DateLibUnset) T->Relative.Seconds = SatAdd(T->Relative.Seconds, seconds);
    T->IsLocal = 1;
    T->ZoneKind = ZoneKindOffset;
    T->ZoneOffset = 0;
    break;
  }
  case 'e':
  case 'T':
  case 'O':
  case 'P': {
    int32_t notFound = 0;
    T->ZoneOffset = DateLibReadZone(&S->Text, &T->Dst, T, S->ZoneDb, &notFound);
    if (notFound) Error("The timezone could not be found in the database");
    break;
  }
  case '#':
    // strchr would also match a NUL, but Step runs only while text is left, so the position cannot
    // pass the end here.
    if (std::strchr(";:/.,-", *S->Text))
      ++S->Text;
    else
      Error("The separation symbol ([;:/.,-]) could not be found");
    break;
  case ';':
  case ':':
  case '/':
  case '.':
  case ',':
  case '-':
    if (*S->Text == code)
      ++S->Text;
    else
      Error("The separation symbol could not be found");
    break;
  case '?':
    ++S->Text;
    break;
  case '*':
    DateLibEatUntilSeparator(&S->Text);
    break;
  case '!':
    // Overwrites whatever earlier codes read, unlike '|', which fills only the fields still unset.
    SetEpoch();
    // The zone this parse loaded is dropped with the reset, so it is freed here.
    DateLibFreeZoneInfo(T->ZoneInfo);
    T->ZoneInfo = nullptr;
    break;
  case '|': {
    auto fill = [](int64_t& field, int64_t value) {
      if (field == DateLibUnset) field = value;
    };
    fill(T->Year, 1970);
    fill(T->Month, 1);
    fill(T->Day, 1);
    fill(T->Hour, 0);
    fill(T->Minute, 0);
    fill(T->Second, 0);
    // The exact comparison works because the marker was stored through the same conversion to
    // double.
    if (T->Fraction == static_cast<double>(DateLibUnset)) T->Fraction = 0.0;
    break;
  }
  case '\\': {
    char escaped = S->Format[1];
    if (escaped != 0 && *S->Text == escaped)
      ++S->Text;
    else
      Error("The escaped character could not be found");
    // A backslash that ends the format escapes nothing: stop on the format's NUL.
    return escaped ? 2 : 1;
  }
  default:
    // The text advances even on a mismatch, which keeps format and text in step for the codes that
    // follow.
    if (*S->Text != code) Error("The format separator does not match");
    ++S->Text;
    break;
  }
  return 1;
}

} // namespace

// Both strings must end in NUL, which is what stops the loop. The caller receives the time even
// when errors were recorded.
DateLibTime* DateLibParseByFormat(const char* format, const char* text, int32_t /*length*/,
                                  const DateLibZoneDb* zoneDb, DateLibErrors** errorsOut) {
  DateLibTime* t = DateLibNewTime();
  t->Year = t->Month = t->Day = t->Hour = t->Minute = t->Second = DateLibUnset;
  t->Fraction = static_cast<double>(DateLibUnset);
  t->ZoneOffset = t->Dst = DateLibUnset;
  DateLibFormatState s{format, text, text, t, DateLibNewErrors(), zoneDb};

  FormatParser parser(&s);
  while (*s.Format && *s.Text)
    s.Format += parser.Step();
  // The loop ends once either string is used up, so at most one of these two errors is added.
  if (*s.Text) DateLibAddFormatError(&s, "Trailing data", text, s.Text);
  if (*s.Format) DateLibAddFormatError(&s, "Data missing", text, s.Text);

  // One time field is enough to set the others to 0: an hour of 14 alone gives 14:00:00. With none
  // read, all three stay unset.
  if (t->Hour != DateLibUnset || t->Minute != DateLibUnset || t->Second != DateLibUnset) {
    for (int64_t* field : {&t->Hour, &t->Minute, &t->Second})
      if (*field == DateLibUnset) *field = 0;
    if (!DateLibValidTime(t->Hour, t->Minute, t->Second))
      DateLibAddFormatWarning(&s, "The parsed time was invalid", text, s.Text);
  }
  // Checked only when year, month and day are all known; 2023-02-30 draws a warning and its fields
  // stay as read.
  if (t->Year != DateLibUnset && t->Month != DateLibUnset && t->Day != DateLibUnset &&
      !DateLibValidDate(t->Year, t->Month, t->Day))
    DateLibAddFormatWarning(&s, "The parsed date was invalid", text, s.Text);

  // Ownership of the error list passes to the caller when errorsOut is given; otherwise it is
  // freed here.
  if (errorsOut)
    *errorsOut = s.ErrorList;
  else
    DateLibFreeErrors(s.ErrorList);
  return t;
}
