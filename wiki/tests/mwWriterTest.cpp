/*
 * Checks the bytes that TmwWriter operations produce. Most tests fill a table of got and want
 * strings through Written or Link and hand it to CheckAll; those for growth, flushing and
 * AddGeneric drive a writer directly, because capacity, flushed blocks or returned counts matter
 * there too. The sign of the constructor's size picks the mode: a negative size gives a block that
 * grows up to mwWriterLimit, a positive one a fixed block that calls Flush when a further byte
 * does not fit. Expected text outside ASCII is spelled as UTF-8 bytes.
 */
#include "wiki/mwWriter.h"
#include "wiki/mwWiki.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

mwSliceRec S(std::string_view s) {
  return mwMakeSlice(s);
}

// The text that one writer operation writes into a fresh writer.
std::string Written(const std::function<void(TmwWriter&)>& op) {
  // The block starts at only four bytes, so results longer than that also pass through growth.
  TmwWriter w(-4);
  op(w);
  return w.GetAsString();
}

struct Case {
  std::string got, want;
};

void CheckAll(const std::vector<Case>& cases) {
  // The strings were computed while the table was built, so the zero-based index is the only hint
  // at which row failed.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

// A fixed writer that hands each full block to a string.
class TCollectingWriter : public TmwWriter {
public:
  explicit TCollectingWriter(int32_t size) : TmwWriter(size) {}
  std::string Flushed;
  // Flush is called with a full block, so the capacity is also the number of bytes to take. It
  // need not empty the block: the writer starts again at its beginning by itself.
  void Flush() override { Flushed.append(GetBuffer(), GetCapacity()); }
};

} // namespace

TEST(TmwWriter, GrowthAndLifeCycle) {
  TmwWriter w(-10);
  EXPECT_TRUE(w.AtLineStart());
  // Ten bytes were asked for, so the eleventh forces the growth to 52.
  for (int i = 0; i < 11; ++i)
    w.AddChar(static_cast<char>('a' + i));
  EXPECT_EQ(w.GetCapacity(), 52u);
  EXPECT_EQ(w.Length(), 11u);
  EXPECT_EQ(w.GetAsString(), "abcdefghijk");
  EXPECT_FALSE(w.AtLineStart());
  // An empty writer, one ending in a line feed and one ending in a carriage return all count as
  // being at a line start.
  w.AddChar('\n');
  EXPECT_TRUE(w.AtLineStart());
  w.AddChar('\r');
  EXPECT_TRUE(w.AtLineStart());
  // The trimmed slice loses the two line breaks just added. It is a copy that the caller has to
  // release with mwFreeSlice.
  mwSliceRec copy = w.GetAsSliceTrimmed(mwTrimSet);
  EXPECT_EQ(mwSliceToStr(copy), "abcdefghijk");
  mwFreeSlice(copy);
  // Clear drops the text but keeps the grown block, so a writer used again does not have to grow
  // anew.
  w.Clear();
  EXPECT_EQ(w.Length(), 0u);
  EXPECT_EQ(w.GetCapacity(), 52u);
  EXPECT_TRUE(w.AtLineStart());

  // Zero selects the default size of 4096.
  EXPECT_EQ(TmwWriter(0).GetCapacity(), 4096u);
  EXPECT_EQ(TmwWriter(-1).GetCapacity(), 1u);
  // The most negative size asks for more than the limit and gets the limit.
  EXPECT_EQ(TmwWriter(INT32_MIN).GetCapacity(), mwWriterLimit);

  // A big write grows the block as often as needed, keeping every byte.
  std::string big(100000, 'x');
  // A different last byte reveals a lost or shifted end, which a run of equal bytes would hide.
  big[99999] = 'y';
  TmwWriter g(-1);
  g.AddStr(big);
  EXPECT_EQ(g.GetAsString(), big);
}

TEST(TmwWriter, FixedModeFlushes) {
  TmwWriter plain(4);
  // Exactly four bytes fill the block without a flush; only the fifth needs one, and the base
  // class throws there. The exception comes before 'e' is stored, so the text stays "abcd".
  plain.AddStr("abcd");
  try {
    plain.AddChar('e');
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetMessage(), "TmwWriter.Flush not implemented");
  }
  EXPECT_EQ(plain.GetAsString(), "abcd");

  TCollectingWriter c(3);
  // With blocks of three, "abc" and "def" are flushed and "gh" stays behind. The rest is not
  // flushed by itself, so the user of a fixed writer has to fetch it at the end.
  c.AddStr("abcdefgh");
  EXPECT_EQ(c.Flushed, "abcdef");
  EXPECT_EQ(c.GetAsString(), "gh");
}

