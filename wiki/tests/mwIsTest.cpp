/*
 * Checks the recognisers and small parsers that work on a slice of wiki text. Their shared
 * contract is a count of bytes matched at the start, with 0 for no match, so most tests are tables
 * of a text and its expected count. Parsers with outputs also have those checked, including what
 * is left in them after a failure. Further tests feed megabyte-sized texts to the scanners to hold
 * them to linear time, and compare UTF-8 strings under case folding.
 */
#include "wiki/mwIs.h"
#include "wiki/mwUtils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Nothing here frees the result, so callers keep the text in a named string or a literal for as
// long as the slice is used.
mwSliceRec S(std::string_view s) {
  return mwMakeSlice(s);
}

struct RecCase {
  mwRecogniser::Function fn;
  // Printed on failure, because a function pointer would not tell which recogniser was called.
  const char* name;
  std::string text;
  uint32_t want;
};

} // namespace

// Counts cover all that was matched: " <!--c--> \nx" gives LineEnd 1 blank + 8 for the comment + 1
// blank + 1 newline = 11. A comment ends at its first "-->", and the opener's dashes can't double
// as the closer's, so "<!--->" is none. An unclosed nowiki section runs to the end of the text,
// and "</nowiki x>" does not close one.
TEST(TmwIs, Recognisers) {
  const RecCase cases[] = {
      {TmwIs::LineBreak, "LineBreak", "\r\nx", 2},
      {TmwIs::LineBreak, "LineBreak", "\n\r", 1},
      {TmwIs::LineBreak, "LineBreak", "\rx", 1},
      {TmwIs::LineBreak, "LineBreak", "\r", 1},
      {TmwIs::LineBreak, "LineBreak", "x\n", 0},
      {TmwIs::LineBreak, "LineBreak", "", 0},
      {TmwIs::LineEnd, "LineEnd", " <!--c--> \nx", 11},
      {TmwIs::LineEnd, "LineEnd", "  \r\n", 4},
      {TmwIs::LineEnd, "LineEnd", " \t ", 3},
      {TmwIs::LineEnd, "LineEnd", "  x", 0},
      {TmwIs::LineEnd, "LineEnd", "", 0},
      {TmwIs::LineEnd, "LineEnd", "<!-- x", 0},
      {TmwIs::Comment, "Comment", "<!-- a\nb -->", 12},
      {TmwIs::Comment, "Comment", "<!-- a", 0},
      {TmwIs::Comment, "Comment", "<!---->x-->", 7},
      {TmwIs::Comment, "Comment", "<!--->", 0},
      {TmwIs::Comment, "Comment", "<!-x-->", 0},
      {TmwIs::Blanks, "Blanks", " \t x", 3},
      {TmwIs::Blanks, "Blanks", "\n", 0},
      {TmwIs::BlanksAndComments, "BlanksAndComments", " <!--a--><!--b-->\t\nx", 18},
      {TmwIs::BlanksAndComments, "BlanksAndComments", " <!--a", 1},
      {TmwIs::WhiteSpace, "WhiteSpace", " \r\n<!--a-->\tx", 12},
      {TmwIs::Colon, "Colon", ":x", 1},
      {TmwIs::CloseBracket, "CloseBracket", "]]", 1},
      {TmwIs::DoubleUnderscore, "DoubleUnderscore", "__TOC__", 2},
      {TmwIs::DoubleUnderscore, "DoubleUnderscore", "_", 0},
      {TmwIs::LinkOpen, "LinkOpen", "[[a", 2},
      {TmwIs::LinkOpen, "LinkOpen", "[a", 0},
      {TmwIs::LinkClose, "LinkClose", "]]", 2},
      {TmwIs::ParentPath, "ParentPath", "../x", 3},
      {TmwIs::ParentPath, "ParentPath", "..", 0},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "<NoWiki >", 9},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "<NOWIKI<!--x-->>", 16},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "<nowiki />", 0},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "< nowiki>", 0},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "<nowikix>", 0},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "<nowiki", 0},
      {TmwIs::NoWikiOpen, "NoWikiOpen", "</nowiki>", 0},
      {TmwIs::NoWikiClose, "NoWikiClose", "</nowiki\t>", 10},
      {TmwIs::NoWikiClose, "NoWikiClose", "<nowiki>", 0},
      {TmwIs::IncludeOnlyOpen, "IncludeOnlyOpen", "<includeonly>", 13},
      {TmwIs::IncludeOnlyClose, "IncludeOnlyClose", "</IncludeOnly >", 15},
      {TmwIs::NoIncludeOpen, "NoIncludeOpen", "<noinclude>", 11},
      {TmwIs::NoIncludeClose, "NoIncludeClose", "</noinclude>", 12},
      {TmwIs::OnlyIncludeOpen, "OnlyIncludeOpen", "<onlyinclude>", 13},
      {TmwIs::OnlyIncludeClose, "OnlyIncludeClose", "</onlyinclude>", 14},
      {TmwIs::OnlyIncludeClose, "OnlyIncludeClose", "</onlyinclud>", 0},
      {TmwIs::NoWikiSection, "NoWikiSection", "<nowiki>a</nowiki>b", 18},
      {TmwIs::NoWikiSection, "NoWikiSection", "<nowiki>abc", 11},
      {TmwIs::NoWikiSection, "NoWikiSection", "<nowiki>a</nowiki x>b</NOWIKI>c", 30},
      {TmwIs::NoWikiSection, "NoWikiSection", "<nowiki/>a</nowiki>", 0},
      {TmwIs::NoIncludeSection, "NoIncludeSection", "<noinclude>x</noinclude >y", 25},
  };
  for (const auto& c : cases) {
    // The recogniser must not read beyond the slice: offer it a copy without a terminator.
    std::string text = c.text;
    EXPECT_EQ(c.fn(S(text)), c.want) << c.name << " on '" << c.text << "'";
  }
}

