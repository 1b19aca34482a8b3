// The zone database: the built-in database with its single zone, the case-blind name
// lookup, the loading of a zone's compiled data into a DateLibZoneInfo, and the queries on
// a loaded zone (local-time type, leap-second correction and zone offset at an instant).
// The loader checks every count and offset against the size of the data, so a damaged
// entry is refused instead of being read beyond its end.
#include "datelib/DateLib.h"
#include "datelib/DateLibInternal.h"

#include <algorithm>

using namespace datelib_detail;

namespace {

// The compiled zone UTC (TZif version 1): one type of offset 0 named "UTC".
const uint8_t kBuiltinData[56] = {
    'T', 'Z', 'i', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // header
    0,   0,   0,   1,   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, // ut, std, leap,
    0,   0,   0,   4,                                                   // trans, type, abbr
    0,   0,   0,   0,   0, 0,                                           // type 0
    'U', 'T', 'C', 0,                                                   // abbreviations
    0,   0,                                                             // std, ut
};

const DateLibZoneIndexEntry kBuiltinEntries[1] = {{"UTF", 0}};

// Case-blind order of zone names: bytes folded to upper case (ASCII and Latin-1).
int CompareZoneNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char x = FoldUpper(static_cast<unsigned char>(*a));
    unsigned char y = FoldUpper(static_cast<unsigned char>(*b));
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Index entry of name, or null.
const DateLibZoneIndexEntry* FindZone(const char* name, const DateLibZoneDb* db) {
  if (!name || !db || !db->Entries) return nullptr;
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(db->EntryCount) - 1;
  while (low <= high) {
    int64_t middle = low + (high - low) / 2;
    int c = CompareZoneNames(name, db->Entries[middle].ZoneName);
    if (c < 0)
      high = middle - 1;
    else if (c > 0)
      low = middle + 1;
    else
      return &db->Entries[middle];
  }
  return nullptr;
}

// Big-endian reader bounded by the end of the data; a read past it fails the reader.
struct DataReader {
  const uint8_t* Data;
  uint64_t Size;
  uint64_t Pos;
  bool Ok;

