// The free-form date parser: DateLibStrToTime trims the text and drives the scanner;
// DateLibScan recognises one token by longest match over the scanner's rules (earlier
// rules win ties) and runs the rule's action, which reads the token with the reading
// routines into the result's fields.
//
// Recognition works on sets of end positions: each building block maps a start position
// to the positions where it can end, and a rule chains blocks. Runs of one byte class
// (blanks, digits, signs, date separators, day tails, letters) are looked up in tables
// built once per text, so no token start rescans a long run and the whole parse stays
// linear in the length of the text.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <vector>

using namespace datelib_detail;

// Run tables: for every buffer position and byte class, the first position at or after it
// whose byte is not in the class.
struct DateLibScanRuns {
  // The classes overlap on purpose: a blank belongs to Blank, DateSep and DayTail, so each class
  // keeps a table of its own. ClassCount is not a class; it sizes the array and ends the loop, and
  // must stay last.
  enum Class { Blank, Digit, Sign, DateSep, DayTail, Letter, Lower, ClassCount };
  std::vector<uint32_t> End[ClassCount];

  // Each table is filled from the back, so an entry either copies its right neighbour or names its
  // own position. For the four bytes "12 a" the Digit table becomes 2, 2, 2, 3, 4: a run starting
  // at 0 or 1 ends at 2, and a position outside the class yields itself, meaning an empty run.
  DateLibScanRuns(const uint8_t* buffer, uint32_t size) {
    for (int c = 0; c < ClassCount; ++c) {
      End[c].resize(size + 1);
      // The extra entry at size ends a run that reaches the last byte and makes a lookup at the
      // position just past the buffer valid.
      End[c][size] = size;
      for (uint32_t i = size; i-- > 0;)
        End[c][i] = InClass(static_cast<Class>(c), buffer[i]) ? End[c][i + 1] : i;
    }
  }

  static bool InClass(Class c, uint8_t b) {
    switch (c) {
    case Blank:
      return b == ' ' || b == '\t';
    case Digit:
      return IsDigit(b);
    case Sign:
      return b == '+' || b == '-';
    case DateSep:
      return b == ' ' || b == '\t' || b == '.' || b == '-';
    // These are single bytes, not whole suffixes, so any mix of them is one run. The test for a
    // zero byte comes first because strchr also finds the terminator of its string, which would
    // let a run go on through the zero padding.
    case DayTail:
      return b && std::strchr(",.stndrh\t ", b);
    case Letter:
      return IsLetter(b);
    case Lower:
      return b >= 'a' && b <= 'z';
    default:
      return false;
    }
  }
};

namespace {

// Rule is stored in eight bits, so no rule number returned by DateLibScan can equal this value.
constexpr int32_t kEndOfText = 257;
// Count of zero bytes placed after the text. They let the blocks look a few bytes ahead without a
// bounds check, and DateLibScan uses the same number to tell when the text is used up, so both
// uses must change together.
constexpr uint32_t kPadding = 31;

// A small set of end positions.
struct Ends {
  // Just the first N entries of V are meaningful; the rest are left uninitialised.
  static constexpr int kCapacity = 32;
  uint32_t V[kCapacity];
  int N = 0;

  // Dropping duplicates keeps chains small. Different paths often reach the same position, and
  // without this check their number would multiply from block to block.
  void Add(uint32_t p) {
    for (int i = 0; i < N; ++i)
      if (V[i] == p) return;
    // The rules' alternatives are few and bounded: a set never grows near its capacity.
    assert(N < kCapacity);
    // With assertions compiled out, a position that finds the set full is dropped instead of being
    // written past the array.
    if (N < kCapacity) V[N++] = p;
  }
  void Merge(const Ends& other) {
    for (int i = 0; i < other.N; ++i)
      Add(other.V[i]);
  }
  static Ends One(uint32_t p) {
    Ends e;
    e.Add(p);
    return e;
  }
};

// Full names and short forms are both listed because matching is by prefix and returns every fit:
// "sunday" ends after 3 bytes as "sun" and after 6 as the full name, and the rest of the rule
// decides which one survives.
const char* const kDayNames[] = {"sunday", "monday",   "tuesday", "wednesday", "thursday",
                                 "friday", "saturday", "sun",     "mon",       "tue",
                                 "wed",    "thu",      "fri",     "sat"};
const char* const kMonthNames[] = {
    "january",   "february", "march",    "april",    "may",  "june", "july", "august",
    "september", "october",  "november", "december", "jan",  "feb",  "mar",  "apr",
    "jun",       "jul",      "aug",      "sep",      "sept", "oct",  "nov",  "dec"};
// The dashed and slashed forms that use this list take no full month names. "sep" and "sept" both
// fit at "sept", so the separator that must follow picks the right end.
const char* const kMonthAbbrs[] = {"jan", "feb", "mar",  "apr", "may", "jun", "jul",
                                   "aug", "sep", "sept", "oct", "nov", "dec"};
// MonthAny matches these with exact case, so lower-case letters such as "v" or "x" are not taken
// for months.
const char* const kRomans[] = {"I",   "II",   "III", "IV", "V",  "VI",
                               "VII", "VIII", "IX",  "X",  "XI", "XII"};
const char* const kOrdinals[] = {"first", "second",   "third",  "fourth", "fifth",
                                 "sixth", "seventh",  "eight",  "eighth", "ninth",
                                 "tenth", "eleventh", "twelfth"};
const char* const kRelWords[] = {"next", "last", "previous", "this"};
// The singular "week" is absent: MatchRelativeWeek and MatchNumberUnit accept it themselves, and
// Unit adds "weeks". A new unit listed here gets its plural with "s" from Unit.
const char* const kUnits[] = {"sec", "second",    "min",        "minute", "hour",
                              "day", "fortnight", "forthnight", "month",  "year"};

// The scanner's rules, in the order that breaks ties between matches of equal length.
// Separator and LineEnd are skipped; Unexpected stands for a byte no rule accepts.
enum class Rule : uint8_t {
  // DateLibScan returns these values as plain integers, so moving an entry changes what its
  // callers see. The numbering starts at 1, which leaves 0 unused.
  Yesterday = 1,
  Now,
  Noon,
  MidnightToday,
  Tomorrow,
  Timestamp,
  FirstLastDayOf,
  BackFrontOf,
  NthWeekdayOf,
  Clock12,
  Clock12Fraction,
  Clock24,
  FourDigitTimeOrYear,
  SixDigitTime,
  MonthDayYear,
  YearFirstDate,
  TwoDigitYearDate,
  YearMonth,
  ShortDashedDate,
  DayMonthNameYear,
  DottedDate,
  DottedDateTwoDigitYear,
  MonthNameYear,
  YearMonthName,
  MonthNameDayYear,
  DayMonthName,
  EightDigitDate,
  CompactDateTime,
  YearDayOfYear,
  IsoWeekDay,
  IsoWeek,
  MonthAbbrDayYear,
  YearMonthAbbrDay,
  LogTimestamp,
  FourDigitYear,
  Ago,
  DayName,
  RelativeWeek,
  RelativeWordUnit,
  MonthNameAlone,
  Zone,
  MonthDayClock12,
  MonthDayClock24,
  NumberUnit,
  Separator,
  LineEnd,
  Unexpected,
};

// The building blocks and rules over one buffer.
class Recogniser {
public:
  using Self = Recogniser;
  using Block = Ends (Recogniser::*)(uint32_t) const;

  // Holds just a pointer and a reference, so making one for each scan is cheap, but the buffer and
  // its run tables must outlive it.
  Recogniser(const uint8_t* buffer, const DateLibScanRuns& runs) : B(buffer), R(runs) {}