TEST(TmwIs, BoundRecogniserCallsItsObject) {
  // A recogniser can also be a method bound to an object, which lets it depend on state such as
  // Marker.
  struct TStop {
    char Marker;
    uint32_t At(const mwSliceRec& s) { return mwStartsWithChar(s, Marker); }
  } stop{'|'};
  // Bind is given the address of stop, so stop has to outlive r.
  mwRecogniser r = mwRecogniser::Bind<&TStop::At>(&stop);
  std::string text = "ab|c";
  mwSliceRec s = S(text);
  // Both skips advance s: the first passes "ab" and halts before the bar, the second takes the
  // bar, and "c" is left.
  EXPECT_EQ(mwSkipUntil(s, r), 2u);
  EXPECT_EQ(mwSkip(s, r), 1u);
  EXPECT_EQ(mwSliceToStr(s), "c");
  // A default-constructed recogniser tests false, so code can tell that none was set.
  EXPECT_FALSE(mwRecogniser());
}

TEST(mwIs, CountsAndPrefixes) {
  std::string text = "aab";
  EXPECT_EQ(mwCountChar(S(text), 'a'), 2u);
  EXPECT_EQ(mwCountInSet(S(text), mwCharSet::Of("ab")), 3u);
  // The end of the text counts as a line end. Unlike TmwIs::LineEnd, this test does not look past
  // blanks, so " \n" fails below.
  EXPECT_TRUE(mwAtLineEnd(S("")));
  EXPECT_TRUE(mwAtLineEnd(S("\rx")));
  EXPECT_FALSE(mwAtLineEnd(S(" \n")));
  EXPECT_EQ(mwStartsWithChar(S(""), 'a'), 0u);
  EXPECT_EQ(mwStartsWithChar(S("ab"), 'a'), 1u);
  EXPECT_EQ(mwStrBeginsWith("/wiki/Foo", "/wiki/"), 6u);
  EXPECT_EQ(mwStrBeginsWith("/wik", "/wiki/"), 0u);
  // The result is the prefix length, so an empty prefix gives 0 and can't be told from a mismatch.
  EXPECT_EQ(mwStrBeginsWith("abc", ""), 0u);
  EXPECT_EQ(mwBufBeginsWith(nullptr, 3, "a"), 0u);
  EXPECT_EQ(mwBufBeginsWith("abc", 3, nullptr), 0u);
  EXPECT_EQ(mwSliceBeginsWith(S("Abc"), "abc"), 0u);
}

