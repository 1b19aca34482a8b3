// The path and token routines of the settings file and the caption.
#include "reader/KyUtils.h"

#include <gtest/gtest.h>

namespace {

// Checks three string helpers against tables of inputs and exact results: changing a file name's
// extension, taking the name after the last slash, and cutting a text into tokens. The tests are
// independent of each other and share no state. The edge rows fix the rules: a dot in a folder
// name starts no extension, and a backslash does not separate folders.
TEST(KyUtils, ChangesTheExtensionOfTheFileNameOnly) {
  struct Case {
    const char* name;
    const char* ext;
    const char* expected;
  } const cases[] = {
      {"/opt/v1.1/Vellumor", ".ini", "/opt/v1.1/Vellumor.ini"},
      {"/opt/app/Vellumor.exe", ".ini", "/opt/app/Vellumor.ini"},
      {"/data/en.wiki.dorv", ".css", "/data/en.wiki.css"},
      {"Vellumor", ".ini", "Vellumor.ini"},
      {"", ".ini", ".ini"},
      {"/a.b/", ".ini", "/a.b/.ini"},
      {"name.", ".css", "name.css"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChangeFileExtAnsi(c.name, c.ext), c.expected) << c.name;
}

TEST(KyUtils, ExtractsTheFileNameAfterTheLastSlash) {
  struct Case {
    const char* path;
    const char* expected;
  } const cases[] = {
      {"/home/me/wikis/enwiki.dorv", "enwiki.dorv"},
      {"enwiki.dorv", "enwiki.dorv"},
      {"/home/me/", ""},
      {"/home/me/C:\\x.dorv", "C:\\x.dorv"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExtractFileNameAnsi(c.path), c.expected) << c.path;
}

TEST(KyUtils, ExtractsTokensAndAdvancesThePosition) {
  // The four numbers of a stored window position, read one after the other.
  const std::string text = "10,20 30,-4";
  // Positions count from 1 and move past the separator: reading "10" leaves 4, after the comma at
  // 3.
  int32_t pos = 1;
  std::vector<std::pair<std::string, int32_t>> got;
  // The fifth read starts from the 0 left by the last token and must give an empty token and -1.
  for (int i = 0; i < 5; ++i) {
    std::string token = ExtractTokenAnsi(text, " ,", pos);
    got.emplace_back(token, pos);
  }
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"10", 4}, {"20", 7}, {"30", 10}, {"-4", 0}, {"", -1}};
  EXPECT_EQ(got, expected);

  struct Case {
    const char* text;
    int32_t pos;
    const char* token;
    int32_t after;
  } const cases[] = {
      {"", 1, "", -1},   {"abc", 0, "", -1}, {"abc", 4, "", -1}, {"abc", 2, "bc", 0},
      {"a,", 1, "a", 3}, {"a,", 3, "", -1},  {",b", 1, "", 2},   {"a  b", 2, "", 3},
  };
  // Neighbouring separators are not merged: in "a  b", position 2 yields an empty token and moves
  // to 3.
  for (const Case& c : cases) {
    int32_t p = c.pos;
    EXPECT_EQ(ExtractTokenAnsi(c.text, " ,", p), c.token) << c.text << " at " << c.pos;
    EXPECT_EQ(p, c.after) << c.text << " at " << c.pos;
  }
}

} // namespace
