// The reading routines and word tables of the parsers: numbers, fractions, day suffixes,
// meridians, month names, relative words and units, numeric offsets and zones, the message
// lists, and the conversion of the run-time's date-time values to Unix seconds. Every
// reader works on a NUL-terminated text and never moves past its NUL.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace datelib_detail;

namespace {

// Walks date text through a cursor passed by address, so successive calls pick up where the
// previous one stopped. The number, month and relative-word readers skip what cannot start their
// item and then consume it; the word lookups compare a run of text with the static tables and move
// the cursor even when nothing matches. DateLibSetRelative and DateLibReadZone also write into a
// DateLibTime, the first adding up relative amounts, the second choosing between offset,
// abbreviation and identifier. Messages of the scanner and of the format parser both end in
// AppendMessage, which grows the lists.
struct MonthRow {
  const char* Word;
  int64_t Month;
};

// Roman numerals count as months too, so "iv" gives 4. "may" stands twice, as short and as full
// name, with the same value, so it does not matter which row matches first.
const MonthRow kMonthTable[] = {
    {"jan", 1},       {"feb", 2},       {"mar", 3},    {"apr", 4},       {"may", 5},
    {"jun", 6},       {"jul", 7},       {"aug", 8},    {"sep", 9},       {"sept", 9},
    {"oct", 10},      {"nov", 11},      {"dec", 12},   {"i", 1},         {"ii", 2},
    {"iii", 3},       {"iv", 4},        {"v", 5},      {"vi", 6},        {"vii", 7},
    {"viii", 8},      {"ix", 9},        {"x", 10},     {"xi", 11},       {"xii", 12},
    {"january", 1},   {"february", 2},  {"march", 3},  {"april", 4},     {"may", 5},
    {"june", 6},      {"july", 7},      {"august", 8}, {"september", 9}, {"october", 10},
    {"november", 11}, {"december", 12},
};

struct RelativeWordRow {
  const char* Word;
  int32_t Mode;
  int64_t Amount;
};

// Amount is a signed count: "third" gives 3, "last" gives -1. Only "this" has mode 1, with amount
// 0. "second" is also a unit in kRelativeUnitTable, so its meaning depends on which lookup the
// caller runs.
const RelativeWordRow kRelativeWordTable[] = {
    {"first", 0, 1},     {"next", 0, 1},     {"second", 0, 2}, {"third", 0, 3},
    {"fourth", 0, 4},    {"fifth", 0, 5},    {"sixth", 0, 6},  {"seventh", 0, 7},
    {"eight", 0, 8},     {"eighth", 0, 8},   {"ninth", 0, 9},  {"tenth", 0, 10},
    {"eleventh", 0, 11}, {"twelfth", 0, 12}, {"last", 0, -1},  {"previous", 0, -1},
    {"this", 1, 0},
};

// The meaning of the third column depends on the kind in the second: a factor for kinds 1 to 6 (a
// fortnight is 14 days), the weekday number with Sunday as 0 for kind 7, and the special kind to
// store for kind 8. DateLibSetRelative relies on this split.
const DateLibRelUnit kRelativeUnitTable[] = {
    {"sec", 1, 1},
    {"secs", 1, 1},
    {"second", 1, 1},
    {"seconds", 1, 1},
    {"min", 2, 1},
    {"mins", 2, 1},
    {"minute", 2, 1},
    {"minutes", 2, 1},
    {"hour", 3, 1},
    {"hours", 3, 1},
    {"day", 4, 1},
    {"days", 4, 1},
    {"week", 4, 7},
    {"weeks", 4, 7},
    {"fortnight", 4, 14},
    {"fortnights", 4, 14},
    {"forthnight", 4, 14},
    {"forthnights", 4, 14},
    {"month", 5, 1},
    {"months", 5, 1},
    {"year", 6, 1},
    {"years", 6, 1},
    {"monday", 7, 1},
    {"mon", 7, 1},
    {"tuesday", 7, 2},
    {"tue", 7, 2},
    {"wednesday", 7, 3},
    {"wed", 7, 3},
    {"thursday", 7, 4},
    {"thu", 7, 4},
    {"friday", 7, 5},
    {"fri", 7, 5},
    {"saturday", 7, 6},
    {"sat", 7, 6},
    {"sunday", 7, 0},
    {"sun", 7, 0},
    {"weekday", 8, SpecialWeekdays},
    {"weekdays", 8, SpecialWeekdays},
};

constexpr char kSeparatorSet[] = " \t.,:;/-0123456789";

bool IsWhiteSpace(unsigned char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}

// Appends a message; the array's capacity is the next power of two of the count, so a
// parse with many messages stays linear.
void AppendMessage(DateLibErrorMessage*& list, int32_t& count, int32_t position, char character,
                   const char* message) {
  if (count == INT32_MAX) return;
  // The array is full exactly when the count is 0 or a power of two: at count 4 it grows to 8, and
  // counts 5 to 7 need no allocation. No capacity is stored, so this test and the growth rule must
  // change together.
  if (count == 0 || std::has_single_bit(static_cast<uint32_t>(count))) {
    size_t capacity = count == 0 ? 1 : 2 * static_cast<size_t>(count);
    DateLibErrorMessage* grown = new DateLibErrorMessage[capacity]{};
    // The Message pointers move with the bytes, so only the old array is deleted, not the texts.
    if (count) std::memcpy(grown, list, sizeof(DateLibErrorMessage) * count);
    delete[] list;
    list = grown;
  }
  list[count] = {position, character, CopyText(message)};
  ++count;
}

void ScannerMessage(DateLibScanner* s, bool error, const char* message) {
  int32_t position = 0;
  char character = 0;
  // Without a token there is no start to measure from; the message then gets position 0 and a NUL
  // character.
  if (s->TokenStart) {
    position = static_cast<int32_t>(s->TokenStart - s->BufferStart);
    character = static_cast<char>(*s->TokenStart);
  }
  DateLibErrors* e = s->ErrorList;
  if (error)
    AppendMessage(e->Errors, e->ErrorCount, position, character, message);
  else
    AppendMessage(e->Warnings, e->WarningCount, position, character, message);
}

void FormatMessage(DateLibFormatState* s, bool error, const char* message, const char* start,
                   const char* position) {
  DateLibErrors* e = s->ErrorList;
  int32_t offset = static_cast<int32_t>(position - start);
  if (error)
    AppendMessage(e->Errors, e->ErrorCount, offset, *position, message);
  else
    AppendMessage(e->Warnings, e->WarningCount, offset, *position, message);
}

// Decimal value of the digits at p (saturated), stopping at the first non-digit.
int64_t DigitsValue(const char* p, size_t maxDigits = SIZE_MAX) {
  int64_t v = 0;
  for (size_t i = 0; i < maxDigits && IsDigit(p[i]); ++i)
    v = SatAdd(SatMul(v, 10), p[i] - '0');
  return v;
}

// Length of the run of ASCII letters at p.
size_t LetterRun(const char* p) {
  size_t n = 0;
  while (IsLetter(p[n]))
    ++n;
  return n;
}

// Advances p by up to n bytes, stopping at the NUL.
void Advance(const char** p, int n) {
  for (int i = 0; i < n && **p; ++i)
    ++*p;
}

// Correction of the meridian letter at the read position, or leaves it on the NUL.
int64_t MeridianLetter(const char** ptr, int64_t hour, bool* isLetter) {
  while (**ptr && !std::strchr("AaPp", **ptr))
    ++*ptr;
  *isLetter = **ptr != 0;
  // The correction is meant to be added to the hour: 12 am gives -12 and so 0, 3 pm gives 12 and
  // so 15, while 12 pm gives 0 and stays 12.
  if ((**ptr | 0x20) == 'a') return hour == 12 ? -12 : 0;
  return hour == 12 ? 0 : 12;
}

} // namespace