TEST(TmwWriter, GrowthStopsAtTheLimit) {
  // Starting at half the limit leaves few growth steps before the limit is reached.
  TmwWriter w(-static_cast<int32_t>(mwWriterLimit / 2));
  std::string chunk(1 << 20, 'x');
  size_t written = 0;
  EXPECT_THROW(
      {
        while (true) {
          w.AddStr(chunk);
          // Only calls that returned are counted. The total equals the limit because that is a
          // whole number of these 1 MiB chunks, so the call that throws finds the block exactly
          // full and stores nothing.
          written += chunk.size();
        }
      },
      EmwError);
  EXPECT_EQ(w.GetCapacity(), mwWriterLimit);
  EXPECT_EQ(w.Length(), mwWriterLimit); // everything up to the limit was kept
  EXPECT_EQ(written, mwWriterLimit);
}

TEST(TmwWriter, PlainWriters) {
  // Translation reads its pairs in one pass, so ".,,." swaps points and commas: "1,234.5" becomes
  // "1.234,5". Half a pair at the end, as in ".,a", is ignored, and of two pairs for the same
  // character the first wins. AddCodePoint writes nothing for a value outside Unicode.
  CheckAll({
      {Written([](TmwWriter& w) { w.AddChars('-', 3); }), "---"},
      {Written([](TmwWriter& w) { w.AddChars('-', 0); }), ""},
      {Written([](TmwWriter& w) { w.AddSliceTrimmed(S("  a b\n"), mwTrimSet); }), "a b"},
      {Written([](TmwWriter& w) { w.AddAsciiLower("AbC\xC3\x89", 5); }), "abc\xC3\x89"},
      {Written([](TmwWriter& w) { w.AddTranslated("1,234.5", 7, ".,,."); }), "1.234,5"},
      {Written([](TmwWriter& w) { w.AddTranslated("a.b", 3, nullptr); }), "a.b"},
      {Written([](TmwWriter& w) { w.AddTranslated("a.b", 3, ".,a"); }), "a,b"},
      {Written([](TmwWriter& w) { w.AddTranslatedSlice(S("x"), "xyxz"); }), "y"},
      {Written([](TmwWriter& w) { w.AddCodePoint(0x20AC); }), "\xE2\x82\xAC"},
      {Written([](TmwWriter& w) { w.AddCodePoint(0x7FFFFFFF); }), ""},
      {Written([](TmwWriter& w) {
         // The sharp s stays as it is, the accented e gets its capital, and the byte FF, which is
         // not valid UTF-8, is copied unchanged. The literal is split because the "e" would
         // otherwise be read as part of the hex escape.
         w.AddUpperSlice(S("stra\xC3\x9F"
                           "e \xC3\xA9\xFF"));
       }),
       "STRA\xC3\x9F"
       "E \xC3\x89\xFF"},
      {Written([](TmwWriter& w) { w.AddLowerSlice(S("\xC4\xB0X\xC3")); }), "ix\xC3"},
      {Written([](TmwWriter& w) { w.AddLowerSliceTrimmed(S(" AB "), mwTrimSet); }), "ab"},
      {Written([](TmwWriter& w) { w.AddUpperSliceTrimmed(S("\tab\n"), mwTrimSet); }), "AB"},
  });
}