  // Length of the longest token at p and the rule that accepts it (earliest on a tie).
  uint32_t Longest(uint32_t p, Rule& rule) const {
    // Each rule with the kinds of byte it can start with: a rule is only tried on those.
    enum : uint8_t { L = 1, D = 2, S = 4, A = 8, P = 16, W = 32 };
    // Starts is a mask of the byte kinds above. It is a filter for speed, yet it also decides what
    // can match: a kind missing from the mask means the rule is never tried on such a byte, even
    // if its blocks would accept it.
    struct RuleEntry {
      Rule Name;
      Block Fn;
      uint8_t Starts;
    };
    // The order of this table, not the enum value, settles ties in the loop below, so keep the two
    // in step. Some masks are wider than they look necessary: clock rules include letters for a
    // leading "t", and NumberUnit includes blanks because Number skips them, so " 3 days" is one
    // token.
    static constexpr RuleEntry kRules[] = {
        {Rule::Yesterday, &Self::MatchYesterday, L},
        {Rule::Now, &Self::MatchNow, L},
        {Rule::Noon, &Self::MatchNoon, L},
        {Rule::MidnightToday, &Self::MatchMidnightToday, L},
        {Rule::Tomorrow, &Self::MatchTomorrow, L},
        {Rule::Timestamp, &Self::MatchTimestamp, A},
        {Rule::FirstLastDayOf, &Self::MatchFirstLastDayOf, L},
        {Rule::BackFrontOf, &Self::MatchBackFrontOf, L},
        {Rule::NthWeekdayOf, &Self::MatchNthWeekdayOf, L},
        {Rule::Clock12, &Self::MatchClock12, D},
        {Rule::Clock12Fraction, &Self::MatchClock12Fraction, D},
        {Rule::Clock24, &Self::MatchClock24, L | D},
        {Rule::FourDigitTimeOrYear, &Self::MatchFourDigitTimeOrYear, L | D},
        {Rule::SixDigitTime, &Self::MatchSixDigitTime, L | D},
        {Rule::MonthDayYear, &Self::MatchMonthDayYear, D},
        {Rule::YearFirstDate, &Self::MatchYearFirstDate, D | S},
        {Rule::TwoDigitYearDate, &Self::MatchTwoDigitYearDate, D},
        {Rule::YearMonth, &Self::MatchYearMonth, D},
        {Rule::ShortDashedDate, &Self::MatchShortDashedDate, D},
        {Rule::DayMonthNameYear, &Self::MatchDayMonthNameYear, D},
        {Rule::DottedDate, &Self::MatchDottedDate, D},
        {Rule::DottedDateTwoDigitYear, &Self::MatchDottedDateTwoDigitYear, D},
        {Rule::MonthNameYear, &Self::MatchMonthNameYear, L},
        {Rule::YearMonthName, &Self::MatchYearMonthName, D},
        {Rule::MonthNameDayYear, &Self::MatchMonthNameDayYear, L},
        {Rule::DayMonthName, &Self::MatchDayMonthName, D},
        {Rule::EightDigitDate, &Self::MatchEightDigitDate, D},
        {Rule::CompactDateTime, &Self::MatchCompactDateTime, D},
        {Rule::YearDayOfYear, &Self::MatchYearDayOfYear, D},
        {Rule::IsoWeekDay, &Self::MatchIsoWeekDay, D},
        {Rule::IsoWeek, &Self::MatchIsoWeek, D},
        {Rule::MonthAbbrDayYear, &Self::MatchMonthAbbrDayYear, L},
        {Rule::YearMonthAbbrDay, &Self::MatchYearMonthAbbrDay, D},
        {Rule::LogTimestamp, &Self::MatchLogTimestamp, D},
        {Rule::FourDigitYear, &Self::MatchFourDigitYear, D},
        {Rule::Ago, &Self::MatchAgo, L},
        {Rule::DayName, &Self::MatchDayName, L},
        {Rule::RelativeWeek, &Self::MatchRelativeWeek, L},
        {Rule::RelativeWordUnit, &Self::MatchRelativeWordUnit, L},
        {Rule::MonthNameAlone, &Self::MatchMonthNameAlone, L},
        {Rule::Zone, &Self::MatchZone, L | S | P},
        {Rule::MonthDayClock12, &Self::MatchMonthDayClock12, L},
        {Rule::MonthDayClock24, &Self::MatchMonthDayClock24, L},
        {Rule::NumberUnit, &Self::MatchNumberUnit, S | D | W},
        {Rule::Separator, &Self::MatchSeparator, W},
        {Rule::LineEnd, &Self::MatchLineEnd, W},
    };
    // A byte outside these kinds leaves kind at 0. No table entry passes the mask then, and the
    // byte comes back as Unexpected with length 1.
    uint8_t b = B[p];
    uint8_t kind = 0;
    if (IsLetter(b))
      kind = L;
    else if (IsDigit(b))
      kind = D;
    else if (b == '+' || b == '-')
      kind = S;
    else if (b == '@')
      kind = A;
    else if (b == '(')
      kind = P;
    else if (b == ' ' || b == '\t' || b == '.' || b == ',' || b == '\n' || b == 0)
      kind = W;
    uint32_t best = 0;
    rule = Rule::Unexpected;
    for (const RuleEntry& entry : kRules) {
      if (!(entry.Starts & kind)) continue;
      Ends e = (this->*entry.Fn)(p);
      for (int k = 0; k < e.N; ++k) {
        // Strictly greater, so a later rule of equal length never displaces an earlier one. "2008"
        // fits both FourDigitTimeOrYear (20 and 08) and FourDigitYear with 4 bytes, and the former
        // wins; "1986" has no valid minute, so the year rule gets it.
        if (e.V[k] - p > best) {
          best = e.V[k] - p;
          rule = entry.Name;
        }
      }
    }
    // At least one byte is reported even without a match, so the scan loop keeps moving forward.
    return best ? best : 1;
  }

private:
  const uint8_t* B;
  const DateLibScanRuns& R;

  // The position may be at most the buffer size, the last index the tables have.
  uint32_t Run(DateLibScanRuns::Class c, uint32_t p) const { return R.End[c][p]; }
  bool Dig(uint32_t p) const { return IsDigit(B[p]); }
  // Does no checking; both bytes must already be known to be digits, as TwoIn and DayOfYear make
  // sure of first.
  int Two(uint32_t p) const { return (B[p] - '0') * 10 + (B[p + 1] - '0'); }
  bool TwoIn(uint32_t p, int lo, int hi) const {
    return Dig(p) && Dig(p + 1) && Two(p) >= lo && Two(p) <= hi;
  }