int64_t DateTimeToUnixSeconds(double dateTime) {
  // Day 25569 is the zero point, so 25569.0 becomes 0 and 25570.5 becomes 1.5 * 86400 = 129600.
  long double a = (static_cast<long double>(dateTime) - 25569) * 86400;
  // A NaN would fail both limit tests below and reach the integer cast, where its conversion is
  // undefined.
  if (std::isnan(a)) return 0;
  // A date-time value resolves about a third of a microsecond near the present, so a
  // half second stored in it may lie a hair below one half: allow for that.
  long double whole;
  long double fraction = std::modf(std::fabs(a), &whole);
  // Adding a whole second before std::trunc rounds halves away from zero on both sides: 10.5
  // becomes 11.5 and then 11, -10.5 becomes -11.5 and then -11.
  if (fraction >= 0.5L - 1e-6L) a += a < 0 ? -1 : 1;
  a = std::trunc(a);
  // The limits come before the cast because converting a value outside the int64_t range is
  // undefined; infinities are caught here as well.
  if (a >= 9223372036854775807.0L) return kMax;
  if (a <= -9223372036854775808.0L) return kMin;
  return static_cast<int64_t>(a);
}

void DateLibAddWarning(DateLibScanner* s, const char* message) {
  ScannerMessage(s, false, message);
}
void DateLibAddError(DateLibScanner* s, const char* message) {
  ScannerMessage(s, true, message);
}