TEST(TmwWriter, Numbers) {
  // The width counts digits without the sign, so -5 at width 3 gives "-005", and it never cuts: 42
  // at width 1 stays "42". INT64_MIN is listed because its positive value does not fit into
  // int64_t. Roman numerals cover 1 to 3000; the values outside come out as decimal digits.
  CheckAll({
      {Written([](TmwWriter& w) { w.AddInteger(-5, 3, '0'); }), "-005"},
      {Written([](TmwWriter& w) { w.AddInteger(42, 1, '0'); }), "42"},
      {Written([](TmwWriter& w) { w.AddInteger(7, 3, ' '); }), "  7"},
      {Written([](TmwWriter& w) { w.AddInteger(0); }), "0"},
      {Written([](TmwWriter& w) { w.AddInteger(INT64_MIN); }), "-9223372036854775808"},
      {Written([](TmwWriter& w) { w.AddInteger(INT64_MAX); }), "9223372036854775807"},
      {Written([](TmwWriter& w) { w.AddRoman(1994); }), "MCMXCIV"},
      {Written([](TmwWriter& w) { w.AddRoman(3000); }), "MMM"},
      {Written([](TmwWriter& w) { w.AddRoman(3001); }), "3001"},
      {Written([](TmwWriter& w) { w.AddRoman(0); }), "0"},
      {Written([](TmwWriter& w) { w.AddRoman(-4); }), "-4"},
      {Written([](TmwWriter& w) { w.AddRoman(4); }), "IV"},
      {Written([](TmwWriter& w) { w.AddRoman(2449); }), "MMCDXLIX"},
  });
  // Values are rounded to 15 significant digits and lose trailing zeros before the notation is
  // chosen. From 1E15 upwards and at 0.00001 the exponent form is used, while 0.0001 is still
  // written plainly. So 9.999999999999999e14, which has 16 digits, first becomes 1e15 and is then
  // written "1E15". Negative zero loses its sign.
  struct FloatCase {
    long double value;
    std::string want;
  } floats[] = {
      {0.5L, "0.5"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {123456789012345.0L, "123456789012345"},
      {1e15L, "1E15"},
      {1.0L / 3, "0.333333333333333"},
      {2.5L, "2.5"},
      {-2.5L, "-2.5"},
      {1e20L, "1E20"},
      {-1.5e-7L, "-1.5E-7"},
      {0.0L, "0"},
      {-0.0L, "0"},
      {100.0L, "100"},
      {123.45L, "123.45"},
      {0.1L + 0.2L, "0.3"},
      {0.00012345678901234567L, "0.000123456789012346"},
      {9.999999999999999e14L, "1E15"}, // rounds to 15 digits first
      {1.23456789e-300L, "1.23456789E-300"},
      {std::numeric_limits<long double>::infinity(), "INF"},
      {-std::numeric_limits<long double>::infinity(), "-INF"},
      {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
  };
  for (const auto& f : floats)
    EXPECT_EQ(Written([&](TmwWriter& w) { w.AddFloat(f.value); }), f.want) << f.want;

  // A locale with another decimal separator changes nothing.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    // setlocale returns null where this locale is not installed, and the check is then skipped.
    EXPECT_EQ(Written([](TmwWriter& w) { w.AddFloat(2.5L); }), "2.5");
    // The locale belongs to the whole process, so it is put back before other tests run.
    std::setlocale(LC_NUMERIC, "C");
  }
}

TEST(TmwWriter, HtmlWriters) {
  // Entities are decoded first and markup characters escaped afterwards: "&#60;" turns into '<'
  // and is written as "&lt;", while "&copy;" ends as its UTF-8 bytes. Without the semicolon "&amp"
  // is plain text, so its ampersand is escaped again. Zero, surrogates and values above 0x10FFFF
  // become U+FFFD, the bytes EF BF BD.
  CheckAll({
      {Written([](TmwWriter& w) { w.AddHtmlStr("&lt;b&gt; &amp; &copy;"); }),
       "&lt;b&gt; &amp; \xC2\xA9"},
      {Written([](TmwWriter& w) { w.AddHtmlStr("a & b"); }), "a &amp; b"},
      {Written([](TmwWriter& w) { w.AddHtmlStr("&#x10FFFF;"); }), "\xF4\x8F\xBF\xBF"},
      {Written([](TmwWriter& w) { w.AddHtmlStr("&eacute;&#60;&quot;'"); }), "\xC3\xA9&lt;&quot;'"},
      {Written([](TmwWriter& w) { w.AddHtmlStr("&#0;&#xD800;x"); }), "\xEF\xBF\xBD\xEF\xBF\xBDx"},
      {Written([](TmwWriter& w) { w.AddHtmlStr("&amp"); }), "&amp;amp"},
      {Written([](TmwWriter& w) { w.AddHtmlCodePoint('&'); }), "&amp;"},
      {Written([](TmwWriter& w) { w.AddHtmlCodePoint(0x110000); }), "\xEF\xBF\xBD"},
      {Written([](TmwWriter& w) { w.AddHtmlCodePoint(0xDFFF); }), "\xEF\xBF\xBD"},
      {Written([](TmwWriter& w) { w.AddHtmlCodePoint(0xFFFFFFFF); }), "\xEF\xBF\xBD"},
      {Written([](TmwWriter& w) { w.AddHtmlCodePoint(0x1F600); }), "\xF0\x9F\x98\x80"},
      {Written([](TmwWriter& w) { w.AddHtmlLower("A<B>\"", 5); }), "a&lt;b&gt;&quot;"},
      {Written([](TmwWriter& w) { w.AddHtmlSliceTrimmed(S(" <x> "), mwTrimSet); }), "&lt;x&gt;"},
  });
}

TEST(TmwWriter, EscapingWriters) {
  // Only small letters pass, so the blank, the slash and the byte FF are all percent-encoded.
  mwCharSet urlSafe = mwCharSet::Range('a', 'z');
  // Wiki escaping looks at sequences, not just single characters: a colon is escaped only before
  // "//", and braces only as an opening pair, so "{{{" keeps its third brace and "{x" stays. Class
  // names shrink each run of underscores and unsuitable characters to one underscore and drop it
  // at the end: "__a b__" gives "_a_b".
  CheckAll({
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("[[a|b]]"); }),
       "&#91;&#91;a&#124;b&#93;&#93;"},
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("a://b"); }), "a&#58;//b"},
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("{{x}}"); }), "&#123;&#123;x}}"},
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("it's"); }), "it&#39;s"},
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("a<b"); }), "a&lt;b"},
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("a:/ {x:"); }), "a:/ {x:"},
      {Written([](TmwWriter& w) { w.AddWikiEscapedStr("{{{"); }), "&#123;&#123;{"},
      {Written([](TmwWriter& w) { w.AddCssClassName("__a b__"); }), "_a_b"},
      {Written([](TmwWriter& w) { w.AddCssClassName("::"); }), ""},
      {Written([](TmwWriter& w) { w.AddCssClassName("Foo bar (x)"); }), "Foo_bar_x"},
      {Written([](TmwWriter& w) { w.AddCssClassName("a__b"); }), "a_b"},
      {Written([](TmwWriter& w) { w.AddCssClassName("page-\xC3\xA9\\1"); }), "page-\xC3\xA9\\1"},
      {Written([&](TmwWriter& w) { w.AddUrlEncoded("ab c/\xFF", 6, urlSafe); }), "ab%20c%2F%FF"},
      {Written([&](TmwWriter& w) { w.AddUrlEncodedSlice(S("x y"), urlSafe); }), "x%20y"},
      {Written([](TmwWriter& w) { w.AddEncodedStr("a b:c/d?", '_', '.'); }), "a_b:c/d.3F"},
      {Written([](TmwWriter& w) {
         // The first character argument replaces blanks and the second introduces the two hex
         // digits of an encoded byte. With '.' the bytes C3 B6 become ".C3.B6".
         w.AddEncodedStr("Gr\xC3\xB6\xC3\x9F"
                         "e",
                         '_', '.');
       }),
       "Gr.C3.B6.C3.9Fe"},
      {Written([](TmwWriter& w) { w.AddEncodedStr("-._~%", '+', '%'); }), "-._%7E%25"},
      {Written([](TmwWriter& w) { w.AddEncodedStrTrimmed("  a b ", mwTrimSet, '_', '%'); }), "a_b"},
      {Written([](TmwWriter& w) { w.AddEncodedSliceTrimmed(S("\ta\n"), mwTrimSet, '_', '%'); }),
       "a"},
      {Written([](TmwWriter& w) { w.AddEncodedCodePoint(0xE9, '_', '%'); }), "%C3%A9"},
      {Written([](TmwWriter& w) { w.AddEncodedCodePoint(' ', '_', '%'); }), "_"},
  });
}

