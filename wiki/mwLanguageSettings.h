// The built-in language settings of the wiki engine ("en", "es", "de"): day and month
// names for the date functions and magic words, the number-format byte pairs, and the
// localized names of the file namespaces 6 and 7.
#pragma once

#include <cstdint>
#include <string>

// One localized namespace name (only Id and LocalName are used).
struct mwLanguageNameSpace {
  int32_t Id;
  std::string LocalName;
};

struct mwLanguageSetting {
  std::string Code;
  std::string DayNames[7];         // Sunday first
  std::string ShortDayNames[7];    // Sunday first
  std::string MonthNames[12];      // January first
  std::string ShortMonthNames[12]; // January first
  const char* NumberPairs;         // NUL-terminated byte pairs (from, to), or nullptr
  mwLanguageNameSpace NameSpaces[2];
};

// "en", "es" and "de", in this order.
extern const mwLanguageSetting mwLanguageSettingsTable[3];
