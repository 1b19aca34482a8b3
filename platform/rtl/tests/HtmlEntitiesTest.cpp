#include "platform/rtl/HtmlEntities.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct TEntityCase {
  std::string_view Name;
  char32_t Code;
};

// The ends of the sorted table, names that differ only in letter case, the longest and
// shortest names, and names that are none: a prefix, a longer name, upper case, "apos"
// (not of HTML 4.01) and the empty name.
TEST(HtmlEntities, FindsEachNameWithItsLetterCaseAndNoOther) {
  const TEntityCase cases[] = {
      {"AElig", 198},    {"zwnj", 8204}, {"aelig", 230}, {"Dagger", 8225}, {"dagger", 8224},
      {"thetasym", 977}, {"lt", 60},     {"nbsp", 160},  {"euro", 8364},   {"amp", 38},
      {"nbs", 0},        {"nbspx", 0},   {"NBSP", 0},    {"apos", 0},      {"", 0},
      {"thetasymx", 0},  {"zz", 0},      {"AAAA", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindHtmlEntity(c.Name), c.Code) << c.Name;
}

} // namespace