TEST(TmwWriter, AddGeneric) {
  mwGenericOptions three;
  // Replacements are pairs too: 'a' becomes 'b', and the unpaired 'c' at the end has no effect, so
  // "aca" gives "bcb".
  three.Replacements = {'a', 'b', 'c'};
  mwGenericOptions upper2;
  upper2.UpperCount = 2;
  mwGenericOptions collapse;
  collapse.CollapseChar = ' ';
  collapse.TrimSet = mwCharSet::Of(" ");
  // Underscores become blanks before runs are collapsed: the "__ _" between the letters turns into
  // four blanks and then into one.
  collapse.Replacements = {'_', ' '};
  mwGenericOptions encoded;
  encoded.Mode = 1;
  encoded.DecodeEntities = true;
  mwGenericOptions raw; // entities stay text
  struct GenericCase {
    std::string text;
    const mwGenericOptions* options;
    std::string want;
    // Counts the code points written after trimming and collapsing but before encoding: "a&amp;b
    // \xC3\xA9" counts 5 when entities are decoded, although its output is much longer.
    uint32_t count;
  } cases[] = {
      {"aca", &three, "bcb", 3},
      {"ab cd", &upper2, "AB cd", 5},
      {"  a__ _b  ", &collapse, "a b", 3},
      {"   ", &collapse, "", 0},
      {"a&amp;b \xC3\xA9", &encoded, "a%26b_%C3%A9", 5},
      {"a&amp;b", &raw, "a&amp;b", 7},
      {"\xE9x", &raw, "\xC3\xA9x", 2}, // a lone byte is its own code point
  };
  for (const auto& c : cases) {
    TmwWriter w;
    EXPECT_EQ(w.AddGenericStr(c.text, *c.options), c.count) << c.text;
    EXPECT_EQ(w.GetAsString(), c.want) << c.text;
  }
}

