// The zone database: the built-in entry, name lookup, loading of compiled zone data with
// its bounds checks, and the type, leap correction and offset in force at an instant.
#include "datelib/DateLib.h"
#include "datelib/tests/ZoneData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kAbbrs("CET\0CEST\0", 9);

// One zone "Europe/Test": CET (+3600) and CEST (+7200, DST) with transitions at 1000 (to
// CEST) and 2000 (back to CET); leap records at 100, 200 and 300.
std::vector<uint8_t> TestZoneData() {
  return MakeZone({1000, 2000}, {0, 1}, {{7200, 1, 4}, {3600, 0, 0}}, kAbbrs,
                  {{100, 1}, {200, 2}, {300, 3}}, "Test zone");
}

TEST(DateLibZones, BuiltinDatabaseHoldsOnlyUtf) {
  EXPECT_EQ(DateLibZoneIdIsValid("UTC", &DateLibBuiltinDb), 0);
  EXPECT_EQ(DateLibZoneIdIsValid("UTF", &DateLibBuiltinDb), 1);
  EXPECT_EQ(DateLibZoneIdIsValid("utf", &DateLibBuiltinDb), 1);
  EXPECT_EQ(DateLibParseZone("UTC", &DateLibBuiltinDb), nullptr);
  DateLibZoneInfo* zone = DateLibParseZone("uTf", &DateLibBuiltinDb);
  ASSERT_NE(zone, nullptr);
  EXPECT_STREQ(zone->Name, "uTf"); // as the caller wrote it
  EXPECT_EQ(zone->TransitionCount, 0u);
  EXPECT_EQ(zone->Comments, nullptr);
  for (int64_t t : {INT64_MIN, int64_t(0), INT64_MAX}) {
    DateLibZoneOffset* at = DateLibZoneOffsetAt(zone, t);
    EXPECT_EQ(at->UtcOffset, 0);
    EXPECT_STREQ(at->Abbr, "UTC");
    EXPECT_EQ(at->TransitionTime, 0);
    DateLibFreeZoneOffset(at);
  }
  DateLibFreeZoneInfo(zone);
}

TEST(DateLibZones, NameSearchOverSeveralEntries) {
  std::vector<uint8_t> data = TestZoneData();
  const DateLibZoneIndexEntry entries[] = {
      {"America/Test", 0}, {"Europe/Test", 0}, {"UTC", 0}, {"\xc4rea/Test", 0}};
  DateLibZoneDb db = {"test", 4, entries, data.data(), uint32_t(data.size())};
  for (const char* name : {"america/test", "EUROPE/TEST", "utc", "\xe4rea/test"})
    EXPECT_EQ(DateLibZoneIdIsValid(name, &db), 1) << name;
  for (const char* name : {"", "Aaa", "Zzz", "Europe/Tes", "Europe/Testx"})
    EXPECT_EQ(DateLibZoneIdIsValid(name, &db), 0) << name;
  DateLibZoneDb empty = {"none", 0, entries, data.data(), uint32_t(data.size())};
  EXPECT_EQ(DateLibZoneIdIsValid("UTC", &empty), 0);
}

TEST(DateLibZones, TypeLeapAndOffsetAtInstants) {
  std::vector<uint8_t> data = TestZoneData();
  const DateLibZoneIndexEntry entries[] = {{"Europe/Test", 0}};
  DateLibZoneDb db = {"test", 1, entries, data.data(), uint32_t(data.size())};
  DateLibZoneInfo* zone = DateLibParseZone("europe/test", &db);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->HeaderFlag, 1);
  EXPECT_STREQ(zone->CountryCode, "NL");
  EXPECT_NEAR(zone->Latitude, 52.0, 1e-9);
  EXPECT_NEAR(zone->Longitude, 5.0, 1e-9);
  EXPECT_STREQ(zone->Comments, "Test zone");
  EXPECT_EQ(zone->Types[0].IsStd, 1u);
  struct {
    int64_t T;
    int32_t Offset;
    const char* Abbr;
    int32_t Dst;
    int64_t Since;
    uint32_t Leap;
  } cases[] = {
      {-5, 3600, "CET", 0, 0, 0},  // before the first transition: first non-DST type
      {150, 3600, "CET", 0, 0, 0}, // between the first two leap records: none
      {250, 3600, "CET", 0, 0, uint32_t(-2)},
      {1000, 7200, "CEST", 1, 1000, uint32_t(-3)}, // at a transition the new type applies
      {1999, 7200, "CEST", 1, 1000, uint32_t(-3)},
      {5000, 3600, "CET", 0, 2000, uint32_t(-3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.T);
    DateLibZoneOffset* at = DateLibZoneOffsetAt(zone, c.T);
    EXPECT_EQ(at->UtcOffset, c.Offset);
    EXPECT_STREQ(at->Abbr, c.Abbr);
    EXPECT_EQ(int32_t(at->IsDst), c.Dst);
    EXPECT_EQ(at->TransitionTime, c.Since);
    EXPECT_EQ(at->LeapSeconds, c.Leap);
    EXPECT_EQ(DateLibIsDstAt(zone, c.T), c.Dst);
    DateLibFreeZoneOffset(at);
  }
  DateLibFreeZoneInfo(zone);
}