  // Combinators over sets of positions.
  Ends Then(const Ends& in, Block b) const {
    // The result is the union of what the block yields from each start. An empty input gives an
    // empty result, so once a block fails the remaining chain fails too, without any test in the
    // rules.
    Ends out;
    for (int i = 0; i < in.N; ++i)
      out.Merge((this->*b)(in.V[i]));
    return out;
  }
  Ends Opt(const Ends& in, Block b) const {
    // Keeps the positions where the block was left out beside those where it matched, so both
    // readings go on through the chain.
    Ends out = in;
    out.Merge(Then(in, b));
    return out;
  }
  // One byte out of set (exact bytes).
  Ends Then(const Ends& in, const char* set) const {
    Ends out;
    // The zero test is needed because strchr would report the set's own terminator as a match in
    // the padding.
    for (int i = 0; i < in.N; ++i)
      if (B[in.V[i]] && std::strchr(set, B[in.V[i]])) out.Add(in.V[i] + 1);
    return out;
  }
  Ends Opt(const Ends& in, const char* set) const {
    Ends out = in;
    out.Merge(Then(in, set));
    return out;
  }
  // A chain of blocks and one-byte sets, each following the one before.
  Ends Seq(const Ends& in) const { return in; }
  // Peels off one argument at a time. Overload resolution picks the Then for a building block or
  // the Then for a set of bytes, which is why a rule can mix member pointers and string literals
  // freely. With no arguments left, the plain overload returns the set.
  template <typename First, typename... Rest>
  Ends Seq(const Ends& in, First first, Rest... rest) const {
    return Seq(Then(in, first), rest...);
  }
  // A word, letters in either case (caseSensitive: exactly).
  bool WordAt(uint32_t p, const char* word, bool caseSensitive = false) const {
    // Tests a prefix and asks for no word boundary afterwards. "now" also matches at the start of
    // "nowhere"; there the longer match of the Zone rule, six letters, wins in Longest.
    for (size_t i = 0; word[i]; ++i) {
      uint8_t b = B[p + i];
      // A zero byte ends the comparison early, so a word longer than the remaining text is not
      // compared on into the padding.
      if (b == 0) return false;
      if (caseSensitive ? b != uint8_t(word[i]) : FoldUpper(b) != FoldUpper(uint8_t(word[i])))
        return false;
    }
    return true;
  }
  Ends Word(const Ends& in, const char* word, bool caseSensitive = false) const {
    Ends out;
    for (int i = 0; i < in.N; ++i)
      if (WordAt(in.V[i], word, caseSensitive)) out.Add(in.V[i] + uint32_t(std::strlen(word)));
    return out;
  }
  // Collects every word that fits, not just the longest. A rule may need the shorter one to go on,
  // and Longest sorts out the rest.
  template <size_t N>
  Ends Words(uint32_t p, const char* const (&words)[N], bool caseSensitive = false) const {
    Ends out;
    for (const char* w : words)
      if (WordAt(p, w, caseSensitive)) out.Add(p + uint32_t(std::strlen(w)));
    return out;
  }

  // Building blocks.
  // One or more bytes of a class.
  Ends RunPlus(DateLibScanRuns::Class c, uint32_t p) const {
    uint32_t e = Run(c, p);
    return e > p ? Ends::One(e) : Ends();
  }
  // One digit, or two digits from lo to hi.
  Ends OneOrTwo(uint32_t p, int lo, int hi) const {
    // The range limits just the two-digit reading. With 0 to 31, "45" yields one end, after the 4,
    // while "12" yields ends after the 1 and after the 2. What follows in the chain usually rules
    // one of them out.
    Ends e;
    if (!Dig(p)) return e;
    e.Add(p + 1);
    if (TwoIn(p, lo, hi)) e.Add(p + 2);
    return e;
  }
  Ends BlankB(uint32_t p) const { return RunPlus(DateLibScanRuns::Blank, p); }
  Ends DigitsPlus(uint32_t p) const { return RunPlus(DateLibScanRuns::Digit, p); }
  Ends Hour24(uint32_t p) const { return OneOrTwo(p, 0, 24); }
  Ends Hour24Two(uint32_t p) const { return TwoIn(p, 0, 24) ? Ends::One(p + 2) : Ends(); }
  // A lone 0 and "00" are not hours here. "09" ends after two digits, "13" just after the 1, and
  // "12" after either digit.
  Ends Hour12(uint32_t p) const {
    Ends e;
    if (B[p] >= '1' && B[p] <= '9') e.Add(p + 1);
    if (TwoIn(p, 1, 12)) e.Add(p + 2);
    return e;
  }
  Ends Minute(uint32_t p) const { return OneOrTwo(p, 0, 59); }
  Ends MinuteTwo(uint32_t p) const { return TwoIn(p, 0, 59) ? Ends::One(p + 2) : Ends(); }
  // Takes the leap second 60 in addition to the range of Minute.
  Ends Second(uint32_t p) const {
    Ends e = Minute(p);
    if (TwoIn(p, 60, 60)) e.Add(p + 2);
    return e;
  }
  Ends SecondTwo(uint32_t p) const { return TwoIn(p, 0, 60) ? Ends::One(p + 2) : Ends(); }
  // Accepts forms such as "am", "P.M." and "a.m". The byte after it must be a blank, a tab or a
  // zero, so "am" at the start of a longer word or before a comma is refused.
  Ends Meridian(uint32_t p) const {
    if (!std::strchr("aApP", B[p]) || B[p] == 0) return Ends();
    uint32_t q = p + 1;
    if (B[q] == '.') ++q;
    if (B[q] != 'm' && B[q] != 'M') return Ends();
    ++q;
    if (B[q] == '.') ++q;
    if (B[q] != ' ' && B[q] != '\t' && B[q] != 0) return Ends();
    // The byte that ends the word is made part of the token. At the end of the text this is the
    // first padding byte, after which DateLibScan finds too few bytes left and stops.
    return Ends::One(q + 1);
  }
  Ends Fraction(uint32_t p) const { return B[p] == '.' ? DigitsPlus(p + 1) : Ends(); }
  Ends MonthNum(uint32_t p) const { return OneOrTwo(p, 0, 12); }
  Ends MonthTwo(uint32_t p) const { return TwoIn(p, 0, 12) ? Ends::One(p + 2) : Ends(); }
  // For "22nd" the ends are after 2, after 22 and after 22nd. The suffix must be lower case and is
  // not compared with the number, so "2th" passes. Days 0 to 31 are accepted for whatever month;
  // DateLibStrToTime checks the date as a whole at the end.
  Ends Day(uint32_t p) const {
    Ends e = OneOrTwo(p, 0, 31);
    Ends out = e;
    for (int i = 0; i < e.N; ++i) {
      uint32_t q = e.V[i];
      for (const char* suffix : {"st", "nd", "rd", "th"})
        if (B[q] == suffix[0] && B[q + 1] == suffix[1]) out.Add(q + 2);
    }
    return out;
  }
  Ends DayTwo(uint32_t p) const { return TwoIn(p, 0, 31) ? Ends::One(p + 2) : Ends(); }
  // One end after each of the first four digits, since the year may have one to four. For "2008"
  // that is four ends, and the longest complete rule takes all the digits.
  Ends Year(uint32_t p) const {
    Ends e;
    for (uint32_t i = 0; i < 4 && Dig(p + i); ++i)
      e.Add(p + i + 1);
    return e;
  }
  Ends YearTwo(uint32_t p) const { return Dig(p) && Dig(p + 1) ? Ends::One(p + 2) : Ends(); }
  // Asks for at least four digits, not exactly four; "20080701" must still be able to begin with a
  // year.
  Ends YearFour(uint32_t p) const {
    return Run(DateLibScanRuns::Digit, p) >= p + 4 ? Ends::One(p + 4) : Ends();
  }
  Ends SignedYearFour(uint32_t p) const {
    return (B[p] == '+' || B[p] == '-') ? YearFour(p + 1) : YearFour(p);
  }
  // Needs three digits with leading zeros, from 001 to 366. Whether the year has a day 366 is not
  // looked at here.
  Ends DayOfYear(uint32_t p) const {
    if (!(Dig(p) && Dig(p + 1) && Dig(p + 2))) return Ends();
    int v = (B[p] - '0') * 100 + Two(p + 1);
    return v >= 1 && v <= 366 ? Ends::One(p + 3) : Ends();
  }
  Ends WeekOfYear(uint32_t p) const { return TwoIn(p, 1, 53) ? Ends::One(p + 2) : Ends(); }
  Ends DayName(uint32_t p) const { return Words(p, kDayNames); }
  Ends DayWord(uint32_t p) const {
    Ends e = DayName(p);
    for (const char* w : {"weekday", "weekdays"})
      if (WordAt(p, w)) e.Add(p + uint32_t(std::strlen(w)));
    return e;
  }
  Ends MonthName(uint32_t p) const { return Words(p, kMonthNames); }
  Ends MonthAbbr(uint32_t p) const { return Words(p, kMonthAbbrs); }
  Ends MonthAny(uint32_t p) const {
    Ends e = MonthName(p);
    e.Merge(Words(p, kRomans, true));
    return e;
  }
  Ends OrdinalOrRel(uint32_t p) const {
    Ends e = Words(p, kOrdinals);
    e.Merge(Words(p, kRelWords));
    return e;
  }
  Ends RelWord(uint32_t p) const { return Words(p, kRelWords); }
  Ends Unit(uint32_t p) const {
    Ends e = Words(p, kUnits);
    // Run before "weeks" and the day words are added, so the optional "s" applies to the listed
    // units alone. "seconds" ends after "sec", after "second" and after the "s".
    e = Opt(e, "sS");
    if (WordAt(p, "weeks")) e.Add(p + 5);
    e.Merge(DayWord(p));
    return e;
  }
  // Takes any number of signs, then any blanks, then at least one digit. Both runs before the
  // digits may be empty.
  Ends Number(uint32_t p) const {
    uint32_t q = Run(DateLibScanRuns::Blank, Run(DateLibScanRuns::Sign, p));
    return DigitsPlus(q);
  }
  Ends ZoneName(uint32_t p) const {
    Ends e;
    uint32_t q = B[p] == '(' ? p + 1 : p;
    uint32_t letters = Run(DateLibScanRuns::Letter, q);
    // Each length from one to six letters is offered as an end, so a long word is cut after six
    // letters here. A closing bracket is added below just when the whole run of letters is short
    // enough.
    for (uint32_t i = q + 1; i <= letters && i <= q + 6; ++i)
      e.Add(i);
    if (letters > q && letters <= q + 6 && B[letters] == ')') e.Add(letters + 1);
    // The long form of a zone name: a capital, lower-case letters, then one or more parts joined
    // by "_", "/" or "-". "America/New_York" moves the end from 7 to 11 and then to 16. A joiner
    // with no letter after it stops the loop and is left out, and just the furthest end is added.
    if (B[p] >= 'A' && B[p] <= 'Z') {
      uint32_t r = Run(DateLibScanRuns::Lower, p + 1);
      if (r > p + 1) {
        uint32_t end = 0;
        while (B[r] && std::strchr("_/-", B[r])) {
          uint32_t w = Run(DateLibScanRuns::Letter, r + 1);
          if (w == r + 1) break;
          end = r = w;
        }
        if (end) e.Add(end);
      }
    }
    return e;
  }
  // The sign is required and "GMT" before it is optional and case-sensitive. "+2", "+0200" and
  // "+02:00" all match: for "+0200" the hour can end after 0 or 02, and the minute 00 after the
  // second choice gives the longest end.
  Ends Offset(uint32_t p) const {
    Ends e = Ends::One(p);
    e.Merge(Word(e, "GMT", true));
    e = Then(e, "+-");
    e = Then(e, &Self::Hour24);
    e = Opt(e, ":");
    return Opt(e, &Self::Minute);
  }
  // Yields one end even when the run is empty, so the separator is optional and "1jan2008" works
  // like "1 jan 2008". The run is taken whole, with no shorter alternative.
  Ends DateSepB(uint32_t p) const { return Ends::One(Run(DateLibScanRuns::DateSep, p)); }
  Ends DayTailB(uint32_t p) const { return Ends::One(Run(DateLibScanRuns::DayTail, p)); }
  // Unlike DayTailB this needs at least one byte, which keeps the digits of a day from running
  // straight into those of a year.
  Ends DayTailPlus(uint32_t p) const { return RunPlus(DateLibScanRuns::DayTail, p); }
  // Twelve-hour time with minutes after a set of hour ends, as rules 10 and 42 share it.
  Ends Clock12WithMinutes(const Ends& hour) const {
    // Without seconds the minute needs two digits; with seconds, one digit is enough. Both forms
    // then share the optional blanks and the am or pm part, which is required.
    Ends e = Seq(hour, ":.", &Self::MinuteTwo);
    e.Merge(Seq(hour, ":.", &Self::Minute, ":.", &Self::SecondTwo));
    return Then(Opt(e, &Self::BlankB), &Self::Meridian);
  }
  // Month name and day with its tail, as rules 42 and 43 share it.
  Ends MonthDayTail(uint32_t p) const {
    return Seq(MonthAny(p), &Self::DateSepB, &Self::Day, &Self::DayTailB);
  }
  // Optional "t", hour, separator and minute of a clock time (rules 12 and 43).
  Ends ClockStart(uint32_t p) const {
    return Seq(Opt(Ends::One(p), "tT"), &Self::Hour24, ":.", &Self::Minute);
  }
  Ends ColonSecond(uint32_t p) const { return Seq(Ends::One(p), ":.", &Self::Second); }
  Ends SlashYear(uint32_t p) const { return Seq(Ends::One(p), "/", &Self::Year); }
  Ends Words2(uint32_t p, const char* a, const char* b) const {
    Ends e = Word(Ends::One(p), a);
    e.Merge(Word(Ends::One(p), b));
    return e;
  }