namespace {

// Writes a title link of a title given by its parts in a wiki with the default namespaces.
std::string Link(std::string_view title, mwTitleLinkFlags flags, bool firstLetter = true,
                 std::string_view fragment = "", std::string_view interWiki = "",
                 int32_t nameSpace = INT32_MIN) {
  TmwWiki wiki;
  wiki.FirstLetterCase = firstLetter;
  mwTitleRec rec;
  rec.Title = S(title);
  rec.Fragment = S(fragment);
  rec.InterWiki = S(interWiki);
  // INT32_MIN leaves the record's namespace as it was constructed. Zero could not mark that case,
  // because one row passes namespace 0 explicitly.
  if (nameSpace != INT32_MIN) rec.NameSpace = wiki.NameSpaceById(nameSpace);
  TmwWriter w;
  w.AddTitleLink(rec, wiki, flags);
  return w.GetAsString();
}

} // namespace

TEST(TmwWriter, AddTitleLink) {
  // The parts come in the order interwiki prefix, path, namespace, title and fragment, so "de:"
  // stands before "/wiki/". Entities in the title are decoded before encoding: "a&amp;b" gives
  // "A%26b". The first letter is raised as a whole code point, C3 A9 to C3 89, unless tlKeepCase
  // is set. tlNoTitle drops the path as well, which is why that row with tlNoFragment is empty. An
  // empty title still writes "Category:".
  CheckAll({
      {Link("foo bar", tlEncodeTitle), "/wiki/Foo_bar"},
      {Link("foo bar", tlNoPath), "Foo bar"},
      {Link("foo bar", tlEncodeTitle, false), "/wiki/foo_bar"},
      {Link(" _foo__ _bar_ ", tlNoPath), "Foo bar"},
      {Link("\xC3\xA9", tlEncodeTitle), "/wiki/%C3%89"},
      {Link("\xC3\xA9", tlEncodeTitle | tlKeepCase), "/wiki/%C3%A9"},
      {Link("a&amp;b", tlNoPath), "A&b"},
      {Link("a&amp;b", tlEncodeTitle), "/wiki/A%26b"},
      {Link("Foo", tlNoFragment, true, "", "", 14), "/wiki/Category:Foo"},
      {Link("Foo", tlNoPath | tlNoNameSpace | tlNoFragment, true, "", "", 14), "Foo"},
      {Link("x", tlEncodeFragment | tlNoPath | tlNoTitle, true,
            "#Gr\xC3\xB6\xC3\x9F"
            "e x"),
       "#Gr.C3.B6.C3.9Fe_x"},
      {Link("x", tlNoPath | tlNoTitle, true,
            "#Gr\xC3\xB6\xC3\x9F"
            "e x"),
       "#Gr\xC3\xB6\xC3\x9F"
       "e x"},
      {Link("x", tlNoTitle | tlNoFragment, true, "#f"), ""},
      {Link("Haus", 0, true, "", "de"), "de:/wiki/Haus"},
      {Link("Haus", tlNoInterWiki, true, "", "de"), "/wiki/Haus"},
      {Link("Haus", tlNoPath, true, "", "de"), "de:Haus"},
      {Link("x y", tlEncodeNameSpace | tlEncodeTitle, true, "", "", 3), "/wiki/User_talk:X_y"},
      {Link("x y", tlNoPath, true, "", "", 3), "User talk:X y"},
      {Link("", 0, true, "", "", 14), "/wiki/Category:"},
      {Link("", tlNoPath, true, "", "", 0), ""},
      {Link("a", tlEncodeFragment, true, "#b c"), "/wiki/A#b_c"},
  });
}