void DateLibAddFormatWarning(DateLibFormatState* s, const char* message, const char* textStart,
                             const char* position) {
  FormatMessage(s, false, message, textStart, position);
}

void DateLibAddFormatError(DateLibFormatState* s, const char* message, const char* textStart,
                           const char* position) {
  FormatMessage(s, true, message, textStart, position);
}

// Copies the bytes from TokenStart up to, but not including, Cursor. The caller owns the copy and
// releases it with DateLibFreeText.
char* DateLibTokenText(const DateLibScanner* s) {
  return CopyText(reinterpret_cast<const char*>(s->TokenStart),
                  static_cast<size_t>(s->Cursor - s->TokenStart));
}

void DateLibSkipBlanks(const char** ptr) {
  while (IsBlank(**ptr))
    ++*ptr;
}

// Skips everything before the first digit, a minus sign included, so "-5" reads as 5. The digit
// limit lets run-together fields be read in turn: "20240131" with a limit of 4 gives 2024 and
// leaves "0131". If no digit is left, the result is DateLibUnset and the cursor stands on the NUL.
int64_t DateLibGetNumber(const char** ptr, int32_t maxDigits) {
  while (!IsDigit(**ptr)) {
    if (**ptr == 0) return DateLibUnset;
    ++*ptr;
  }
  int64_t v = 0;
  for (int32_t i = 0; i < maxDigits && IsDigit(**ptr); ++i, ++*ptr)
    v = SatAdd(SatMul(v, 10), **ptr - '0');
  return v;
}

int64_t DateLibGetSignedNumber(const char** ptr, int32_t maxDigits) {
  while (!IsDigit(**ptr) && **ptr != '+' && **ptr != '-') {
    if (**ptr == 0) return DateLibUnset;
    ++*ptr;
  }
  int64_t sign = 1;
  // Each minus flips the sign, so "--5" gives 5 and "+-5" gives -5.
  for (; **ptr == '+' || **ptr == '-'; ++*ptr)
    if (**ptr == '-') sign = -sign;
  return SatMul(sign, DateLibGetNumber(ptr, maxDigits));
}

double DateLibGetFraction(const char** ptr, int32_t maxBytes) {
  auto taken = [](char c) { return c == '.' || c == ':' || IsDigit(c); };
  while (!taken(**ptr)) {
    if (**ptr == 0) return static_cast<double>(DateLibUnset);
    ++*ptr;
  }
  char text[64];
  int32_t n = 0;
  for (; n < maxBytes && n < 63 && taken(**ptr); ++n, ++*ptr)
    text[n] = **ptr;
  // A leading colon is taken as a decimal point, which from_chars needs: ":25" becomes ".25" and
  // gives 0.25.
  if (text[0] == ':') text[0] = '.';
  double value = 0.0;
  // Parsing stops at a second separator, but the cursor has already passed all the bytes copied.
  // If nothing can be parsed, value stays 0.0.
  std::from_chars(text, text + n, value);
  return value;
}

void DateLibSkipDaySuffix(const char** ptr) {
  const char* p = *ptr;
  if (IsWhiteSpace(p[0]) || p[0] == 0 || p[1] == 0) return;
  char a = static_cast<char>(p[0] | 0x20);
  char b = static_cast<char>(p[1] | 0x20);
  if ((a == 'n' && b == 'd') || (a == 'r' && b == 'd') || (a == 's' && b == 't') ||
      (a == 't' && b == 'h'))
    *ptr += 2;
}

