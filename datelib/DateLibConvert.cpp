// Conversions between the calendar fields of a DateLibTime and its Unix seconds:
// application of the relative part (offsets, weekday and working-day moves, first or last
// day of a month), normalisation of every field into range, the zone adjustment, and the
// reverse conversions to UTC and local fields. Days and years are converted in O(1) with
// the civil-day formulas; every sum is done in 128 bits and saturated to Int64.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

#include <cmath>

using namespace datelib_detail;

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPer400Years = 146097;

// Carries v into the range lowest..bound-1 by units of unit, moving the carry into carry.
// A value at or above the bound loses whole units only (value mod unit stays): with lowest 1,
// a multiple of unit ends at 0 (month 0), one below the range, and a second call completes it.
void RangeLimit(int64_t& v, int64_t& carry, int64_t lowest, int64_t bound, int64_t unit) {
  __int128 value = v;
  __int128 c = carry;
  if (value < lowest) {
    __int128 k = (lowest - value - 1) / unit + 1;
    c -= k;
    value += k * unit;
  }
  if (value >= bound) {
    __int128 q = value / unit;
    c += q;
    value -= unit * q;
  }
  v = static_cast<int64_t>(value);
  carry = Clamp(c);
}

// Days from 1970-01-01 to the given civil date (month 1..12).
__int128 DaysFromCivil(__int128 y, int64_t m, __int128 d) {
  y -= m <= 2 ? 1 : 0;
  __int128 era = (y >= 0 ? y : y - 399) / 400;
  __int128 yoe = y - era * 400;
  __int128 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * kDaysPer400Years + doe - 719468;
}