  // The rules.
  Ends MatchYesterday(uint32_t p) const { return Word(Ends::One(p), "yesterday"); }
  Ends MatchNow(uint32_t p) const { return Word(Ends::One(p), "now"); }
  Ends MatchNoon(uint32_t p) const { return Word(Ends::One(p), "noon"); }
  Ends MatchMidnightToday(uint32_t p) const { return Words2(p, "midnight", "today"); }
  Ends MatchTomorrow(uint32_t p) const { return Word(Ends::One(p), "tomorrow"); }
  Ends MatchTimestamp(uint32_t p) const {
    return Seq(Opt(Then(Ends::One(p), "@"), "-"), &Self::DigitsPlus);
  }
  Ends MatchFirstLastDayOf(uint32_t p) const { return Words2(p, "first day of", "last day of"); }
  // The blank after "of" belongs to the words, so exactly one is expected there before the hour.
  // An am or pm part may follow, with or without blanks.
  Ends MatchBackFrontOf(uint32_t p) const {
    Ends e = Then(Words2(p, "back of ", "front of "), &Self::Hour24);
    return Opt(Opt(e, &Self::BlankB), &Self::Meridian);
  }
  Ends MatchNthWeekdayOf(uint32_t p) const {
    Ends e = Seq(OrdinalOrRel(p), &Self::BlankB, &Self::DayName, &Self::BlankB);
    return Word(e, "of");
  }
  Ends MatchClock12(uint32_t p) const {
    Ends hour = Hour12(p);
    Ends e = Then(Opt(hour, &Self::BlankB), &Self::Meridian);
    e.Merge(Clock12WithMinutes(hour));
    return e;
  }
  // Needs all four parts, and the am or pm must touch the last digit of the fraction, as no blank
  // is allowed between them.
  Ends MatchClock12Fraction(uint32_t p) const {
    return Seq(Hour12(p), ":", &Self::MinuteTwo, ":", &Self::SecondTwo, ":.", &Self::DigitsPlus,
               &Self::Meridian);
  }
  // A fraction is accepted just behind seconds, so it is chained to that set and not to the one
  // with hour and minute alone.
  Ends MatchClock24(uint32_t p) const {
    Ends e = ClockStart(p);
    Ends seconds = Seq(e, ":.", &Self::Second);
    e.Merge(seconds);
    e.Merge(Then(seconds, &Self::Fraction));
    return e;
  }
  Ends MatchFourDigitTimeOrYear(uint32_t p) const {
    return Seq(Opt(Ends::One(p), "tT"), &Self::Hour24Two, &Self::MinuteTwo);
  }
  Ends MatchSixDigitTime(uint32_t p) const {
    return Then(MatchFourDigitTimeOrYear(p), &Self::SecondTwo);
  }
  Ends MatchMonthDayYear(uint32_t p) const {
    return Opt(Seq(MonthNum(p), "/", &Self::Day), &Self::SlashYear);
  }
  // A signed year is possible with dashes alone. The slashed form exists twice: once with
  // two-digit month and day and an optional closing slash, once with single digits allowed.
  Ends MatchYearFirstDate(uint32_t p) const {
    Ends e = Seq(SignedYearFour(p), "-", &Self::MonthTwo, "-", &Self::DayTwo);
    e.Merge(Opt(Seq(YearFour(p), "/", &Self::MonthTwo, "/", &Self::DayTwo), "/"));
    e.Merge(Seq(YearFour(p), "/", &Self::MonthNum, "/", &Self::Day));
    return e;
  }
  Ends MatchTwoDigitYearDate(uint32_t p) const {
    return Seq(YearTwo(p), "-", &Self::MonthTwo, "-", &Self::DayTwo);
  }
  Ends MatchYearMonth(uint32_t p) const { return Seq(YearFour(p), "-", &Self::MonthNum); }
  Ends MatchShortDashedDate(uint32_t p) const {
    return Seq(Year(p), "-", &Self::MonthNum, "-", &Self::Day);
  }
  Ends MatchDayMonthNameYear(uint32_t p) const {
    return Seq(Day(p), &Self::DateSepB, &Self::MonthAny, &Self::DateSepB, &Self::Year);
  }
  Ends MatchDottedDate(uint32_t p) const {
    return Seq(Day(p), ".\t-", &Self::MonthNum, ".-", &Self::YearFour);
  }
  Ends MatchDottedDateTwoDigitYear(uint32_t p) const {
    return Seq(Day(p), ".\t", &Self::MonthNum, ".", &Self::YearTwo);
  }
  Ends MatchMonthNameYear(uint32_t p) const {
    return Seq(MonthAny(p), &Self::DateSepB, &Self::YearFour);
  }
  Ends MatchYearMonthName(uint32_t p) const {
    return Seq(YearFour(p), &Self::DateSepB, &Self::MonthAny);
  }
  Ends MatchMonthNameDayYear(uint32_t p) const {
    Ends e = Seq(MonthAny(p), &Self::DateSepB, &Self::Day);
    Ends out = Then(e, &Self::DayTailB);
    out.Merge(Seq(e, &Self::DayTailPlus, &Self::Year));
    return out;
  }
  Ends MatchDayMonthName(uint32_t p) const { return Seq(Day(p), &Self::DateSepB, &Self::MonthAny); }
  Ends MatchEightDigitDate(uint32_t p) const {
    return Seq(YearFour(p), &Self::MonthTwo, &Self::DayTwo);
  }
  Ends MatchCompactDateTime(uint32_t p) const {
    Ends compact = MatchEightDigitDate(p);
    Ends e = Seq(compact, "T", &Self::Hour24, ":", &Self::MinuteTwo, ":", &Self::SecondTwo);
    // The hour may have one or two digits with no separator after it, so "20080701t93805" matches.
    // The action has to count the digits to split them again, see CompactHourDigits.
    e.Merge(Seq(compact, "tT", &Self::Hour24, &Self::MinuteTwo, &Self::SecondTwo));
    // This form insists on a fraction, and it alone can carry an offset, as in
    // "2008-07-01T09:03:05.25+02:00".
    Ends iso = Seq(YearFour(p), "-", &Self::MonthTwo, "-", &Self::DayTwo, "T", &Self::Hour24Two,
                   ":", &Self::MinuteTwo, ":", &Self::SecondTwo, &Self::Fraction);
    e.Merge(Opt(iso, &Self::Offset));
    e.Merge(Seq(YearFour(p), "-", &Self::MonthNum, "-", &Self::Day, "T", &Self::Hour24, ":",
                &Self::Minute, ":", &Self::Second));
    e.Merge(Seq(YearFour(p), ":", &Self::MonthTwo, ":", &Self::DayTwo, " ", &Self::Hour24Two, ":",
                &Self::MinuteTwo, ":", &Self::SecondTwo));
    return e;
  }
  Ends MatchYearDayOfYear(uint32_t p) const {
    return Then(Opt(YearFour(p), "."), &Self::DayOfYear);
  }
  // Extends MatchIsoWeek by one digit from 0 to 7, so "2008-W27-3" beats the plain week by length.
  // The "W" must be a capital.
  Ends MatchIsoWeekDay(uint32_t p) const { return Then(Opt(MatchIsoWeek(p), "-"), "01234567"); }
  Ends MatchIsoWeek(uint32_t p) const { return Seq(Opt(YearFour(p), "-"), "W", &Self::WeekOfYear); }
  Ends MatchMonthAbbrDayYear(uint32_t p) const {
    return Seq(MonthAbbr(p), "-", &Self::DayTwo, "-", &Self::Year);
  }
  Ends MatchYearMonthAbbrDay(uint32_t p) const {
    return Seq(Year(p), "-", &Self::MonthAbbr, "-", &Self::DayTwo);
  }
  // Everything from the day to the offset is required, as in "01/Jul/2008:09:03:55 +0200"; a text
  // without the offset falls to shorter rules.
  Ends MatchLogTimestamp(uint32_t p) const {
    return Seq(Day(p), "/", &Self::MonthAbbr, "/", &Self::YearFour, ":", &Self::Hour24Two, ":",
               &Self::MinuteTwo, ":", &Self::SecondTwo, &Self::BlankB, &Self::Offset);
  }
  Ends MatchFourDigitYear(uint32_t p) const { return YearFour(p); }
  Ends MatchAgo(uint32_t p) const { return Word(Ends::One(p), "ago"); }
  Ends MatchDayName(uint32_t p) const { return DayWord(p); }
  Ends MatchRelativeWeek(uint32_t p) const { return Word(Then(RelWord(p), &Self::BlankB), "week"); }
  Ends MatchRelativeWordUnit(uint32_t p) const {
    return Seq(OrdinalOrRel(p), &Self::BlankB, &Self::Unit);
  }
  Ends MatchMonthNameAlone(uint32_t p) const { return MonthName(p); }
  Ends MatchZone(uint32_t p) const {
    Ends e = Offset(p);
    e.Merge(ZoneName(p));
    return e;
  }
  Ends MatchMonthDayClock12(uint32_t p) const {
    return Clock12WithMinutes(Then(MonthDayTail(p), &Self::Hour12));
  }
  Ends MatchMonthDayClock24(uint32_t p) const {
    Ends start = Then(MonthDayTail(p), &Self::ClockStart);
    Ends e = Opt(start, &Self::ColonSecond);
    // A zone can follow just when there are seconds of two digits. Without a zone, the line above
    // also accepts hour and minute alone.
    Ends zoned = Opt(Seq(start, ":.", &Self::SecondTwo), &Self::BlankB);
    e.Merge(Then(zoned, &Self::Offset));
    e.Merge(Then(zoned, &Self::ZoneName));
    return e;
  }
  // Adds the singular "week" that Unit leaves out. In "2 weekdays" the ends after "week",
  // "weekday" and "weekdays" all turn up, and the longest wins.
  Ends MatchNumberUnit(uint32_t p) const {
    Ends e = Opt(Number(p), &Self::BlankB);
    Ends out = Then(e, &Self::Unit);
    out.Merge(Word(e, "week"));
    return out;
  }
  Ends MatchSeparator(uint32_t p) const { return Then(Ends::One(p), " .,\t"); }
  // A zero byte counts as a line end, so the first padding byte, and a zero inside the text, are
  // skipped without an error.
  Ends MatchLineEnd(uint32_t p) const {
    return (B[p] == 0 || B[p] == '\n') ? Ends::One(p + 1) : Ends();
  }
};

// ---------------------------------------------------------------------------
// Actions

// The reading side of one token: its text and read position.
struct Token {
  // Owned by the token and freed in its destructor, hence no copying. Text keeps the start, so an
  // action can still look at the first letter after P has moved on.
  char* Text;
  const char* P;

