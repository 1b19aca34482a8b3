// Creation, copying and freeing of the library's records (times, relative parts, zone
// infos, zone offsets, message lists) and DateLibFillHoles, which completes a parsed time
// from a reference time.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

#include <cstring>

using namespace datelib_detail;

// Allocates, copies and frees the records that the parsers fill and hand on. Texts and arrays
// inside a record are separate heap blocks, so the copy and free functions have to agree on which
// of them a record owns. The one exception to single ownership is the zone info of a time, which
// DateLibFillHoles can share between two times; DateLibFreeTime therefore leaves it alone, and its
// owner must pass it to DateLibFreeZoneInfo.
DateLibTime* DateLibNewTime() {
  return new DateLibTime{};
}

void DateLibFreeTime(DateLibTime* time) {
  if (!time) return;
  delete[] time->ZoneAbbr;
  delete time;
}

// Stores an upper-case copy, so "cest" becomes "CEST"; only ASCII letters change. The copy is made
// before the old text is deleted, so text may be the time's current abbreviation.
void DateLibSetZoneAbbr(DateLibTime* time, const char* text) {
  char* copy = CopyText(text);
  for (char* p = copy; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  delete[] time->ZoneAbbr;
  time->ZoneAbbr = copy;
}

DateLibRelTime* DateLibNewRelTime() {
  return new DateLibRelTime{};
}

DateLibRelTime* DateLibCopyRelTime(const DateLibRelTime* relative) {
  return new DateLibRelTime(*relative);
}

void DateLibFreeRelTime(DateLibRelTime* relative) {
  delete relative;
}

DateLibZoneOffset* DateLibNewZoneOffset() {
  return new DateLibZoneOffset{};
}

void DateLibFreeZoneOffset(DateLibZoneOffset* offset) {
  if (!offset) return;
  delete[] offset->Abbr;
  delete offset;
}

DateLibZoneInfo* DateLibNewZoneInfo(const char* name) {
  DateLibZoneInfo* zone = new DateLibZoneInfo{};
  zone->Name = CopyText(name);
  return zone;
}

namespace {

template <typename T>
T* CopyArray(const T* source, uint32_t count) {
  if (!source || count == 0) return nullptr;
  T* copy = new T[count];
  // A byte copy is enough only while T holds no owning pointers.
  std::memcpy(copy, source, sizeof(T) * count);
  return copy;
}

} // namespace

// The arrays are duplicated together with their counts, so copy and source can be freed
// independently. zone must not be null.
DateLibZoneInfo* DateLibCopyZoneInfo(const DateLibZoneInfo* zone) {
  DateLibZoneInfo* copy = DateLibNewZoneInfo(zone->Name);
  copy->UtIndicatorCount = zone->UtIndicatorCount;
  copy->StdIndicatorCount = zone->StdIndicatorCount;
  copy->LeapCount = zone->LeapCount;
  copy->TransitionCount = zone->TransitionCount;
  copy->TypeCount = zone->TypeCount;
  copy->AbbrCharCount = zone->AbbrCharCount;
  copy->Transitions = CopyArray(zone->Transitions, zone->TransitionCount);
  copy->TransitionTypes = CopyArray(zone->TransitionTypes, zone->TransitionCount);
  copy->Types = CopyArray(zone->Types, zone->TypeCount);
  // The block holds several NUL-ended names that AbbrIndex points into, so it is copied by its
  // length and not up to the first NUL.
  if (zone->Abbreviations) copy->Abbreviations = CopyText(zone->Abbreviations, zone->AbbrCharCount);
  copy->LeapSeconds = CopyArray(zone->LeapSeconds, zone->LeapCount);
  return copy;
}

// Members that are still null are accepted, which lets DateLibParseZone discard a partly loaded
// zone through this function.
void DateLibFreeZoneInfo(DateLibZoneInfo* zone) {
  if (!zone) return;
  delete[] zone->Name;
  delete[] zone->Transitions;
  delete[] zone->TransitionTypes;
  delete[] zone->Types;
  delete[] zone->Abbreviations;
  delete[] zone->LeapSeconds;
  delete[] zone->Comments;
  delete zone;
}

void DateLibFreeText(char* text) {
  delete[] text;
}

DateLibErrors* DateLibNewErrors() {
  return new DateLibErrors{};
}

// The message texts must go before the arrays that hold their pointers.
void DateLibFreeErrors(DateLibErrors* errors) {
  if (!errors) return;
  for (int32_t i = 0; i < errors->WarningCount; ++i)
    delete[] errors->Warnings[i].Message;
  delete[] errors->Warnings;
  for (int32_t i = 0; i < errors->ErrorCount; ++i)
    delete[] errors->Errors[i].Message;
  delete[] errors->Errors;
  delete errors;
}

void DateLibFillHoles(DateLibTime* parsed, const DateLibTime* reference, int32_t options) {
  DateLibTime* p = parsed;
  const DateLibTime* r = reference;
  // This must run before the filling below, or a date without a time would take the reference's
  // clock: a parsed date with a reference at 15:20 gives 00:00:00, unless FillKeepTime is set.
  if (!(options & FillKeepTime) && p->DateSet && !p->TimeSet) {
    p->Hour = p->Minute = p->Second = 0;
    p->Fraction = 0.0;
  }
  auto fill = [](int64_t& field, int64_t from) {
    // The parsed value wins, then the reference's, and 0 stands in when both are unset.
    if (field == DateLibUnset) field = from == DateLibUnset ? 0 : from;
  };
  fill(p->Year, r->Year);
  fill(p->Day, r->Day);
  fill(p->Month, r->Month);
  fill(p->Hour, r->Hour);
  fill(p->Minute, r->Minute);
  fill(p->Second, r->Second);
  if (p->Fraction == static_cast<double>(DateLibUnset))
    p->Fraction = r->Fraction == static_cast<double>(DateLibUnset) ? 0.0 : r->Fraction;
  auto fill32 = [](int32_t& field, int32_t from) {
    if (field == DateLibUnset) field = from == DateLibUnset ? 0 : from;
  };
  fill32(p->ZoneOffset, r->ZoneOffset);
  fill32(p->Dst, r->Dst);
  // The abbreviation is copied even with FillShareZone, because DateLibFreeTime deletes it for
  // each time. A shared zone info is the same object in both times, so it must be freed only once
  // and must outlive both uses.
  if (!p->ZoneAbbr && r->ZoneAbbr) p->ZoneAbbr = CopyText(r->ZoneAbbr);
  if (!p->ZoneInfo && r->ZoneInfo)
    p->ZoneInfo = (options & FillShareZone) ? r->ZoneInfo : DateLibCopyZoneInfo(r->ZoneInfo);
  // A zone kind found by the parser is kept; only a time without one takes the reference's and
  // becomes local.
  if (p->ZoneKind == 0 && r->ZoneKind != 0) {
    p->ZoneKind = r->ZoneKind;
    p->IsLocal = 1;
  }
}
