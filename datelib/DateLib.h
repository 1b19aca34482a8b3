// The date and time library: broken-down times and their relative parts, the message
// lists of the parsers, the proleptic Gregorian calendar, the built-in zone database with
// its zone lookups, conversions between calendar fields and Unix seconds, the reading
// routines and word tables, the free-form date parser (DateLibStrToTime) and parse by
// format (DateLibParseByFormat).
//
// Everything is plain records and free functions. Every record and text the library hands
// out is allocated zero-filled by the library and belongs to the caller, who frees it with
// the matching free operation. Parse problems are messages in DateLibErrors, never
// exceptions; only running out of memory throws (std::bad_alloc).
//
// Dates follow the proleptic Gregorian calendar for every year, year 0 and negative years
// included; Unix seconds count no leap seconds. All arithmetic on calendar fields is
// overflow-checked: sums and products saturate at the ends of the 64-bit range.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Constants

// Marks a field that a parser did not fill. Calendar fields compare against it as Int64,
// Fraction as -99999.0, ZoneOffset and Dst as Int32.
constexpr int64_t DateLibUnset = -99999;

// DateLibTime::ZoneKind
constexpr int32_t ZoneKindNone = 0;
constexpr int32_t ZoneKindOffset = 1;       // ZoneOffset: minutes west of UTC, Dst 0
constexpr int32_t ZoneKindAbbreviation = 2; // ZoneOffset: 60 * Dst - minutes east of UTC
constexpr int32_t ZoneKindIdentifier = 3;   // ZoneInfo set; ZoneOffset: seconds east

// DateLibRelTime::SpecialKind
constexpr int32_t SpecialNone = 0;
constexpr int32_t SpecialWeekdays = 1;    // a count of working days
constexpr int32_t SpecialNthWeekday = 2;  // a weekday counted from a month's first day
constexpr int32_t SpecialLastWeekday = 3; // a weekday counted back from a month's end

// Options of DateLibFillHoles (bits).
constexpr int32_t FillKeepTime = 1;
constexpr int32_t FillShareZone = 2;

// ---------------------------------------------------------------------------
// Records

// One local-time type of a zone.
struct DateLibLocalType {
  int32_t UtcOffset;  // seconds east of UTC
  int32_t IsDst;      // 0 or 1
  uint32_t AbbrIndex; // byte index into DateLibZoneInfo::Abbreviations
  uint32_t IsStd;     // standard/wall indicator
  uint32_t IsUt;      // UT/local indicator
};

// One leap-second record of a zone.
struct DateLibLeapSecond {
  int32_t Time;       // Unix seconds
  int32_t Correction; // total correction from then on
};

// One zone of a zone database, loaded by DateLibParseZone. Owns its name, arrays and
// comments; freed with DateLibFreeZoneInfo.
struct DateLibZoneInfo {
  char* Name;
  uint32_t UtIndicatorCount;
  uint32_t StdIndicatorCount;
  uint32_t LeapCount;
  uint32_t TransitionCount;
  uint32_t TypeCount;
  uint32_t AbbrCharCount;
  int32_t* Transitions;           // TransitionCount instants, ascending
  uint8_t* TransitionTypes;       // TransitionCount type indexes, each below TypeCount
  DateLibLocalType* Types;        // TypeCount types
  char* Abbreviations;            // AbbrCharCount bytes of NUL-separated texts (plus a NUL)
  DateLibLeapSecond* LeapSeconds; // LeapCount records
  uint8_t HeaderFlag;
  char CountryCode[3];
  double Latitude;
  double Longitude;
  char* Comments;
};

// The zone state in force at one instant (DateLibZoneOffsetAt). Owns Abbr; freed with
// DateLibFreeZoneOffset.
struct DateLibZoneOffset {
  int32_t UtcOffset;    // seconds east of UTC
  uint32_t LeapSeconds; // the leap-second correction in force, negated
  uint32_t IsDst;
  char* Abbr;
  int64_t TransitionTime; // Unix seconds at which the period in force began; 0 when none
};

// The relative part of a time: offsets and moves recorded by a parser and applied by
// DateLibUpdateUnixTime.
struct DateLibRelTime {
  int64_t Years;
  int64_t Months;
  int64_t Days;
  int64_t Hours;
  int64_t Minutes;
  int64_t Seconds;
  int32_t Weekday;     // 0 Sunday .. 6 Saturday, 7 also Sunday; negative counts back
  int32_t WeekdayMode; // 0, 1 or 2: how the weekday move counts the current day
  int32_t MonthEdge;   // 0 none, 1 first day, 2 last day of the resulting month
  int32_t SpecialKind; // SpecialNone .. SpecialLastWeekday
  int64_t SpecialCount;
  int32_t WeekdayPending;
  int32_t SpecialPending;
};