  explicit Token(DateLibScanner* s) : Text(DateLibTokenText(s)), P(Text) {}
  ~Token() { DateLibFreeText(Text); }
  Token(const Token&) = delete;
  Token& operator=(const Token&) = delete;
  bool Left() const { return *P != 0; }
  // The zero test keeps the end of the token from matching the terminator of the set.
  bool At(const char* set) const { return *P && std::strchr(set, *P); }
};

class Actions {
public:
  explicit Actions(DateLibScanner* s) : S(s), T(s->Result) {}

  void Run(Rule rule, Token& k);

private:
  bool RunRelative(Rule rule, Token& k);
  bool RunClock(Rule rule, Token& k);
  bool RunDate(Rule rule, Token& k);

private:
  DateLibScanner* S;
  DateLibTime* T;

  // Passes P by address, so each read goes on where the last one stopped. The calls in an action
  // must therefore follow the order of the parts in the text.
  int64_t Read(Token& k, int32_t n) { return DateLibGetNumber(&k.P, n); }
  // Year (up to four digits), month and day, as the numeric dates give them.
  void ReadYmd(Token& k) {
    T->Year = Read(k, 4);
    T->Month = Read(k, 2);
    T->Day = Read(k, 2);
  }
  // Hour and minute, then a second when ":" or "." follows, then a fraction of at most
  // eight bytes when one of fractionSeparators follows the second.
  void ReadClock(Token& k, const char* fractionSeparators) {
    T->Hour = Read(k, 2);
    T->Minute = Read(k, 2);
    if (!k.At(":.")) return;
    T->Second = Read(k, 2);
    // An empty separator string turns the fraction off, as the month-and-day clock rules ask for.
    if (*fractionSeparators && k.At(fractionSeparators)) T->Fraction = DateLibGetFraction(&k.P, 8);
  }
  // Hour, minute and second of two digits each.
  void ReadHms(Token& k) {
    T->Hour = Read(k, 2);
    T->Minute = Read(k, 2);
    T->Second = Read(k, 2);
  }
  // The first date wins. Call this before writing any field: on false an error has been noted and
  // the action must leave the date as it is.
  bool TakeDate() {
    if (T->DateSet) {
      DateLibAddError(S, "Double date specification");
      return false;
    }
    T->DateSet = 1;
    return true;
  }
  bool TakeTime() {
    if (T->TimeSet) {
      DateLibAddError(S, "Double time specification");
      return false;
    }
    T->TimeSet = 1;
    // The fields start out as DateLibUnset. Zeroing them here makes a text such as "10:30" mean
    // second 0 and not an unset second.
    T->Hour = T->Minute = T->Second = 0;
    T->Fraction = 0.0;
    return true;
  }
  // Also drops the flag, so a later clock time is accepted. This makes order matter: "tomorrow
  // 10:00" keeps the time, while in "10:00 tomorrow" the word wipes it.
  void ClearTime() {
    T->TimeSet = 0;
    T->Hour = T->Minute = T->Second = 0;
    T->Fraction = 0.0;
  }
  void ClearDate() {
    T->DateSet = 0;
    T->Year = T->Month = T->Day = 0;
  }
  bool TakeZone() {
    if (T->ZoneSet) {
      // The second zone costs a warning, and from the third on it is an error, because ZoneSet
      // counts up each time. The count stops at the maximum to avoid signed overflow, and the zone
      // read first stays in place.
      if (T->ZoneSet == 1)
        DateLibAddWarning(S, "Double timezone specification");
      else
        DateLibAddError(S, "Double timezone specification");
      if (T->ZoneSet < INT32_MAX) ++T->ZoneSet;
      return false;
    }
    T->ZoneSet = 1;
    return true;
  }
  void ReadZone(Token& k) {
    int32_t notFound = 0;
    T->ZoneOffset = DateLibReadZone(&k.P, &T->Dst, T, S->ZoneDb, &notFound);
    if (notFound) DateLibAddError(S, "The timezone could not be found in the database");
  }
  void ExpandYear() {
    // 8 becomes 2008, 69 becomes 2069, 70 becomes 1970 and 99 becomes 1999; other values stay as
    // they are. Just the value counts, not the number of digits, so actions for full years leave
    // this call out.
    if (T->Year >= 0 && T->Year < 70)
      T->Year += 2000;
    else if (T->Year >= 70 && T->Year < 100)
      T->Year += 1900;
  }
  // DateLibMeridian returns the hours to add for the hour read so far, so the hour must be stored
  // before this call.
  void Meridian(Token& k) { T->Hour = SatAdd(T->Hour, DateLibMeridian(&k.P, T->Hour)); }
  // Reads relative word, blanks and unit pairs until the token is used up.
  void RelativePairs(Token& k, bool weekRule) {
    while (k.Left()) {
      const char* before = k.P;
      int32_t mode = 0;
      int64_t amount = DateLibGetRelativeText(&k.P, &mode);
      DateLibSkipBlanks(&k.P);
      DateLibSetRelative(&k.P, amount, mode, S);
      // Mode 2 marks a week-relative weekday, and the DayName action leaves that mode alone. If no
      // weekday was named earlier, day 1 is put in its place; one already pending is kept.
      if (weekRule) {
        T->Relative.WeekdayMode = 2;
        if (T->Relative.WeekdayPending == 0) {
          T->RelativeSet = 1;
          T->Relative.WeekdayPending = 1;
          T->Relative.Weekday = 1;
        }
      }
      // Stops when a round has consumed nothing; otherwise text that the reading routines do not
      // accept would loop forever.
      if (k.P == before) break;
    }
  }
  // Hour of the compact "t" form: the digits before the four of minutes and seconds.
  int32_t CompactHourDigits(const Token& k) const {
    const char* p = k.P;
    // Two digits are the limit for forms with colons, where the read stops at the colon anyway.
    // For "t93805" there are 5 digits, so 5 - 4 gives a one-digit hour; "t093805" has 6 and gives
    // 2.
    if (*p != 't' && *p != 'T') return 2;
    size_t digits = 0;
    while (IsDigit(p[1 + digits]))
      ++digits;
    if (p[1 + digits] == ':' || digits < 5) return 2;
    return static_cast<int32_t>(digits - 4);
  }
};

// Words of the day, timestamps and relative parts: the rules that move the result by an
// amount or set it to a named moment; false for any other rule.
bool Actions::RunRelative(Rule rule, Token& k) {
  DateLibRelTime& r = T->Relative;
  switch (rule) {
  case Rule::Yesterday: // yesterday
    T->RelativeSet = 1;
    ClearTime();
    // Assigned, not added, so it replaces a day count that earlier tokens built up.
    r.Days = -1;
    break;
  case Rule::Now: // now
    break;
  case Rule::Noon: // noon
    // Clearing first means TakeTime cannot report a double time: noon overrides a time read before
    // it.
    ClearTime();
    if (!TakeTime()) break;
    T->Hour = 12;
    break;
  // The time becomes zero but is not marked as set, so "today 14:30" can still take its clock
  // time.
  case Rule::MidnightToday: // midnight, today
    ClearTime();
    break;
  case Rule::Tomorrow: // tomorrow
    T->RelativeSet = 1;
    ClearTime();
    r.Days = 1;
    break;
  // The moment is kept as a fixed start, 1970-01-01 00:00:00 at offset 0, plus relative seconds.
  // "@86400" therefore leaves the date at 1 January 1970 and adds 86400 to the relative seconds.
  case Rule::Timestamp: { // @timestamp
    T->RelativeSet = 1;
    ClearDate();
    ClearTime();
    if (!TakeZone()) break;
    int64_t seconds = DateLibGetSignedNumber(&k.P, 24);
    T->Year = 1970;
    T->Month = T->Day = 1;
    T->Hour = T->Minute = T->Second = 0;
    T->Fraction = 0.0;
    r.Seconds = SatAdd(r.Seconds, seconds);
    T->IsLocal = 1;
    T->ZoneKind = ZoneKindOffset;
    T->ZoneOffset = 0;
    break;
  }
  case Rule::FirstLastDayOf: // first or last day of
    T->RelativeSet = 1;
    r.MonthEdge = (k.Text[0] == 'l' || k.Text[0] == 'L') ? 2 : 1;
    break;
  case Rule::BackFrontOf: { // back of, front of
    ClearTime();
    if (!TakeTime()) break;
    bool back = k.Text[0] == 'b' || k.Text[0] == 'B';
    int64_t hour = Read(k, 2);
    // "back of 5" becomes 5:15 and "front of 5" becomes 4:45. The hour is lowered before am or pm
    // is applied to it.
    T->Hour = back ? hour : hour - 1;
    T->Minute = back ? 15 : 45;
    DateLibSkipBlanks(&k.P);
    if (k.Left()) Meridian(k);
    break;
  }
  case Rule::NthWeekdayOf: { // nth weekday of
    T->RelativeSet = 1;
    r.SpecialPending = 1;
    int32_t mode = 0;
    int64_t amount = DateLibGetRelativeText(&k.P, &mode);
    DateLibSkipBlanks(&k.P);
    // A positive amount counts weekdays from the start of the month and is stored with mode 1.
    // Zero or a negative one selects SpecialLastWeekday and passes on the mode that came with the
    // word.
    if (amount > 0) {
      r.SpecialKind = SpecialNthWeekday;
      DateLibSetRelative(&k.P, amount, 1, S);
    } else {
      r.SpecialKind = SpecialLastWeekday;
      DateLibSetRelative(&k.P, amount, mode, S);
    }
    break;
  }
  // Negates the totals gathered so far, so in "2 days 3 hours ago" both parts turn negative, while
  // units that come after the word are not touched.
  case Rule::Ago: // ago
    r.Years = SatNeg(r.Years);
    r.Months = SatNeg(r.Months);
    r.Days = SatNeg(r.Days);
    r.Hours = SatNeg(r.Hours);
    r.Minutes = SatNeg(r.Minutes);
    r.Seconds = SatNeg(r.Seconds);
    // Zero has no negative of its own, so weekday 0 is turned into -7 to keep the direction.
    r.Weekday = r.Weekday == 0 ? -7 : -r.Weekday;
    if (r.SpecialPending == 1 && r.SpecialKind == SpecialWeekdays)
      r.SpecialCount = SatNeg(r.SpecialCount);
    break;
  case Rule::DayName: { // day name
    T->RelativeSet = 1;
    r.WeekdayPending = 1;
    ClearTime();
    const DateLibRelUnit* unit = DateLibLookupRelativeUnit(&k.P);
    r.Weekday = unit ? unit->Multiplier : 0;
    // Mode 2 comes from a week rule seen earlier, as in "next week monday", and must survive the
    // day name.
    if (r.WeekdayMode != 2) r.WeekdayMode = 1;
    break;
  }
  case Rule::RelativeWeek: // relative week
    T->RelativeSet = 1;
    RelativePairs(k, true);
    break;
  case Rule::RelativeWordUnit: // relative word and unit
    T->RelativeSet = 1;
    RelativePairs(k, false);
    break;
  case Rule::NumberUnit: // number and unit
    T->RelativeSet = 1;
    while (k.Left()) {
      const char* before = k.P;
      int64_t amount = DateLibGetSignedNumber(&k.P, 24);
      DateLibSkipBlanks(&k.P);
      DateLibSetRelative(&k.P, amount, 1, S);
      if (k.P == before) break;
    }
    break;
  default:
    return false;
  }
  return true;
}

// Times of day, with or without a date before them, and zones; false for any other rule.
bool Actions::RunClock(Rule rule, Token& k) {
  // A token whose date or time is refused still ends in true. The rule was handled, and Run must
  // not offer it to RunDate.
  switch (rule) {
  case Rule::Clock12: // twelve-hour time
    if (!TakeTime()) break;
    T->Hour = Read(k, 2);
    if (k.At(":.")) {
      T->Minute = Read(k, 2);
      if (k.At(":.")) T->Second = Read(k, 2);
    }
    Meridian(k);
    break;
  case Rule::Clock12Fraction: // twelve-hour time with fraction
    if (!TakeTime()) break;
    ReadClock(k, ":.");
    DateLibSkipBlanks(&k.P);
    Meridian(k);
    break;
  case Rule::Clock24: // clock time
    if (!TakeTime()) break;
    ReadClock(k, ".");
    if (k.Left()) ReadZone(k);
    break;
  // TimeSet decides the reading. With no time yet, "2008" is 20:08 and the count becomes 1; after
  // a time, as in "10:00 2008", it is the year and the count becomes 2; from then on it is an
  // error.
  case Rule::FourDigitTimeOrYear: // four-digit time or year
    if (T->TimeSet == 0) {
      T->Hour = Read(k, 2);
      T->Minute = Read(k, 2);
      T->Second = 0;
    } else if (T->TimeSet == 1) {
      T->Year = Read(k, 4);
    } else {
      DateLibAddError(S, "Double time specification");
      break;
    }
    ++T->TimeSet;
    break;
  case Rule::SixDigitTime: // six-digit time
    if (!TakeTime()) break;
    ReadHms(k);
    break;
  case Rule::CompactDateTime: // compact date and time
    if (!TakeTime() || !TakeDate()) break;
    ReadYmd(k);
    // The digit count is taken while P still stands on the "t", right after the day was read.
    T->Hour = Read(k, CompactHourDigits(k));
    T->Minute = Read(k, 2);
    T->Second = Read(k, 2);
    if (k.At(".")) {
      T->Fraction = DateLibGetFraction(&k.P, 9);
      if (k.Left()) ReadZone(k);
    }
    break;
  case Rule::LogTimestamp: // log timestamp
    if (!TakeTime() || !TakeDate()) break;
    T->Day = Read(k, 2);
    T->Month = DateLibGetMonth(&k.P);
    T->Year = Read(k, 4);
    ReadHms(k);
    ReadZone(k);
    break;
  case Rule::Zone: // zone
    if (!TakeZone()) break;
    ReadZone(k);
    break;
  case Rule::MonthDayClock12: // month name and day with twelve-hour time
  case Rule::MonthDayClock24: // month name and day with clock time
    if (!TakeDate()) break;
    T->Month = DateLibGetMonth(&k.P);
    T->Day = Read(k, 2);
    // The date is already stored here. If a time was set earlier, month and day stay and just the
    // clock part is refused.
    if (!TakeTime()) break;
    ReadClock(k, "");
    if (rule == Rule::MonthDayClock12)
      Meridian(k);
    else if (k.Left())
      ReadZone(k);
    break;
  default:
    return false;
  }
  return true;
}

// Calendar dates in their many orders; false for any other rule.
bool Actions::RunDate(Rule rule, Token& k) {
  DateLibRelTime& r = T->Relative;
  switch (rule) {
  case Rule::MonthDayYear: // month/day[/year]
    if (!TakeDate()) break;
    T->Month = Read(k, 2);
    T->Day = Read(k, 2);
    DateLibSkipDaySuffix(&k.P);
    // Without a second slash the year is not written and keeps its earlier value.
    if (k.At("/")) {
      T->Year = Read(k, 4);
      ExpandYear();
    }
    break;
  // The year may carry a sign and is not expanded, so "0085-01-02" stays in the year 85.
  case Rule::YearFirstDate: // year-first date
    if (!TakeDate()) break;
    T->Year = DateLibGetSignedNumber(&k.P, 4);
    T->Month = Read(k, 2);
    T->Day = Read(k, 2);
    break;
  case Rule::TwoDigitYearDate: // two-digit-year date
  case Rule::ShortDashedDate:  // short dashed date
    if (!TakeDate()) break;
    ReadYmd(k);
    ExpandYear();
    break;
  case Rule::YearMonth: // year and month
    if (!TakeDate()) break;
    T->Year = Read(k, 4);
    T->Month = Read(k, 2);
    // The text names no day, so the first of the month stands in for it.
    T->Day = 1;
    ExpandYear();
    break;
  case Rule::DayMonthNameYear: // day, month name and year
    if (!TakeDate()) break;
    T->Day = Read(k, 2);
    DateLibSkipDaySuffix(&k.P);
    T->Month = DateLibGetMonth(&k.P);
    T->Year = Read(k, 4);
    ExpandYear();
    break;
  case Rule::DottedDate: // dotted date
    if (!TakeDate()) break;
    T->Day = Read(k, 2);
    T->Month = Read(k, 2);
    T->Year = Read(k, 4);
    break;
  case Rule::DottedDateTwoDigitYear: // dotted date with two-digit year
    if (!TakeDate()) break;
    T->Day = Read(k, 2);
    T->Month = Read(k, 2);
    T->Year = Read(k, 2);
    ExpandYear();
    break;
  case Rule::MonthNameYear: // month name and year
    if (!TakeDate()) break;
    T->Month = DateLibGetMonth(&k.P);
    T->Year = Read(k, 4);
    T->Day = 1;
    ExpandYear();
    break;
  case Rule::YearMonthName: // year and month name
    if (!TakeDate()) break;
    T->Year = Read(k, 4);
    T->Month = DateLibGetMonth(&k.P);
    T->Day = 1;
    ExpandYear();
    break;
  case Rule::MonthNameDayYear: // month name and day[, year]
    if (!TakeDate()) break;
    T->Month = DateLibGetMonth(&k.P);
    T->Day = Read(k, 2);
    T->Year = Read(k, 4);
    ExpandYear();
    break;
  case Rule::DayMonthName: // day and month name
    if (!TakeDate()) break;
    T->Day = Read(k, 2);
    DateLibSkipDaySuffix(&k.P);
    T->Month = DateLibGetMonth(&k.P);
    break;
  case Rule::EightDigitDate: // eight-digit date
    if (!TakeDate()) break;
    ReadYmd(k);
    break;
  case Rule::YearDayOfYear: // year and day of year
    if (!TakeDate()) break;
    T->Year = Read(k, 4);
    // The day of the year is stored as a day of January: "2008.197" gives month 1 and day 197.
    T->Day = Read(k, 3);
    T->Month = 1;
    ExpandYear();
    break;
  // The date is set to 1 January of the year, and the distance to the wanted day goes into the
  // relative days, replacing what was there. A week without a day means its day 1.
  case Rule::IsoWeekDay: // ISO week date
  case Rule::IsoWeek: {
    if (!TakeDate()) break;
    T->RelativeSet = 1;
    T->Year = Read(k, 4);
    int64_t week = Read(k, 2);
    int64_t weekday = rule == Rule::IsoWeekDay ? Read(k, 1) : 1;
    T->Month = 1;
    T->Day = 1;
    r.Days = DateLibDayNumberFromWeek(T->Year, week, weekday);
    break;
  }
  case Rule::MonthAbbrDayYear: // month abbreviation, day and year
    if (!TakeDate()) break;
    T->Month = DateLibGetMonth(&k.P);
    T->Day = Read(k, 2);
    T->Year = Read(k, 4);
    ExpandYear();
    break;
  case Rule::YearMonthAbbrDay: // year, month abbreviation and day
    if (!TakeDate()) break;
    T->Year = Read(k, 4);
    T->Month = DateLibGetMonth(&k.P);
    T->Day = Read(k, 2);
    ExpandYear();
    break;
  // Does not claim the date, so it can complete one: "1 July, 1986" is read as day and month, then
  // separators, then this rule adds the year without a double-date error.
  case Rule::FourDigitYear: // four-digit year
    T->Year = Read(k, 4);
    break;
  case Rule::MonthNameAlone: // month name
    if (!TakeDate()) break;
    T->Month = DateLibLookupMonth(&k.P);
    break;
  default:
    return false;
  }
  return true;
}

// The three groups share no rule. Each returns false for a rule it does not know, so a new rule
// needs a case in exactly one of them.
void Actions::Run(Rule rule, Token& k) {
  if (!RunRelative(rule, k) && !RunClock(rule, k)) RunDate(rule, k);
}

} // namespace