int64_t DateLibMeridian(const char** ptr, int64_t hour) {
  bool isLetter;
  int64_t result = MeridianLetter(ptr, hour, &isLetter);
  Advance(ptr, 1);
  // After the letter, a point is taken to start ".m." and three bytes are passed, otherwise one
  // for the "m". The bytes are not checked as in DateLibMeridianStrict.
  Advance(ptr, **ptr == '.' ? 3 : 1);
  return result;
}

// Accepts "am", "a.m." and the same with p, in either case. On failure the cursor is not put back:
// it stands on the NUL if no letter was found, otherwise just past the letter.
int64_t DateLibMeridianStrict(const char** ptr, int64_t hour) {
  bool isLetter;
  int64_t result = MeridianLetter(ptr, hour, &isLetter);
  if (!isLetter) return DateLibUnset;
  const char* p = *ptr + 1;
  if ((p[0] | 0x20) == 'm') {
    *ptr = p + 1;
    return result;
  }
  // Evaluation stops at the first mismatch, so p[1] and p[2] are not read beyond the NUL.
  if (p[0] == '.' && (p[1] | 0x20) == 'm' && p[2] == '.') {
    *ptr = p + 3;
    return result;
  }
  *ptr = p;
  return DateLibUnset;
}

void DateLibEatUntilSeparator(const char** ptr) {
  // The first byte is passed whatever it is, so a caller standing on a separator still makes
  // progress.
  Advance(ptr, 1);
  while (**ptr && !std::strchr(kSeparatorSet, **ptr))
    ++*ptr;
}

int64_t DateLibLookupMonth(const char** ptr) {
  const char* word = *ptr;
  size_t n = LetterRun(word);
  *ptr += n;
  for (const MonthRow& row : kMonthTable)
    if (SameWord(word, n, row.Word)) return row.Month;
  return 0;
}

int64_t DateLibGetMonth(const char** ptr) {
  // strchr also finds the NUL that ends its set, so without the first test the loop would run past
  // the end of the text.
  while (**ptr && std::strchr(" \t-./", **ptr))
    ++*ptr;
  return DateLibLookupMonth(ptr);
}

// A result of 0 means either an unknown word or "this". mode is written only on a match, so a
// caller that must tell them apart has to preset it to something other than 1.
int64_t DateLibLookupRelativeText(const char** ptr, int32_t* mode) {
  const char* word = *ptr;
  size_t n = LetterRun(word);
  *ptr += n;
  for (const RelativeWordRow& row : kRelativeWordTable) {
    if (SameWord(word, n, row.Word)) {
      *mode = row.Mode;
      return row.Amount;
    }
  }
  return 0;
}

int64_t DateLibGetRelativeText(const char** ptr, int32_t* mode) {
  while (**ptr && std::strchr(" \t-/", **ptr))
    ++*ptr;
  return DateLibLookupRelativeText(ptr, mode);
}

// The word ends at a space, tab or comma, not at the first non-letter, so "days." is looked up
// with its point. The returned row belongs to the static table and must not be freed; an unknown
// word gives null.
const DateLibRelUnit* DateLibLookupRelativeUnit(const char** ptr) {
  const char* word = *ptr;
  while (**ptr && **ptr != ' ' && **ptr != ',' && **ptr != '\t')
    ++*ptr;
  size_t n = static_cast<size_t>(*ptr - word);
  for (const DateLibRelUnit& row : kRelativeUnitTable)
    if (SameWord(word, n, row.Word)) return &row;
  return nullptr;
}