// The broken-down time. Owns ZoneAbbr and nothing else: ZoneInfo belongs to whoever
// loaded it. Freed with DateLibFreeTime.
struct DateLibTime {
  int64_t Year;
  int64_t Month;
  int64_t Day;
  int64_t Hour;
  int64_t Minute;
  int64_t Second;
  double Fraction; // never enters UnixSeconds
  int32_t ZoneOffset;
  char* ZoneAbbr; // upper case, or null
  DateLibZoneInfo* ZoneInfo;
  int32_t Dst;
  DateLibRelTime Relative;
  int64_t UnixSeconds;
  int32_t TimeSet;
  int32_t DateSet;
  int32_t ZoneSet;
  int32_t RelativeSet;
  int32_t UnixValid;
  int32_t FieldsValid;
  int32_t IsLocal;
  int32_t ZoneKind;
};

// One message of a parse.
struct DateLibErrorMessage {
  int32_t Position; // byte offset from the start of the parsed text
  char Character;   // the byte there, 0 when none
  char* Message;    // owned copy
};

// The message lists of one parse. A parse failed when ErrorCount is not 0. Freed with
// DateLibFreeErrors.
struct DateLibErrors {
  int32_t WarningCount;
  DateLibErrorMessage* Warnings;
  int32_t ErrorCount;
  DateLibErrorMessage* Errors;
};

// ---------------------------------------------------------------------------
// Zone database

struct DateLibZoneIndexEntry {
  const char* ZoneName;
  int32_t DataOffset; // byte offset of the zone's entry within Data
};

// An index of zone names (sorted by the case-blind name order) over compiled zone data.
// DataSize bounds every read of the loader.
struct DateLibZoneDb {
  const char* Version;
  int32_t EntryCount;
  const DateLibZoneIndexEntry* Entries;
  const uint8_t* Data;
  uint32_t DataSize;
};

// One row of the abbreviation tables. Offset is in seconds east of UTC in the
// abbreviation table and in hours east in the fallback table. The abbreviation table ends
// with a row whose Abbr is null.
struct DateLibAbbrEntry {
  const char* Abbr; // lower case
  int32_t Dst;
  float Offset;
  const char* ZoneId; // or null
};

// The database built into the program: a single zone named "UTF" holding UTC.
extern const DateLibZoneDb DateLibBuiltinDb;

// ---------------------------------------------------------------------------
// Parser state

struct DateLibScanRuns; // run tables of the scanner's buffer (internal)

// State of one call of DateLibStrToTime.
struct DateLibScanner {
  const uint8_t* BufferEnd;   // first byte after the buffer
  const uint8_t* BufferStart; // first byte of the trimmed text
  const uint8_t* Marker;      // back-up position of the longest-match search
  const uint8_t* Cursor;      // where the next token starts
  const uint8_t* TokenStart;  // first byte of the current token; null before the first
  DateLibErrors* ErrorList;
  DateLibTime* Result;
  const DateLibZoneDb* ZoneDb;
  const DateLibScanRuns* Runs;
};

// State of one call of DateLibParseByFormat.
struct DateLibFormatState {
  const char* Format;    // read position in the format
  const char* Text;      // read position in the text
  const char* TextStart; // start of the text, for message positions
  DateLibTime* Result;
  DateLibErrors* ErrorList;
  const DateLibZoneDb* ZoneDb;
};

// ---------------------------------------------------------------------------
// Records: creation, copying, freeing

DateLibTime* DateLibNewTime();
// Frees ZoneAbbr and the record; ZoneInfo stays. Null is ignored.
void DateLibFreeTime(DateLibTime* time);
// Replaces ZoneAbbr with a copy of text whose ASCII lower-case letters are upper-cased.
void DateLibSetZoneAbbr(DateLibTime* time, const char* text);
DateLibRelTime* DateLibNewRelTime();
DateLibRelTime* DateLibCopyRelTime(const DateLibRelTime* relative);
void DateLibFreeRelTime(DateLibRelTime* relative);
DateLibZoneOffset* DateLibNewZoneOffset();
void DateLibFreeZoneOffset(DateLibZoneOffset* offset);
DateLibZoneInfo* DateLibNewZoneInfo(const char* name);
// Copies the name, the counts and the arrays; country, location and comments stay zero.
DateLibZoneInfo* DateLibCopyZoneInfo(const DateLibZoneInfo* zone);
void DateLibFreeZoneInfo(DateLibZoneInfo* zone);
// Frees a text the library handed out; null is ignored.
void DateLibFreeText(char* text);
DateLibErrors* DateLibNewErrors();
void DateLibFreeErrors(DateLibErrors* errors);
// Completes the unset fields of parsed from reference (options: FillKeepTime,
// FillShareZone). Without FillShareZone a zone info taken over is a copy owned by the
// caller.
void DateLibFillHoles(DateLibTime* parsed, const DateLibTime* reference, int32_t options);