// Civil date of a day count from 1970-01-01.
void CivilFromDays(int64_t z, int64_t& year, int64_t& month, int64_t& day) {
  z += 719468;
  int64_t era = FloorDiv(z, kDaysPer400Years);
  int64_t doe = z - era * kDaysPer400Years;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

// Days of a month for the normalisation, where month 0 stands for December.
int64_t DaysOf(int64_t year, int64_t month) {
  return month == 0 ? 31 : DateLibDaysInMonth(year, month);
}

void Normalize(DateLibTime* t) {
  RangeLimit(t->Second, t->Minute, 0, 60, 60);
  RangeLimit(t->Minute, t->Hour, 0, 60, 60);
  RangeLimit(t->Hour, t->Day, 0, 24, 24);
  RangeLimit(t->Month, t->Year, 1, 13, 12);
  for (;;) {
    if (t->Day >= kDaysPer400Years || t->Day <= -kDaysPer400Years) {
      int64_t cycles = t->Day / kDaysPer400Years;
      t->Year = SatAdd(t->Year, SatMul(400, cycles));
      t->Day -= kDaysPer400Years * cycles;
    }
    RangeLimit(t->Month, t->Year, 1, 13, 12);
    int64_t days = DaysOf(t->Year, t->Month);
    int64_t previous =
        t->Month <= 1 ? (t->Month == 1 ? 31 : 30) : DateLibDaysInMonth(t->Year, t->Month - 1);
    if (t->Day <= 0) {
      t->Day += previous;
      t->Month -= 1;
    } else if (t->Day > days) {
      t->Day -= days;
      t->Month += 1;
    } else {
      break;
    }
  }
  RangeLimit(t->Month, t->Year, 1, 13, 12);
}

void WeekdayMove(DateLibTime* t) {
  DateLibRelTime& r = t->Relative;
  int64_t w = DateLibDayOfWeek(t->Year, t->Month, t->Day);
  if (r.WeekdayMode == 2) {
    if (r.Weekday == 0) r.Weekday = 7;
    t->Day = SatAdd(t->Day - w, r.Weekday);
    return;
  }
  int64_t diff = r.Weekday - w;
  if ((r.Days < 0 && diff < 0) || (r.Days >= 0 && diff <= -r.WeekdayMode)) diff += 7;
  if (r.Weekday >= 0)
    t->Day = SatAdd(t->Day, diff);
  else
    t->Day = SatSub(t->Day, 7 - (-static_cast<int64_t>(r.Weekday) - w));
  r.WeekdayPending = 0;
}

// Moves by SpecialCount working days, Monday to Friday: the move never ends on a Saturday
// or Sunday, and from a weekend day the first step goes to the next (forward) or the
// previous (backward) working day. Zero working days moves a weekend day to Monday.
void WorkingDayMove(DateLibTime* t) {
  const int64_t n = t->Relative.SpecialCount;
  int64_t w = DateLibDayOfWeek(t->Year, t->Month, t->Day);
  if (n == 0) {
    if (w == 6) t->Day += 2;
    if (w == 0) t->Day += 1;
    return;
  }
  // A weekend day counts as the Friday before it going forward, the Monday after it
  // going back; whole weeks keep the day of the week.
  if (n > 0 && (w == 6 || w == 0)) {
    t->Day -= w == 6 ? 1 : 2;
    w = 5;
  } else if (n < 0 && (w == 6 || w == 0)) {
    t->Day += w == 6 ? 2 : 1;
    w = 1;
  }
  t->Day = SatAdd(t->Day, SatMul(7, n / 5));
  const int64_t rest = n % 5;
  // The rest of the days passes a weekend when it runs beyond Friday or before Monday.
  if (w + rest > 5 || w + rest < 1)
    t->Day = SatAdd(t->Day, rest > 0 ? rest + 2 : rest - 2);
  else
    t->Day = SatAdd(t->Day, rest);
}

// Offset west of UTC in minutes of an offset or abbreviation zone.
int64_t WestMinutes(const DateLibTime* t) {
  return static_cast<int64_t>(t->ZoneOffset) - 60 * static_cast<int64_t>(t->Dst);
}

bool HasFixedZone(const DateLibTime* t) {
  return t->ZoneKind == ZoneKindOffset || t->ZoneKind == ZoneKindAbbreviation;
}

// Sets the fields of an offset or abbreviation zone time to the local time of u, keeping
// its ZoneOffset and Dst.
void FixedZoneFields(DateLibTime* t, int64_t u) {
  int32_t offset = t->ZoneOffset;
  int32_t dst = t->Dst;
  DateLibUnixToGmt(t, SatSub(u, WestMinutes(t) * 60));
  t->ZoneOffset = offset;
  t->Dst = dst;
}

// Seconds to add to the local seconds s to reach UTC, and the zone fields that go with it.
int64_t ZoneAdjustment(DateLibTime* t, DateLibZoneInfo* zone, int64_t s) {
  if (HasFixedZone(t)) {
    t->IsLocal = 1;
    return (t->ZoneKind == ZoneKindOffset ? t->ZoneOffset : WestMinutes(t)) * 60;
  }
  if (t->ZoneKind == ZoneKindIdentifier && t->ZoneInfo) zone = t->ZoneInfo;
  if (!zone) return 0;
  t->IsLocal = 1;
  DateLibZoneOffset* before = DateLibZoneOffsetAt(zone, s);
  DateLibZoneOffset* after = DateLibZoneOffsetAt(zone, SatSub(s, before->UtcOffset));
  DateLibSetZone(t, zone);
  __int128 local = static_cast<__int128>(s) - after->UtcOffset;
  bool inTransition = local >= static_cast<__int128>(after->TransitionTime) + before->UtcOffset -
                                   after->UtcOffset &&
                      local < after->TransitionTime;
  int64_t adjustment = (before->UtcOffset != after->UtcOffset && !inTransition)
                           ? -static_cast<int64_t>(after->UtcOffset)
                           : -static_cast<int64_t>(t->ZoneOffset);
  DateLibZoneOffset* final = DateLibZoneOffsetAt(zone, SatAdd(s, adjustment));
  t->ZoneOffset = final->UtcOffset;
  t->Dst = static_cast<int32_t>(final->IsDst);
  delete[] t->ZoneAbbr;
  t->ZoneAbbr = CopyText(final->Abbr);
  DateLibFreeZoneOffset(before);
  DateLibFreeZoneOffset(after);
  DateLibFreeZoneOffset(final);
  return adjustment;
}

int32_t ToInt32(double v) {
  if (!(v > -2147483648.0)) return std::isnan(v) ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

} // namespace

void DateLibUpdateUnixTime(DateLibTime* time, DateLibZoneInfo* zone) {
  DateLibTime* t = time;
  DateLibRelTime& r = t->Relative;
  if (r.SpecialPending && r.SpecialKind == SpecialNthWeekday) {
    t->Day = 1;
    t->Month = SatAdd(t->Month, r.Months);
    r.Months = 0;
  } else if (r.SpecialPending && r.SpecialKind == SpecialLastWeekday) {
    t->Day = 1;
    t->Month = SatAdd(t->Month, SatAdd(r.Months, 1));
    r.Months = 0;
  }
  Normalize(t);

  if (r.WeekdayPending) WeekdayMove(t);
  Normalize(t);
  if (t->RelativeSet) {
    t->Second = SatAdd(t->Second, r.Seconds);
    t->Minute = SatAdd(t->Minute, r.Minutes);
    t->Hour = SatAdd(t->Hour, r.Hours);
    t->Day = SatAdd(t->Day, r.Days);
    t->Month = SatAdd(t->Month, r.Months);
    t->Year = SatAdd(t->Year, r.Years);
  }
  if (r.MonthEdge == 1) {
    t->Day = 1;
  } else if (r.MonthEdge == 2) {
    t->Day = 0;
    t->Month = SatAdd(t->Month, 1);
  }
  Normalize(t);

  if (r.SpecialPending && r.SpecialKind == SpecialWeekdays) WorkingDayMove(t);
  Normalize(t);
  r.SpecialKind = 0;
  r.SpecialCount = 0;

  __int128 s = DaysFromCivil(t->Year, t->Month, t->Day) * kSecondsPerDay +
               static_cast<__int128>(t->Hour) * 3600 + static_cast<__int128>(t->Minute) * 60 +
               t->Second;
  t->UnixSeconds = Clamp(s);
  t->UnixSeconds = SatAdd(t->UnixSeconds, ZoneAdjustment(t, zone, t->UnixSeconds));
  t->UnixValid = 1;
}

void DateLibUnixToGmt(DateLibTime* time, int64_t t) {
  int64_t days = FloorDiv(t, kSecondsPerDay);
  int64_t seconds = FloorMod(t, kSecondsPerDay);
  CivilFromDays(days, time->Year, time->Month, time->Day);
  time->Hour = seconds / 3600;
  time->Minute = seconds / 60 % 60;
  time->Second = seconds % 60;
  time->ZoneOffset = 0;
  time->Dst = 0;
  time->UnixSeconds = t;
  time->UnixValid = 1;
  time->FieldsValid = 1;
  time->IsLocal = 0;
}

void DateLibUnixToLocal(DateLibTime* time, int64_t t) {
  if (HasFixedZone(time)) {
    FixedZoneFields(time, t);
  } else if (time->ZoneKind == ZoneKindIdentifier && time->ZoneInfo) {
    DateLibZoneOffset* at = DateLibZoneOffsetAt(time->ZoneInfo, t);
    DateLibUnixToGmt(time, SatAdd(t, at->UtcOffset));
    time->Dst = static_cast<int32_t>(at->IsDst);
    time->ZoneOffset = at->UtcOffset;
    DateLibSetZoneAbbr(time, at->Abbr);
    DateLibFreeZoneOffset(at);
  } else {
    time->IsLocal = 0;
    time->ZoneSet = 0;
    return;
  }
  time->UnixSeconds = t;
  time->IsLocal = 1;
  time->ZoneSet = 1;
}

void DateLibUpdateFields(DateLibTime* time) {
  int64_t u = time->UnixSeconds;
  if (HasFixedZone(time)) {
    FixedZoneFields(time, u);
  } else if (time->ZoneKind == ZoneKindIdentifier && time->ZoneInfo) {
    DateLibZoneOffset* at = DateLibZoneOffsetAt(time->ZoneInfo, u);
    DateLibUnixToGmt(time, SatAdd(u, at->UtcOffset));
    DateLibFreeZoneOffset(at);
  } else {
    DateLibUnixToGmt(time, u);
  }
  time->UnixSeconds = u;
  time->IsLocal = 1;
  time->ZoneSet = 1;
}

int32_t DateLibFieldsFromUnix(DateLibTime* time, int32_t local) {
  if (local && !time->ZoneInfo) return -1;
  if (local)
    DateLibUnixToLocal(time, time->UnixSeconds);
  else
    DateLibUnixToGmt(time, time->UnixSeconds);
  return 0;
}

void DateLibSetZone(DateLibTime* time, DateLibZoneInfo* zone) {
  DateLibZoneOffset* at = DateLibZoneOffsetAt(zone, time->UnixSeconds);
  time->ZoneOffset = at->UtcOffset;
  time->Dst = static_cast<int32_t>(at->IsDst);
  time->ZoneInfo = zone;
  delete[] time->ZoneAbbr;
  time->ZoneAbbr = CopyText(at->Abbr);
  DateLibFreeZoneOffset(at);
  time->ZoneSet = 1;
  time->ZoneKind = ZoneKindIdentifier;
}

int64_t DateLibCurrentOffset(const DateLibTime* time) {
  if (HasFixedZone(time)) return -WestMinutes(time) * 60;
  if (time->ZoneKind == ZoneKindIdentifier && time->ZoneInfo) {
    DateLibZoneOffset* at = DateLibZoneOffsetAt(time->ZoneInfo, time->UnixSeconds);
    int64_t offset = at->UtcOffset;
    DateLibFreeZoneOffset(at);
    return offset;
  }
  return 0;
}

const char* DateLibCurrentZoneAbbr(DateLibTime* time) {
  if (!time->UnixValid) DateLibUpdateUnixTime(time, nullptr);
  return time->ZoneAbbr;
}

int32_t DateLibUnixSecondsToInt32(const DateLibTime* time, int32_t* error) {
  bool outside = time->UnixSeconds < INT32_MIN || time->UnixSeconds > INT32_MAX;
  if (error) *error = outside ? 1 : 0;
  return outside ? 0 : static_cast<int32_t>(time->UnixSeconds);
}

void DateLibDecimalHourToHms(double hours, int32_t* hour, int32_t* minute, int32_t* second) {
  double h = std::floor(hours);
  double m = std::floor((hours - h) * 60);
  *hour = ToInt32(h);
  *minute = ToInt32(m);
  *second = ToInt32(std::trunc((hours - h - m / 60) * 3600));
}

void DateLibNormalizeRelTime(DateLibTime* base, DateLibRelTime* relative) {
  DateLibRelTime* r = relative;
  RangeLimit(r->Seconds, r->Minutes, 0, 60, 60);
  RangeLimit(r->Minutes, r->Hours, 0, 60, 60);
  RangeLimit(r->Hours, r->Days, 0, 24, 24);
  RangeLimit(r->Months, r->Years, 0, 12, 12);
  // Two passes carry a month of 0 left by the first into December of the year before.
  RangeLimit(base->Month, base->Year, 1, 13, 12);
  RangeLimit(base->Month, base->Year, 1, 13, 12);
  int64_t days = DateLibDaysInMonth(base->Year, base->Month);
  int64_t next = base->Month == 12 ? 31 : DateLibDaysInMonth(base->Year, base->Month + 1);
  // Whole months at a time: the month lengths do not change inside the loop, so each
  // round settles all that one direction can carry.
  for (;;) {
    if (r->Days < 0) {
      int64_t k = (-(r->Days + 1)) / days + 1;
      r->Days = static_cast<int64_t>(r->Days + static_cast<__int128>(k) * days);
      r->Months = SatSub(r->Months, k);
    } else if (r->Days > next) {
      int64_t k = (r->Days - 1) / next;
      r->Days -= k * next;
      r->Months = SatAdd(r->Months, k);
    } else {
      break;
    }
  }
  RangeLimit(r->Months, r->Years, 0, 12, 12);
}