// An unknown unit leaves the time unchanged, though the cursor has passed it. Kinds 1 to 6 add to
// earlier calls: "1 day" and then "2 weeks" give 1 + 14 = 15 days. The weekday and special fields
// are overwritten instead, and those two kinds also reset the time of day.
void DateLibSetRelative(const char** ptr, int64_t amount, int32_t mode, DateLibScanner* s) {
  const DateLibRelUnit* unit = DateLibLookupRelativeUnit(ptr);
  if (!unit) return;
  DateLibTime* t = s->Result;
  DateLibRelTime& r = t->Relative;
  int64_t value = SatMul(amount, unit->Multiplier);
  auto clearTime = [t] {
    t->TimeSet = 0;
    t->Hour = t->Minute = t->Second = 0;
    t->Fraction = 0.0;
  };
  switch (unit->Kind) {
  case 1:
    r.Seconds = SatAdd(r.Seconds, value);
    break;
  case 2:
    r.Minutes = SatAdd(r.Minutes, value);
    break;
  case 3:
    r.Hours = SatAdd(r.Hours, value);
    break;
  case 4:
    r.Days = SatAdd(r.Days, value);
    break;
  case 5:
    r.Months = SatAdd(r.Months, value);
    break;
  case 6:
    r.Years = SatAdd(r.Years, value);
    break;
  case 7:
    t->RelativeSet = 1;
    r.WeekdayPending = 1;
    clearTime();
    // A positive amount counts one week less: 1 adds no days, 2 adds 7, while -1 adds -7.
    r.Days = SatAdd(r.Days, SatMul(amount > 0 ? amount - 1 : amount, 7));
    r.Weekday = unit->Multiplier;
    r.WeekdayMode = mode;
    break;
  default:
    t->RelativeSet = 1;
    r.SpecialPending = 1;
    clearTime();
    r.SpecialKind = unit->Multiplier;
    r.SpecialCount = amount;
    break;
  }
}

// The length of the run picks the form: "5" gives 300 minutes; "5:30", "0530" and "05:30" each
// give 330. An empty run, or one longer than five bytes, gives 0. The sign is left to the caller.
int32_t DateLibReadOffset(const char** ptr) {
  const char* run = *ptr;
  while (IsDigit(**ptr) || **ptr == ':')
    ++*ptr;
  size_t length = static_cast<size_t>(*ptr - run);
  // DigitsValue stops at a colon, so h is the hour in the colon forms but the whole number in
  // "0530", which is therefore split by 100 below.
  int64_t h = DigitsValue(run);
  int64_t minutes = 0;
  if (length == 1 || length == 2) {
    minutes = h * 60;
  } else if (length == 3 || length == 4) {
    if (run[1] == ':')
      minutes = h * 60 + DigitsValue(run + 2);
    else if (run[2] == ':')
      minutes = h * 60 + DigitsValue(run + 3);
    else
      minutes = DigitsValue(run) / 100 * 60 + DigitsValue(run) % 100;
  } else if (length == 5) {
    minutes = h * 60 + DigitsValue(run + 3);
  }
  return static_cast<int32_t>(minutes);
}

int32_t DateLibReadZone(const char** ptr, int32_t* dst, DateLibTime* time, const DateLibZoneDb* db,
                        int32_t* notFound) {
  *notFound = 0;
  while (**ptr == ' ' || **ptr == '\t' || **ptr == '(')
    ++*ptr;
  // Dropping the prefix of "GMT+2" lets the sign branch read the offset; a plain "GMT" goes to the
  // abbreviation lookup.
  if (std::strncmp(*ptr, "GMT", 3) == 0 && ((*ptr)[3] == '+' || (*ptr)[3] == '-')) *ptr += 3;
  int32_t result;
  if (**ptr == '+' || **ptr == '-') {
    bool east = **ptr == '+';
    ++*ptr;
    time->IsLocal = 1;
    time->ZoneKind = ZoneKindOffset;
    time->Dst = 0;
    int32_t offset = DateLibReadOffset(ptr);
    // The result counts minutes west of UTC as positive: "+02:00" gives -120 and "-05:00" gives
    // 300.
    result = east ? -offset : offset;
  } else {
    time->IsLocal = 1;
    char* word = nullptr;
    int32_t found = 0;
    result = DateLibLookupAbbr(ptr, dst, &word, &found);
    if (found) time->ZoneKind = ZoneKindAbbreviation;
    // A word with a slash, or exactly "UTC", is tried as a database zone even if the abbreviation
    // lookup already knew it; a loaded zone then takes precedence.
    if (std::strchr(word, '/') || std::strcmp(word, "UTC") == 0) {
      if (DateLibZoneInfo* zone = DateLibParseZone(word, db)) {
        // A zone an earlier word of this parse loaded is replaced: the record holds one.
        DateLibFreeZoneInfo(time->ZoneInfo);
        time->ZoneInfo = zone;
        time->ZoneKind = ZoneKindIdentifier;
        found = 1;
      }
    }
    if (found && time->ZoneKind != ZoneKindIdentifier) DateLibSetZoneAbbr(time, word);
    DateLibFreeText(word);
    *notFound = found ? 0 : 1;
  }
  while (**ptr == ')')
    ++*ptr;
  return result;
}