// ---------------------------------------------------------------------------
// Calendar (proleptic Gregorian, any 64-bit year)

bool DateLibIsLeapYear(int64_t year);
// 0 Sunday .. 6 Saturday; the day may lie outside the month (counted from the end of
// the previous month).
int64_t DateLibDayOfWeek(int64_t year, int64_t month, int64_t day);
int64_t DateLibIsoDayOfWeek(int64_t year, int64_t month, int64_t day); // 1 Monday .. 7
int64_t DateLibDayOfYear(int64_t year, int64_t month, int64_t day);    // 0 for Jan 1
// Days of month 1..12 (0 for month 0; months outside 0..12 give 0).
int64_t DateLibDaysInMonth(int64_t year, int64_t month);
void DateLibIsoWeekDate(int64_t year, int64_t month, int64_t day, int64_t* week, int64_t* weekYear);
// Offset in days from January 1 of year of the ISO week date (year, week, weekday 1..7).
int64_t DateLibDayNumberFromWeek(int64_t year, int64_t week, int64_t weekday);
int32_t DateLibValidTime(int64_t hour, int64_t minute, int64_t second);
int32_t DateLibValidDate(int64_t year, int64_t month, int64_t day);

// ---------------------------------------------------------------------------
// Zone database lookups

// 1 when name is in the database's index (case-blind), else 0.
int32_t DateLibZoneIdIsValid(const char* name, const DateLibZoneDb* db);
// A new zone loaded from the name's entry, or null when the name is unknown or its data
// is damaged. Free with DateLibFreeZoneInfo.
DateLibZoneInfo* DateLibParseZone(const char* name, const DateLibZoneDb* db);
// The zone state in force at t; never null. Free with DateLibFreeZoneOffset.
DateLibZoneOffset* DateLibZoneOffsetAt(const DateLibZoneInfo* zone, int64_t t);
// IsDst of the local-time type in force at t, or -1 when the zone has none.
int32_t DateLibIsDstAt(const DateLibZoneInfo* zone, int64_t t);
// Zone identifier of the abbreviation row found by DateLibAbbrSearch, or null.
const char* DateLibZoneIdFromAbbr(const char* abbr, int32_t offset, int32_t dst);
// The abbreviation table (ends with a row whose Abbr is null).
const DateLibAbbrEntry* DateLibAbbreviationList();

// ---------------------------------------------------------------------------
// Conversions

// Applies the relative part, normalises the fields and sets UnixSeconds (adjusted by the
// record's zone, or by zone when the record has none) and UnixValid.
void DateLibUpdateUnixTime(DateLibTime* time, DateLibZoneInfo* zone);
// Sets the calendar fields to the UTC date and time of t.
void DateLibUnixToGmt(DateLibTime* time, int64_t t);
// Sets the calendar fields to t's local date and time in the record's zone.
void DateLibUnixToLocal(DateLibTime* time, int64_t t);
// Recomputes the calendar fields from UnixSeconds in the record's zone.
void DateLibUpdateFields(DateLibTime* time);
// 0 after converting UnixSeconds (local when local is not 0); -1 without change when
// local time is asked for and ZoneInfo is null.
int32_t DateLibFieldsFromUnix(DateLibTime* time, int32_t local);
// Makes time an identifier-zone time of zone (not copied) at its UnixSeconds.
void DateLibSetZone(DateLibTime* time, DateLibZoneInfo* zone);
// UTC offset in force in seconds east.
int64_t DateLibCurrentOffset(const DateLibTime* time);
// ZoneAbbr (owned by the record), after computing UnixSeconds when they are not valid.
const char* DateLibCurrentZoneAbbr(DateLibTime* time);
// UnixSeconds as Int32; 0 with *error 1 when out of range (error may be null).
int32_t DateLibUnixSecondsToInt32(const DateLibTime* time, int32_t* error);
void DateLibDecimalHourToHms(double hours, int32_t* hour, int32_t* minute, int32_t* second);
// Carries the offsets of relative into range against base's date (base's month is
// normalised in passing).
void DateLibNormalizeRelTime(DateLibTime* base, DateLibRelTime* relative);