TEST(DateLibZones, SeveralTypesWithoutTransitionsGiveNoType) {
  std::vector<uint8_t> data = MakeZone({}, {}, {{7200, 1, 4}, {3600, 0, 0}}, kAbbrs, {}, "");
  const DateLibZoneIndexEntry entries[] = {{"X/Y", 0}};
  DateLibZoneDb db = {"test", 1, entries, data.data(), uint32_t(data.size())};
  DateLibZoneInfo* zone = DateLibParseZone("X/Y", &db);
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(DateLibIsDstAt(zone, 0), -1);
  DateLibZoneOffset* at = DateLibZoneOffsetAt(zone, 0);
  EXPECT_EQ(at->UtcOffset, 0);
  EXPECT_EQ(at->IsDst, 0u);
  EXPECT_STREQ(at->Abbr, "CET");
  DateLibFreeZoneOffset(at);
  DateLibFreeZoneInfo(zone);
}

TEST(DateLibZones, DamagedDataIsRefused) {
  std::vector<uint8_t> good = TestZoneData();
  const DateLibZoneIndexEntry entries[] = {{"Z", 0}};
  // Every truncation before the location section, and a comment longer than the data.
  for (size_t size = 0; size + 12 + 9 < good.size(); ++size) {
    DateLibZoneDb db = {"test", 1, entries, good.data(), uint32_t(size)};
    EXPECT_EQ(DateLibParseZone("Z", &db), nullptr) << size;
  }
  struct Damage {
    size_t Offset;
    uint8_t Value;
  } damages[] = {
      {35, 200},         // transition count far beyond the data
      {44 + 8, 7},       // a transition's type index beyond the types
      {44 + 10 + 5, 40}, // an abbreviation index beyond the abbreviation bytes
      {23, 9},           // more UT indicators than types
  };
  for (const Damage& d : damages) {
    std::vector<uint8_t> bad = good;
    bad[d.Offset] = d.Value;
    DateLibZoneDb db = {"test", 1, entries, bad.data(), uint32_t(bad.size())};
    EXPECT_EQ(DateLibParseZone("Z", &db), nullptr) << d.Offset;
  }
  const DateLibZoneIndexEntry outside[] = {{"Z", int32_t(good.size())}};
  DateLibZoneDb db = {"test", 1, outside, good.data(), uint32_t(good.size())};
  EXPECT_EQ(DateLibParseZone("Z", &db), nullptr);
}

TEST(DateLibZones, AbbreviationZoneIds) {
  EXPECT_STREQ(DateLibZoneIdFromAbbr("utc", -1, 0), "UTC");
  EXPECT_STREQ(DateLibZoneIdFromAbbr("GMT", -1, 0), "UTC");
  EXPECT_STREQ(DateLibZoneIdFromAbbr("azodt", 0, 1), "Atlantic/Azores");
  EXPECT_STREQ(DateLibZoneIdFromAbbr("nosuch", 19800, 0), "Asia/Kolkata");
  EXPECT_STREQ(DateLibZoneIdFromAbbr("nosuch", 37800, 1), "Australia/Adelaide");
  EXPECT_EQ(DateLibZoneIdFromAbbr("nosuch", 37800, 0), nullptr);
  const DateLibAbbrEntry* list = DateLibAbbreviationList();
  int count = 0;
  while (list[count].Abbr)
    ++count;
  EXPECT_EQ(count, 399);
}

} // namespace