int32_t DateLibScan(DateLibScanner* s) {
  const uint8_t* start = s->BufferStart;
  Recogniser recogniser(start, *s->Runs);
  for (;;) {
    s->TokenStart = s->Cursor;
    // At the end of the text exactly kPadding bytes remain, which is not yet fewer. The first zero
    // byte is therefore scanned once more as a LineEnd, and the next round returns.
    if (s->BufferEnd - s->Cursor < static_cast<ptrdiff_t>(kPadding)) return kEndOfText;
    Rule rule = Rule::Unexpected;
    uint32_t length = recogniser.Longest(static_cast<uint32_t>(s->Cursor - start), rule);
    s->Cursor += length;
    s->Marker = s->Cursor;
    if (rule == Rule::Separator || rule == Rule::LineEnd) continue;
    if (rule == Rule::Unexpected) {
      DateLibAddError(s, "Unexpected character");
      continue;
    }
    // The token takes its text from the scanner, so TokenStart and Cursor must both be set by now.
    // It lives until the return and then frees that text.
    Token token(s);
    Actions(s).Run(rule, token);
    return static_cast<int32_t>(rule);
  }
}

// The caller owns the returned time, and also the error list if errorsOut is given; otherwise the
// list is freed here. A result comes back even when errors were found, so the list is the way to
// learn of them.
DateLibTime* DateLibStrToTime(const char* text, int32_t length, DateLibErrors** errorsOut,
                              const DateLibZoneDb* zoneDb) {
  DateLibScanner s{};
  s.ErrorList = DateLibNewErrors();
  DateLibTime* t = DateLibNewTime();
  // Marks each field as not given, so the caller can tell a missing part from a zero.
  t->Year = t->Month = t->Day = t->Hour = t->Minute = t->Second = DateLibUnset;
  t->Fraction = static_cast<double>(DateLibUnset);
  t->ZoneOffset = t->Dst = DateLibUnset;
  s.Result = t;
  s.ZoneDb = zoneDb;

  if (length <= 0) {
    DateLibAddError(&s, "Empty string");
  } else {
    // Trim white space (bytes 9 to 13 and blank) at both ends; a text of only white space
    // keeps its last byte.
    auto white = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    const char* first = text;
    const char* last = text + length - 1;
    // The check against last keeps the loop inside the text when all of it is white space.
    while (white(*first) && first < last)
      ++first;
    while (white(*last) && last > first)
      --last;
    uint32_t size = static_cast<uint32_t>(last - first + 1);
    // The text is copied because it need not end in a zero byte. The padding must be zero: the
    // blocks rely on it to stop words, runs and one-byte sets.
    std::vector<uint8_t> buffer(size + kPadding, 0);
    std::memcpy(buffer.data(), first, size);
    // The tables cover the padding too, since blocks look up positions beyond the last byte of the
    // text.
    DateLibScanRuns runs(buffer.data(), static_cast<uint32_t>(buffer.size()));
    // These pointers refer to locals of this block, so scanning has to finish before it is left.
    s.BufferStart = s.Cursor = buffer.data();
    s.BufferEnd = buffer.data() + buffer.size();
    s.Runs = &runs;
    while (DateLibScan(&s) != kEndOfText) {
    }
    // Checked once at the end, because several tokens can contribute to one date. A bad date such
    // as 31 February gets a warning, and its fields are returned as read.
    if (t->DateSet && !DateLibValidDate(t->Year, t->Month, t->Day))
      DateLibAddWarning(&s, "The parsed date was invalid");
  }
  if (errorsOut)
    *errorsOut = s.ErrorList;
  else
    DateLibFreeErrors(s.ErrorList);
  return t;
}