// The result is the one-based position of the bar, which is also the number of bytes up to and
// including it: in "[[a|b]] | c" the link takes 7 bytes and the blank 1, so the answer is 9. Bars
// inside closed links, nowiki sections and comments are passed over. A doubled bar or a newline
// before any single bar gives 0.
TEST(mwIs, FindCellSeparator) {
  struct Case {
    std::string text;
    // When true, "!!" also ends the search: "a !! b | c" then gives 0 instead of 8.
    bool stop;
    uint32_t want;
  } cases[] = {
      {"style=\"x\" | text", false, 11},
      {"[[a|b]] | c", false, 9},
      {"a || b", false, 0},
      {"a\n| b", false, 0},
      {"a !! b | c", true, 0},
      {"a !! b | c", false, 8},
      {"<nowiki>|</nowiki>|x", false, 19},
      {"<!--|-->|", false, 9},
      {"<b>|", false, 4},
      {"[[a|b", false, 0},
      {"a]]|", false, 4},
      {"abc", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mwFindCellSeparator(S(c.text), c.stop), c.want) << c.text;
}

// With no input after the optional sign the value keeps its old content, but a non-digit there
// sets it to 0. Both return 0, so a caller can't rely on the value being unchanged after a
// failure.
TEST(mwIs, ParseIntAndCardinal) {
  struct Case {
    std::string text;
    uint32_t want;
    int32_t value; // Value after the call, starting from 77
  } cases[] = {
      {"", 0, 77},
      {"-", 0, 77},
      {"-x", 0, 0},
      {"x", 0, 0},
      {"-12a", 3, -12},
      {"0042", 4, 42},
      {"2147483647", 10, 2147483647},
      {"4294967296", 10, 0}, // wraps modulo 2^32
      {"-2147483648", 11, INT32_MIN},
  };
  for (const auto& c : cases) {
    // A start value other than 0 separates "not written" from "written as 0".
    int32_t v = 77;
    EXPECT_EQ(mwParseInt(S(c.text), v), c.want) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  uint32_t u = 5;
  EXPECT_EQ(mwParseCardinal(S("x"), u), 0u);
  EXPECT_EQ(u, 0u);
  // Ten digits are read and the value wraps: 4294967297 - 4294967296 = 1.
  EXPECT_EQ(mwParseCardinal(S("4294967297z"), u), 10u);
  EXPECT_EQ(u, 1u);
}

// The count includes the quotes but not the ">" after the attribute: "width=100>" gives 5 + 1 + 3
// = 9. Skip governs the blanks before "=", so "a = b" yields a bare name of 1 byte when it matches
// nothing. Blanks and comments after "=" are passed even then, as in the "a=<!--c-->" row. A ">"
// ends even a quoted value.
TEST(mwIs, ParseAttribute) {
  struct Case {
    std::string text;
    bool blanks; // Skip recogniser: blanks, else one that matches nothing
    uint32_t want;
    std::string name, value;
    // Tells a missing value, whose Text is null, from an empty quoted one, whose Text is set and
    // whose length is 0.
    bool valueAbsent;
  } cases[] = {
      {"width=100>", false, 9, "width", "100", false},
      {"class = 'a b'", true, 13, "class", "a b", false},
      {"title='x>y'", false, 8, "title", "x", false},
      {"selected>", false, 8, "selected", "", true},
      {"a = b", false, 1, "a", "", true},
      {"a=<!--c--> \"q", false, 13, "a", "q", false},
      {"a=", false, 2, "a", "", true},
      {"a= ", false, 3, "a", "", true},
      {"a=\"\"x", false, 4, "a", "", false},
      {"a=b+c", false, 3, "a", "b", false},
      {"x-y:z_1=#f0;", false, 12, "x-y:z_1", "#f0;", false},
  };
  // The unary plus at the use below turns this captureless lambda into a plain function pointer,
  // from which a recogniser can be built.
  auto nothing = [](const mwSliceRec&) -> uint32_t { return 0; };
  for (const auto& c : cases) {
    mwNameValueRec attr;
    uint32_t n = mwParseAttribute(S(c.text), attr,
                                  c.blanks ? mwRecogniser(TmwIs::Blanks) : mwRecogniser(+nothing));
    EXPECT_EQ(n, c.want) << c.text;
    EXPECT_EQ(mwSliceToStr(attr.Name), c.name) << c.text;
    EXPECT_EQ(mwSliceToStr(attr.Value), c.value) << c.text;
    EXPECT_EQ(attr.Value.Text == nullptr, c.valueAbsent) << c.text;
  }
  mwNameValueRec unset; // an unset Skip recogniser skips nothing
  EXPECT_EQ(mwParseAttribute(S("a = b"), unset, mwRecogniser()), 1u);
  // A name can't start with a digit, and the failed parse leaves the caller's record as it was.
  mwNameValueRec untouched{{"n", 1}, {"v", 1}};
  EXPECT_EQ(mwParseAttribute(S("9a=1"), untouched, TmwIs::Blanks), 0u);
  EXPECT_EQ(mwSliceToStr(untouched.Name), "n");
  // What ValueSkip matches inside a quoted value is stepped over whole: its ">" does not
  // end the value.
  mwNameValueRec skipped;
  // The 14 bytes are t=" (3), the value (10) and the closing quote (1); the final ">" stays
  // unread.
  EXPECT_EQ(mwParseAttribute(S("t=\"a<!-->-->b\">"), skipped, mwRecogniser(), TmwIs::Comment), 14u);
  EXPECT_EQ(mwSliceToStr(skipped.Value), "a<!-->-->b");
}

// An opening tag may hold white space and comments before its ">", but no attributes. A closing
// tag accepts other text there: "</imagemap junk>" is taken whole, 16 bytes. Names match in either
// case.
TEST(mwIs, OpenAndCloseTags) {
  std::string name = "imagemap";
  uint32_t n = static_cast<uint32_t>(name.size());
  struct Case {
    std::string text;
    uint32_t open, close;
  } cases[] = {
      {"<imagemap>", 10, 0},       {"<ImageMap \n<!--x-->>", 20, 0},
      {"<imagemap x>", 0, 0},      {"<imagemap", 0, 0},
      {"</imagemap junk>", 0, 16}, {"</IMAGEMAP>", 0, 11},
      {"</imagemap", 0, 0},        {"</image>", 0, 0},
      {"</ imagemap>", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mwIsOpenTag(S(c.text), name.data(), n), c.open) << c.text;
    EXPECT_EQ(mwIsCloseTag(S(c.text), name.data(), n), c.close) << c.text;
  }
  // The count includes the set characters in front: 2 + 11 = 13. Any other character before the
  // tag gives 0.
  EXPECT_EQ(mwIsCloseTagAfter(S(" \n</imagemap>"), name.data(), n, mwTrimSet), 13u);
  EXPECT_EQ(mwIsCloseTagAfter(S(" \nx</imagemap>"), name.data(), n, mwTrimSet), 0u);
}

// Texts built to make a naive scan quadratic: each must be read in one pass (a quadratic
// scan of these megabytes would not finish within the test time-out).
TEST(mwIs, HostileInputsStayLinear) {
  // A million bytes of comment openers that never close; looking for "-->" anew from each would
  // rescan the rest every time.
  std::string comments;
  for (int i = 0; i < 250000; ++i)
    comments += "<!--";
  mwSliceRec s = S(comments);
  EXPECT_EQ(mwSkipToLineEnd(s), comments.size());
  EXPECT_EQ(mwFindCellSeparator(S(comments), false), 0u);

  // From each closing tag the comment can run to the one "-->" at the very end, where no ">"
  // follows. So none of the 80000 tags closes the section, and it spans the whole text.
  std::string closes;
  for (int i = 0; i < 80000; ++i)
    closes += "</nowiki<!--";
  closes += "-->";
  std::string section = "<nowiki>" + closes;
  EXPECT_EQ(TmwIs::NoWikiSection(S(section)), section.size());

  std::string blanks(1 << 20, ' ');
  EXPECT_EQ(TmwIs::LineEnd(S(blanks)), blanks.size());
  // Here the blanks after each tag name lead to another "<" instead of a ">", so again nothing
  // closes.
  std::string blankTags;
  for (int i = 0; i < 100000; ++i)
    blankTags += "</nowiki          ";
  std::string blankSection = "<nowiki>" + blankTags;
  EXPECT_EQ(TmwIs::NoWikiSection(S(blankSection)), blankSection.size());
}

// The result counts bytes of the text, not of the prefix, since folded characters may differ in
// size: the three-byte KELVIN SIGN matches a one-byte k and gives 3. An empty prefix gives 0.
TEST(mwIs, BeginsWithFolded) {
  struct Case {
    std::string text, prefix;
    uint32_t want;
  } cases[] = {
      {"#redirect [[X]]", "#REDIRECT", 9},
      {"#Redirect", "#REDIRECT", 9},
      {"#REDIR", "#REDIRECT", 0},
      {"#REDIRECT", "", 0},
      {"#WEITERLEITUNG [[X]]", "#REDIRECT", 0},
      {"\xE2\x84\xAA"
       "x",
       "k", 3},                                    // KELVIN SIGN folds to k
      {"K", "\xE2\x84\xAA", 1},                    // both fold to k
      {"\xC3\x9F", "ss", 0},                       // no full folding
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", 0}, // above U+FFFF only when equal
      {"\xF0\x90\x90\x80z", "\xF0\x90\x90\x80", 4},
      {"\xC3"
       "A",
       "\xC3"
       "A",
       0}, // a malformed sequence ends the walk
  };
  for (const auto& c : cases)
    EXPECT_EQ(mwBeginsWithFolded(c.text.data(), static_cast<uint32_t>(c.text.size()),
                                 c.prefix.data(), static_cast<uint32_t>(c.prefix.size())),
              c.want)
        << c.text << " / " << c.prefix;
}

TEST(mwIs, UnifoldCompare) {
  auto cmp = [](const std::string& a, const std::string& b) {
    return UnifoldCompare(nullptr, static_cast<int>(a.size()), a.data(), static_cast<int>(b.size()),
                          b.data());
  };
  struct Case {
    std::string a, b;
    // Checked exactly, not just by sign: "abc" against "ABCD" is -1 for the one byte left over,
    // and "abd" against "ABC" is 1 for d - c.
    int want; // exact result
  } cases[] = {
      {"A", "a", 0},
      {"\xCE\xA3", "\xCF\x83", 0},     // capital and small sigma
      {"\xCF\x82", "\xCE\xA3", 0},     // final sigma
      {"\xE2\x84\xAA", "k", 0},        // three bytes against one: only the bytes left count
      {"\xC5\xBF", "s", 0},            // long s
      {"\xE1\xBA\x9E", "\xC3\x9F", 0}, // capital sharp s folds to sharp s
      {"", "", 0},
      {"", "a", -1},
      {"abc", "ABCD", -1},
      {"abd", "ABC", 1},
      {"a", "B", -1},
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", -1}, // no folding above U+FFFF
      // a malformed byte is one character that sorts after every code point
      {"\xED\xA0\x80x", "ab", 1},
      {"ab", "a\xED\xA0\x80", -1},
      {"a\xFF", "a\xFF", 0},
      {"\xC3", "\xC4", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cmp(c.a, c.b), c.want) << c.a << " / " << c.b;
    // Swapping the arguments must negate the result, or a sort using this comparison would have no
    // consistent order.
    EXPECT_EQ(cmp(c.b, c.a), -c.want) << "antisymmetric: " << c.b << " / " << c.a;
  }
  EXPECT_EQ(cmp("xy", "\xFF"), -cmp("\xFF", "xy"));
  // The first characters are equal though 3 bytes face 1, so a against b must decide, not the
  // total lengths.
  EXPECT_LT(cmp("\xE2\x84\xAA"
                "a",
                "kb"),
            0);
  // Folding maps one character to one character, so sharp s never equals the pair ss.
  EXPECT_NE(cmp("\xC3\x9F", "ss"), 0);
  EXPECT_NE(cmp("\xC4\xB0", "i"), 0); // no Turkic folding
  EXPECT_NE(cmp("\xC4\xB1", "i"), 0);
  EXPECT_GT(cmp("b", "A"), 0);
  EXPECT_LT(cmp("A", "b"), 0);
}