  bool Has(uint64_t n) const { return Ok && Size - Pos >= n; }
  uint32_t U32() {
    if (!Has(4)) return Ok = false, 0;
    const uint8_t* p = Data + Pos;
    Pos += 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  uint8_t U8() {
    if (!Has(1)) return Ok = false, 0;
    return Data[Pos++];
  }
};

// Type in force at t and the instant at which its period began; null when none.
const DateLibLocalType* TypeAt(const DateLibZoneInfo* zone, int64_t t, int64_t* since) {
  *since = 0;
  if (!zone->Types || zone->TypeCount == 0) return nullptr;
  if (zone->TransitionCount == 0 || !zone->Transitions)
    return zone->TypeCount == 1 ? &zone->Types[0] : nullptr;
  const int32_t* first = zone->Transitions;
  const int32_t* last = first + zone->TransitionCount;
  if (t < *first) {
    for (uint32_t i = 0; i < zone->TypeCount; ++i)
      if (zone->Types[i].IsDst == 0) return &zone->Types[i];
    return &zone->Types[0];
  }
  const int32_t* at =
      std::upper_bound(first, last, t, [](int64_t v, int32_t e) { return v < e; }) - 1;
  *since = *at;
  uint8_t index = zone->TransitionTypes[at - first];
  return index < zone->TypeCount ? &zone->Types[index] : nullptr;
}

} // namespace

const DateLibZoneDb DateLibBuiltinDb = {"utf", 1, kBuiltinEntries, kBuiltinData,
                                        sizeof kBuiltinData};

int32_t DateLibZoneIdIsValid(const char* name, const DateLibZoneDb* db) {
  return FindZone(name, db) ? 1 : 0;
}

DateLibZoneInfo* DateLibParseZone(const char* name, const DateLibZoneDb* db) {
  const DateLibZoneIndexEntry* entry = FindZone(name, db);
  if (!entry || !db->Data || entry->DataOffset < 0 ||
      static_cast<uint32_t>(entry->DataOffset) >= db->DataSize)
    return nullptr;
  DataReader r{db->Data + entry->DataOffset, db->DataSize - uint32_t(entry->DataOffset), 0, true};
  if (!r.Has(44)) return nullptr;
  DateLibZoneInfo* zone = DateLibNewZoneInfo(name);
  zone->HeaderFlag = r.Data[4] == 1 ? 1 : 0;
  zone->CountryCode[0] = static_cast<char>(r.Data[5]);
  zone->CountryCode[1] = static_cast<char>(r.Data[6]);
  r.Pos = 20;
  zone->UtIndicatorCount = r.U32();
  zone->StdIndicatorCount = r.U32();
  zone->LeapCount = r.U32();
  zone->TransitionCount = r.U32();
  zone->TypeCount = r.U32();
  zone->AbbrCharCount = r.U32();
  uint64_t needed = uint64_t(zone->TransitionCount) * 5 + uint64_t(zone->TypeCount) * 6 +
                    zone->AbbrCharCount + uint64_t(zone->LeapCount) * 8 + zone->StdIndicatorCount +
                    zone->UtIndicatorCount;
  bool ok = r.Has(needed) && zone->StdIndicatorCount <= zone->TypeCount &&
            zone->UtIndicatorCount <= zone->TypeCount;
  if (ok && zone->TransitionCount) {
    zone->Transitions = new int32_t[zone->TransitionCount];
    zone->TransitionTypes = new uint8_t[zone->TransitionCount];
    for (uint32_t i = 0; i < zone->TransitionCount; ++i)
      zone->Transitions[i] = static_cast<int32_t>(r.U32());
    for (uint32_t i = 0; i < zone->TransitionCount; ++i) {
      zone->TransitionTypes[i] = r.U8();
      ok = ok && zone->TransitionTypes[i] < zone->TypeCount;
    }
  }
  if (ok && zone->TypeCount) {
    zone->Types = new DateLibLocalType[zone->TypeCount]{};
    for (uint32_t i = 0; i < zone->TypeCount; ++i) {
      zone->Types[i].UtcOffset = static_cast<int32_t>(r.U32());
      zone->Types[i].IsDst = r.U8();
      zone->Types[i].AbbrIndex = r.U8();
      ok = ok && zone->Types[i].AbbrIndex < zone->AbbrCharCount;
    }
  }
  if (ok && zone->AbbrCharCount) {
    zone->Abbreviations =
        CopyText(reinterpret_cast<const char*>(r.Data + r.Pos), zone->AbbrCharCount);
    r.Pos += zone->AbbrCharCount;
  }
  if (ok && zone->LeapCount) {
    zone->LeapSeconds = new DateLibLeapSecond[zone->LeapCount];
    for (uint32_t i = 0; i < zone->LeapCount; ++i) {
      zone->LeapSeconds[i].Time = static_cast<int32_t>(r.U32());
      zone->LeapSeconds[i].Correction = static_cast<int32_t>(r.U32());
    }
  }
  if (ok) {
    for (uint32_t i = 0; i < zone->StdIndicatorCount; ++i)
      zone->Types[i].IsStd = r.U8();
    for (uint32_t i = 0; i < zone->UtIndicatorCount; ++i)
      zone->Types[i].IsUt = r.U8();
    // The location section is optional: an entry may end after its UT indicators.
    if (r.Has(12)) {
      zone->Latitude = r.U32() * 0.00001 - 90;
      zone->Longitude = r.U32() * 0.00001 - 180;
      uint32_t length = r.U32();
      ok = r.Has(length);
      if (ok) zone->Comments = CopyText(reinterpret_cast<const char*>(r.Data + r.Pos), length);
    }
  }
  if (!ok || !r.Ok) {
    DateLibFreeZoneInfo(zone);
    return nullptr;
  }
  return zone;
}

DateLibZoneOffset* DateLibZoneOffsetAt(const DateLibZoneInfo* zone, int64_t t) {
  DateLibZoneOffset* result = DateLibNewZoneOffset();
  int64_t since = 0;
  const DateLibLocalType* type = TypeAt(zone, t, &since);
  uint32_t abbrIndex = 0;
  if (type) {
    result->UtcOffset = type->UtcOffset;
    result->IsDst = static_cast<uint32_t>(type->IsDst);
    result->TransitionTime = since;
    abbrIndex = type->AbbrIndex;
  }
  if (zone->LeapSeconds) {
    for (uint32_t i = zone->LeapCount; i-- > 1;) {
      if (zone->LeapSeconds[i].Time < t) {
        result->LeapSeconds = 0u - static_cast<uint32_t>(zone->LeapSeconds[i].Correction);
        break;
      }
    }
  }
  if (zone->Abbreviations && zone->AbbrCharCount && abbrIndex < zone->AbbrCharCount)
    result->Abbr = CopyText(zone->Abbreviations + abbrIndex);
  else
    result->Abbr = CopyText("GMT");
  return result;
}

int32_t DateLibIsDstAt(const DateLibZoneInfo* zone, int64_t t) {
  int64_t since = 0;
  const DateLibLocalType* type = TypeAt(zone, t, &since);
  return type ? type->IsDst : -1;
}
