/*
 * Runs the entity decoders over tables of texts and checks how many bytes they take from the start
 * and which code point they yield. Rows go through Check, which takes the decoder as a function
 * pointer, so the combined, the named and the numeric decoder share one harness.
 */
#include "wiki/mwEntities.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>

namespace {

struct Case {
  std::string text;
  // Bytes from the ampersand through the semicolon, or 0 when nothing is decoded: "&quot;x" gives
  // 6 and leaves the x.
  uint32_t want;
  uint32_t codePoint;
  uint32_t len = UINT32_MAX; // bytes offered; all of the text by default
};

void Check(uint32_t (*decode)(const char*, uint32_t, uint32_t&), const Case& c) {
  uint32_t len = c.len == UINT32_MAX ? static_cast<uint32_t>(c.text.size()) : c.len;
  // Offer exactly len bytes of a heap copy, so reading past them is caught by the sanitizers.
  std::string copy = c.text.substr(0, len);
  std::unique_ptr<char[]> buf(new char[len ? len : 1]);
  std::copy(copy.begin(), copy.end(), buf.get());
  // Success is told by the length, not by the code point: "&#0;" takes 4 bytes and yields 0. So cp
  // is compared just for rows with a nonzero want.
  uint32_t cp = 0xDEAD;
  EXPECT_EQ(decode(buf.get(), len, cp), c.want) << c.text;
  if (c.want) {
    EXPECT_EQ(cp, c.codePoint) << c.text;
  }
}

} // namespace

TEST(mwEntities, DecodeEntity) {
  const Case cases[] = {
      {"&lt;", 4, 0x3C},
      {"&amp;", 5, 0x26},
      {"&nbsp;", 6, 0xA0},
      {"&thetasym;", 10, 0x3D1},
      {"&euro;", 6, 0x20AC},
      {"&Auml;", 6, 0xC4},
      {"&auml;", 6, 0xE4},
      {"&quot;x", 6, 0x22},
      {"&yuml;", 6, 0xFF},
      {"&fnof;", 6, 0x192},
      {"&diams;", 7, 0x2666},
      {"&OElig;", 7, 0x152},
      {"&sigmaf;", 8, 0x3C2},
      {"&image;", 7, 0x2111},
      {"&lang;", 6, 0x2329},
      {"&apos;", 0, 0},
      {"&AMP;", 0, 0},
      {"&AUML;", 0, 0},
      {"&lt", 0, 0},
      {"&amp x;", 0, 0},
      {"&;", 0, 0},
      {"&lt;", 0, 0, 3},
      {"&thetasymx;", 0, 0},
      {"&x;", 0, 0},
      {"&#65;", 5, 0x41},
      {"&#x41;", 6, 0x41},
      {"&#X41;", 6, 0x41},
      {"&#x1F600;", 9, 0x1F600},
      {"&#0000065;", 10, 0x41},
      {"&#1114111;", 10, 0x10FFFF},
      {"&#1114112;", 0, 0},
      {"&#x110000;", 0, 0},
      {"&#0;", 4, 0},
      {"&#xD800;", 8, 0xD800},
      {"&#;", 0, 0},
      {"&#x;", 0, 0},
      {"&#12a;", 0, 0},
      {"&#12", 0, 0},
      {"&#12;", 0, 0, 4},
      {"&#xaF;", 6, 0xAF},
      {"&#a;", 0, 0},
      {"&#99999999999999999999;", 0, 0},
      {"&amp;#65;", 5, 0x26},
      {"x&lt;", 0, 0},
  };
  for (const auto& c : cases)
    Check(mwDecodeEntity, c);
}

// The named decoder must answer 0 to a numeric entity, and the numeric decoder 0 to a name.
TEST(mwEntities, NamedAndNumericAlone) {
  Check(mwDecodeNamedEntity, {"&#65;", 0, 0});
  Check(mwDecodeNumericEntity, {"&lt;", 0, 0});
  Check(mwDecodeNumericEntity, {"&#65;", 5, 65});
  Check(mwDecodeNamedEntity, {"&hArr;", 6, 0x21D4});
}