// ---------------------------------------------------------------------------
// Reading routines and word tables. Every reader takes the address of a read position in
// a NUL-terminated text and moves it past what it read; none reads beyond the NUL.

// Unix seconds of the run-time's date-time value (days since 1899-12-30), rounded half
// away from zero and saturated to the Int64 range.
int64_t DateTimeToUnixSeconds(double dateTime);

void DateLibAddWarning(DateLibScanner* s, const char* message);
void DateLibAddError(DateLibScanner* s, const char* message);
void DateLibAddFormatWarning(DateLibFormatState* s, const char* message, const char* textStart,
                             const char* position);
void DateLibAddFormatError(DateLibFormatState* s, const char* message, const char* textStart,
                           const char* position);
// New NUL-terminated copy of the bytes from TokenStart to Cursor (DateLibFreeText).
char* DateLibTokenText(const DateLibScanner* s);

void DateLibSkipBlanks(const char** ptr);
// At most maxDigits digits after skipping non-digits, saturated to Int64; -99999 at NUL.
int64_t DateLibGetNumber(const char** ptr, int32_t maxDigits);
// As DateLibGetNumber after a run of signs ("-" flips the sign).
int64_t DateLibGetSignedNumber(const char** ptr, int32_t maxDigits);
// A decimal fraction of at most maxBytes bytes of ".", ":" and digits; -99999.0 at NUL.
double DateLibGetFraction(const char** ptr, int32_t maxBytes);
void DateLibSkipDaySuffix(const char** ptr);
// Correction (-12, 0 or 12) of hour for the next "am"/"pm" ("a.m.", "p.m.").
int64_t DateLibMeridian(const char** ptr, int64_t hour);
// As DateLibMeridian, but -99999 for a malformed meridian.
int64_t DateLibMeridianStrict(const char** ptr, int64_t hour);
void DateLibEatUntilSeparator(const char** ptr);
int64_t DateLibLookupMonth(const char** ptr); // 1..12, or 0
int64_t DateLibGetMonth(const char** ptr);    // skips " \t-./" first
// Amount of a relative word ("next" 1, "last" -1, ...), storing its weekday mode; 0 and
// mode unchanged for an unknown word.
int64_t DateLibLookupRelativeText(const char** ptr, int32_t* mode);
int64_t DateLibGetRelativeText(const char** ptr, int32_t* mode); // skips " \t-/" first

// One row of the relative-unit table.
struct DateLibRelUnit {
  const char* Word;
  int32_t Kind; // 1 second .. 6 year, 7 weekday, 8 special
  int32_t Multiplier;
};
const DateLibRelUnit* DateLibLookupRelativeUnit(const char** ptr); // or null
void DateLibSetRelative(const char** ptr, int64_t amount, int32_t mode, DateLibScanner* s);
int32_t DateLibReadOffset(const char** ptr); // minutes
// Row of the abbreviation tables for word (offset in seconds east, -1 for any), or null.
const DateLibAbbrEntry* DateLibAbbrSearch(const char* word, int32_t offset, int32_t dst);
// Minutes west of the zone's standard time of the abbreviation at ptr; *word receives a
// new copy of the word read (DateLibFreeText).
int32_t DateLibLookupAbbr(const char** ptr, int32_t* dst, char** word, int32_t* found);
// Reads an offset or a zone word, sets the zone fields of time and returns its ZoneOffset.
int32_t DateLibReadZone(const char** ptr, int32_t* dst, DateLibTime* time, const DateLibZoneDb* db,
                        int32_t* notFound);

// ---------------------------------------------------------------------------
// Parsers

// Parses a free-form date text of length bytes. Returns a new time (never null) whose
// unparsed fields hold DateLibUnset; when errorsOut is not null it receives the new
// message lists, else they are freed. A zone the text named by identifier is loaded into
// the time's ZoneInfo, which then belongs to the caller (DateLibFreeZoneInfo); with
// DateLibBuiltinDb no text resolves to one, and zones come from abbreviations and
// offsets.
DateLibTime* DateLibStrToTime(const char* text, int32_t length, DateLibErrors** errorsOut,
                              const DateLibZoneDb* zoneDb);
// Recognises one token at the scanner's Cursor and runs its action; 257 at the end.
int32_t DateLibScan(DateLibScanner* s);
// Reads text laid out by format (NUL-terminated both); length is not used. Returns a new
// time (never null) with the fields the format did not fill unset; errorsOut as for
// DateLibStrToTime. A ZoneInfo the parse loaded belongs to the caller.
DateLibTime* DateLibParseByFormat(const char* format, const char* text, int32_t length,
                                  const DateLibZoneDb* zoneDb, DateLibErrors** errorsOut);
