// The HTML tokenizer: line breaks, comments and declarations, text runs, tags and their
// attributes, character references in text and in values, include comments, and a
// megabyte of hostile input read in linear work.
#include "htmlview/HtmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test feeds HTML to one scanner whose whole state lives in the global HtmlScan, so the calls
// must keep their order: BeginScan takes the text, ReadCharSkipping reads the first character, and
// each NextSymbol replaces the current symbol, token and attributes. Symbol is a copy of that
// state, which lets Scan collect a list and the tests compare it afterwards. TextOf and TagOf are
// built on Scan. Tests that need positions, the current character, an id list or an include
// handler drive HtmlScan by hand. The code page comes from the properties on PropStack, which the
// fixture sets up before each test.
struct Symbol {
  THtmlSymbol symbol;
  std::u16string text;
  // The digit of a heading tag; 0 for other tags and for a bare "<h>".
  int32_t level = 0;
  // Copies rather than pointers into HtmlScan, since the scanner reuses its attribute storage for
  // later tags.
  std::vector<TAttribute> attributes;
};

// Gives each test a properties stack with a single Windows-1252 entry, and helpers that turn a
// string into symbols, joined text or one tag.
class TokenizerTest : public ::testing::Test {
protected:
  // Code page 1252 is what the expected bytes rest on: "&euro;" in a value must become the byte
  // 0x80, and "&#150;" in text an en dash. A test that wants another page changes the top entry
  // before it scans.
  void SetUp() override {
    PropStack.Clear();
    auto* root = new TProperties;
    root->codePage = 1252;
    PropStack.Add(root);
  }
  // Undone in the reverse order of set-up: the scan ends while the properties entry still exists,
  // then the stack is emptied.
  void TearDown() override {
    EndScan();
    PropStack.Clear();
  }

  // The symbols of Html up to the end (not included); Error tells whether the end came from
  // an EParseError.
  std::vector<Symbol> Scan(const std::string& html, bool* error = nullptr) {
    // Declared outside the try, so the symbols read before a parse error are still returned.
    std::vector<Symbol> symbols;
    // Cleared first, so a value left by the caller cannot be taken for the result of this scan.
    if (error) *error = false;
    try {
      BeginScan(html);
      ReadCharSkipping();
      // The first NextSymbol needs a character already read, hence the ReadCharSkipping before the
      // loop.
      for (NextSymbol(); HtmlScan.symbol != symEof; NextSymbol()) {
        Symbol s{HtmlScan.symbol, HtmlScan.token.AsWideString(), HtmlScan.headingLevel, {}};
        for (int32_t i = 0; i < HtmlScan.attributes->GetCount(); ++i)
          s.attributes.push_back(*HtmlScan.attributes->Items(i));
        symbols.push_back(s);
      }
    } catch (const EParseError& e) {
      // Pins the message as well: a parse error with any other text fails the test even when the
      // caller passed no error pointer. Exceptions that are not an EParseError pass through to the
      // caller.
      EXPECT_STREQ(e.what(), "Open Comment at End of HTML File");
      if (error) *error = true;
    }
    return symbols;
  }

  // The text of every text symbol of Html, joined.
  std::u16string TextOf(const std::string& html) {
    std::u16string text;
    for (const Symbol& s : Scan(html))
      if (s.symbol == symText) text += s.text;
    return text;
  }

  // The single tag of Html.
  Symbol TagOf(const std::string& html) {
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    // The scan may therefore yield nothing, and the symEof stand-alone value returned then keeps
    // symbols[0] from being read out of an empty list.
    std::vector<Symbol> symbols = Scan(html);
    EXPECT_EQ(symbols.size(), 1u) << html;
    return symbols.empty() ? Symbol{symEof, u"", 0, {}} : symbols[0];
  }
};

// Checks two levels. ReadChar turns "\r\n", "\n\r", "\r" or "\n" into one "\r", so "\r\n\r\n"
// gives two, and a tab into a blank. The text symbol then collapses whatever is left to a single
// blank.
TEST_F(TokenizerTest, LineBreakPairsCountOnce) {
  struct Case {
    const char* html;
    const char* chars;
  } cases[] = {
      {"a\r\nb", "a\rb"}, {"a\n\rb", "a\rb"}, {"a\nb", "a\rb"},     {"a\r\n\r\nb", "a\r\rb"},
      {"a\rb", "a\rb"},   {"a\tb", "a b"},    {"a\n\nb", "a\r\rb"},
  };
  for (const Case& c : cases) {
    BeginScan(c.html);
    std::string chars;
    // Character 0 marks the end of the input, so no case may contain a NUL of its own.
    for (ReadChar(); HtmlScan.ch != 0; ReadChar())
      chars += HtmlScan.ch;
    EXPECT_EQ(chars, c.chars) << c.html;
    EXPECT_EQ(TextOf(c.html), u"a b") << c.html;
  }
}

// The text on both sides of a comment forms one run: in "x <!-- c --> y" the two blanks meet and
// collapse to one. "<!->" has only one dash, so it is a declaration that ends at its first ">".
TEST_F(TokenizerTest, CommentsDeclarationsAndServerBlocksLeaveNothing) {
  // clang-format off
  struct Case {
    const char* html;
    std::u16string text;
  } cases[] = {
      {"x <!-- c --> y", u"x y"},
      {"x<!--c-->y", u"xy"},
      {"x<!---->y", u"xy"},
      {"x<!-- a -- b -->y", u"xy"},
      {"x<!-- a -- >y", u"xy"},             // dashes, blanks, then ">"
      {"x<!-- a --!>y", u"xy"},             // dashes, "!", then ">"
      {"x<!-- a --b --> y", u"x y"},        // "--" and more text: the later "-->" ends it
      {"<!DOCTYPE html>x", u"x"},
      {"a<% code %>b", u"ab"},
      {"a<!->b", u"ab"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(TextOf(c.html), c.text) << c.html;
}

// An open comment and an open declaration both raise the parse error, but only after the text
// before them has been delivered. An open "<%" block simply runs to the end without an error.
TEST_F(TokenizerTest, AnOpenCommentAtTheEndStopsWithWhatCameBefore) {
  for (const char* html : {"before<!-- never closed", "before<!DOCTYPE", "before<!-- a -- b"}) {
    bool error = false;
    std::vector<Symbol> symbols = Scan(html, &error);
    EXPECT_TRUE(error) << html;
    // ASSERT, because the next line indexes the list.
    ASSERT_EQ(symbols.size(), 1u) << html;
    EXPECT_EQ(symbols[0].text, u"before");
  }
  // Starts as true so that the false checked below can only have been set by Scan.
  bool error = true;
  Scan("a<% never closed", &error);
  EXPECT_FALSE(error);
}

// The "<" becomes a text symbol of its own, which splits "a < b" into three. A digit, a blank or
// "=" after it does not start a tag.
TEST_F(TokenizerTest, ALessThanThatStartsNoTagIsText) {
  std::vector<Symbol> symbols = Scan("a < b");
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0].text, u"a ");
  EXPECT_EQ(symbols[1].text, u"<");
  EXPECT_EQ(symbols[2].text, u" b");
  EXPECT_EQ(TextOf("1<2 and 3 <= 4"), u"1<2 and 3 <= 4");
}

TEST_F(TokenizerTest, TextRunsCollapseWhiteSpaceAndKeepSourcePositions) {
  std::vector<Symbol> symbols = Scan("ab \r\n\t cd<b>e");
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0].text, u"ab cd");
  // Scanned again by hand, since Symbol does not carry the positions of the token.
  BeginScan("ab \r\n\t cd");
  ReadCharSkipping();
  NextSymbol();
  // Offsets into the source, one for each character kept. The white space fills offsets 2 to 6 and
  // its single blank keeps the first of them, 2; "c" and "d" follow at 7 and 8.
  std::vector<int32_t> expected = {0, 1, 2, 7, 8};
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(HtmlScan.token.positions[i], expected[i]);
}

TEST_F(TokenizerTest, ControlCharactersBecomeQuestionMarks) {
  // The literal is in two pieces because "b" is a hex digit: "\x01b" would be read as one escape.
  std::vector<Symbol> symbols = Scan("a\x01"
                                     "b");
  // The control character breaks the run: the scanner gives "a", then an empty text symbol, then a
  // new run that begins with the question mark.
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0].text, u"a");
  EXPECT_EQ(symbols[1].symbol, symText);
  EXPECT_EQ(symbols[1].text, u"");
  EXPECT_EQ(symbols[2].text, u"?b");
}

// A name must match as a whole, so "<tablex>" is unknown, yet "<h1x>" is still a level 1 heading
// because what follows the digit is passed over. End tags of elements without an end symbol, such
// as "</br>" and "</li>", are unknown too.
TEST_F(TokenizerTest, TagSymbols) {
  struct Case {
    const char* html;
    THtmlSymbol symbol;
    int32_t level;
  } cases[] = {
      {"<table>", symTable, 0},
      {"</TABLE>", symTableEnd, 0},
      {"<Td>", symTd, 0},
      {"<br/>", symBr, 0},
      {"<br />", symBr, 0},
      {"</br>", symUnknownTag, 0},
      {"</li>", symUnknownTag, 0},
      {"<h2>", symH, 2},
      {"</h6>", symHEnd, 6},
      {"<h7>", symUnknownTag, 0},
      {"<h>", symH, 0},
      {"<blink>", symUnknownTag, 0},
      {"<?xml version=\"1.0\"?>", symUnknownTag, 0},
      {"<object>", symObject, 0},
      {"</object>", symObjectEnd, 0},
      {"<readonly>", symReadonly, 0},
      {"</>", symUnknownTag, 0},
      {"<p\r\nclass=x>", symP, 0},
      {"<a<b>", symA, 0},
      // Names are read past comments, in either case, and a heading's digit is its level.
      {"<ta<!-- x -->ble>", symTable, 0},
      {"<h<!-- x -->3>", symH, 3},
      {"<H1 id=a>", symH, 1},
      {"<h1x>", symH, 1},
      {"<hr>", symHr, 0},
      {"<tablex>", symUnknownTag, 0},
      {"<basefont>", symBasefont, 0},
      {"</Blockquote>", symBlockquoteEnd, 0},
  };
  for (const Case& c : cases) {
    std::vector<Symbol> symbols = Scan(c.html);
    // At least one, since only the first symbol matters here: in "<a<b>" the second "<" ends the
    // name, and more may follow.
    ASSERT_GE(symbols.size(), 1u) << c.html;
    EXPECT_EQ(symbols[0].symbol, c.symbol) << c.html;
    EXPECT_EQ(symbols[0].level, c.level) << c.html;
  }
  // The slash that closes "<br/>" must not turn up as an attribute.
  EXPECT_TRUE(TagOf("<br/>").attributes.empty());
  EXPECT_EQ(TagOf(std::string("<") + std::string(400, 'x') + " a=1>").symbol, symUnknownTag);
}

// Unlike an open comment, an open tag is still delivered at the end of the input, and with the
// attribute it was reading, even when "=" is followed by nothing.
TEST_F(TokenizerTest, UnclosedTagsAndQuotesEndAtTheEnd) {
  std::vector<Symbol> symbols = Scan("a<b");
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[1].symbol, symB);
  for (const char* html : {"<a href=\"x y", "<a href='x y", "<a href=x", "<a href = "}) {
    symbols = Scan(html);
    ASSERT_EQ(symbols.size(), 1u) << html;
    EXPECT_EQ(symbols[0].symbol, symA) << html;
    ASSERT_EQ(symbols[0].attributes.size(), 1u) << html;
    EXPECT_EQ(symbols[0].attributes[0].symbol, symHrefAttr) << html;
  }
  EXPECT_EQ(Scan("<a href=\"x y").at(0).attributes.at(0).text, "x y");
  // A quote left open takes the rest of the page into the value.
  symbols = Scan("<a title=\"x>text</a><b>");
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_EQ(symbols[0].attributes.at(0).text, "x>text</a><b>");
}

// TagName knows only start symbols and EndTagName only end symbols; each answers the wrong kind
// with an empty string. EndSymbolOf gives symUnknownTag for a tag without an end tag, such as br.
TEST_F(TokenizerTest, TagTableNames) {
  EXPECT_EQ(TagName(symTable), "table");
  EXPECT_EQ(TagName(symReadonly), "readonly");
  EXPECT_EQ(TagName(symTableEnd), "");
  EXPECT_EQ(EndTagName(symTableEnd), "table");
  EXPECT_EQ(EndTagName(symObjectEnd), "object");
  EXPECT_EQ(EndTagName(symTable), "");
  EXPECT_EQ(EndSymbolOf(symTd), symTdEnd);
  EXPECT_EQ(EndSymbolOf(symHtml), symHtmlEnd);
  EXPECT_EQ(EndSymbolOf(symBr), symUnknownTag);
  EXPECT_EQ(TagName(symText), "");
}

TEST_F(TokenizerTest, TheTagPositionAndTheContentOfScriptAndStyle) {
  BeginScan("ab<script>x");
  ReadCharSkipping();
  // The first call yields the text "ab", the second the script tag, whose "<" is at offset 2.
  NextSymbol();
  NextSymbol();
  EXPECT_EQ(HtmlScan.symbol, symScript);
  EXPECT_EQ(HtmlScan.tagPosition, 2);
  EXPECT_EQ(HtmlScan.ch, '>'); // the content reader starts at the ">"
  BeginScan("<style type=text/css>p{}");
  ReadCharSkipping();
  NextSymbol();
  EXPECT_EQ(HtmlScan.symbol, symStyle);
  EXPECT_EQ(HtmlScan.ch, '>');
  BeginScan("<b>x");
  ReadCharSkipping();
  NextSymbol();
  // After an ordinary tag the scanner has already moved past the ">".
  EXPECT_EQ(HtmlScan.ch, 'x');
}

TEST_F(TokenizerTest, AttributeSymbolsAndNames) {
  // "_" ends a name, and what cannot begin an attribute ends the attributes.
  Symbol tag = TagOf("<a href=x Title=t text=y value=1 data-x=2 selected wrap=off foo_bar=3 c=4>");
  // "foo" is the eighth: the "_" after it stops the list, so "c=4" is lost. The count also keeps
  // the index into the eight cases in range.
  ASSERT_EQ(tag.attributes.size(), 8u);
  // Names come out in upper case whatever the source has. A name not in the table keeps its
  // spelling under symOtherAttribute, and "text" shares the symbol of text runs.
  struct Case {
    THtmlSymbol symbol;
    const char* name;
  } cases[] = {{symHrefAttr, "HREF"},   {symTitle, "TITLE"},           {symText, "TEXT"},
               {symValueAttr, "VALUE"}, {symOtherAttribute, "DATA-X"}, {symSelected, "SELECTED"},
               {symWrap, "WRAP"},       {symOtherAttribute, "FOO"}};
  for (size_t i = 0; i < tag.attributes.size(); ++i) {
    EXPECT_EQ(tag.attributes[i].symbol, cases[i].symbol) << i;
    EXPECT_EQ(tag.attributes[i].name, cases[i].name) << i;
    EXPECT_EQ(tag.attributes[i].codePage, 1252);
  }
}

// The first tag leaves long names and values behind; the shorter ones that follow would show
// leftover bytes. "alt" has no value at all and must come out empty with number 0, and
// "bordercolorlightx" must not match the known name it extends by one letter.
TEST_F(TokenizerTest, EachTagHasOnlyItsOwnAttributes) {
  // Later tags reuse the storage of earlier attributes: nothing of an earlier name, value or
  // number may show through.
  std::vector<Symbol> symbols =
      Scan("<td width=\"a rather long value of many bytes\" colspan=3 bordercolorlight=red>"
           "<td width=7><b><img alt bordercolorlightx=1>");
  ASSERT_EQ(symbols.size(), 4u);
  ASSERT_EQ(symbols[0].attributes.size(), 3u);
  EXPECT_EQ(symbols[0].attributes[0].text, "a rather long value of many bytes");
  EXPECT_EQ(symbols[0].attributes[1].value, 3);
  EXPECT_EQ(symbols[0].attributes[2].symbol, symBordercolorlightAttr);
  ASSERT_EQ(symbols[1].attributes.size(), 1u);
  EXPECT_EQ(symbols[1].attributes[0].symbol, symWidthAttr);
  EXPECT_EQ(symbols[1].attributes[0].name, "WIDTH");
  EXPECT_EQ(symbols[1].attributes[0].text, "7");
  EXPECT_EQ(symbols[1].attributes[0].value, 7);
  EXPECT_TRUE(symbols[2].attributes.empty());
  ASSERT_EQ(symbols[3].attributes.size(), 2u);
  EXPECT_EQ(symbols[3].attributes[0].symbol, symAltAttr);
  EXPECT_EQ(symbols[3].attributes[0].text, "");
  EXPECT_EQ(symbols[3].attributes[0].value, 0);
  EXPECT_EQ(symbols[3].attributes[1].symbol, symOtherAttribute);
  EXPECT_EQ(symbols[3].attributes[1].name, "BORDERCOLORLIGHTX");
}

// The text is kept as written while the number is read from its start: "-5px" gives -5 and "x5"
// gives 0. Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Numbers too large
// are held at the int32_t limits, and an exponent is not read, so "-1e999" gives -1. A percent
// sign after a blank still joins an unquoted value. For border, a missing value or "yes" counts as
// 1, but an empty quoted one as 0.
TEST_F(TokenizerTest, AttributeValuesAndNumbers) {
  struct Case {
    std::string html;
    std::string text;
    int32_t number;
  } cases[] = {
      {"<td width=50%>", "50%", 50},
      {"<td width = '50%' >", "50%", 50},
      {"<td width=50 %>", "50%", 50},
      {"<td width=\" 50% \">", " 50% ", 50},
      {"<table border>", "", 1},
      {"<table border=yes>", "yes", 1},
      {"<table border=\"\">", "", 0},
      {"<table border=0>", "0", 0},
      {"<img hspace=-5px>", "-5px", -5},
      {"<img hspace=100px>", "100px", 100},
      {"<img hspace=\"2.5\">", "2.5", 2},
      {"<img hspace=\"3.5\">", "3.5", 4},
      {"<img hspace=\".5\">", ".5", 0},
      {"<img hspace=\"x5\">", "x5", 0},
      {"<img hspace=99999999999>", "99999999999", INT32_MAX},
      {"<img hspace=-1e999>", "-1e999", -1},
      {"<img hspace=1" + std::string(400, '0') + ">", "1" + std::string(400, '0'), INT32_MAX},
      {"<img hspace=-1" + std::string(400, '0') + ">", "-1" + std::string(400, '0'), INT32_MIN},
      {"<a href=/wiki/A_B?x=1&y=2>", "/wiki/A_B?x=1&y=2", 0},
      {"<a href='it''s'>", "it", 0},
      {"<a href=\"unterminated>", "unterminated>", 0},
  };
  for (const Case& c : cases) {
    std::vector<Symbol> symbols = Scan(c.html);
    ASSERT_GE(symbols.size(), 1u) << c.html;
    ASSERT_GE(symbols[0].attributes.size(), 1u) << c.html;
    EXPECT_EQ(symbols[0].attributes[0].text, c.text) << c.html;
    EXPECT_EQ(symbols[0].attributes[0].value, c.number) << c.html;
  }
}

// A tag whose bytes all stand for themselves is read in one piece; a line break anywhere
// between its attributes sends it through the reader character by character. Both must
// give the same symbol, level, attributes and id positions.
TEST_F(TokenizerTest, ATagReadsTheSameWhenALineBreakEndsIt) {
  // Every entry must end in ">", because the broken form is made by cutting off the last
  // character.
  const std::string tags[] = {
      "<td colspan=\"2\" width=50% nowrap>",
      "<table border cellpadding=3 border=0>",
      "<a href='/wiki/A_B' title=\"A 'B'\">",
      "<img hspace=-1.5 %>",
      "<img vspace=+2.5x>",
      "<p class=\" Beta alpha \" id=Top style=\"color:red\">",
      "<h3 id=\"s1\" id=s2>",
      "</h2 x=1>",
      "<br/>",
      "<br clear=all/>",
      "<a/b c=d>",
      "<H 4>",
      "<h12>",
      "<span unknown-name=v data-x=\"1\">",
      "<font size=+1 color=#FF0000>",
      "<td width=\"\" height='' align=>",
      "<x" + std::string(40, 'y') + " a=1>",
      "<a " + std::string(30, 'n') + "=1>",
      "<a href=\"x\"junk\"more\">",
      "<table width=\"100%\" border=\"1\" cellspacing=\"0\" class=\"wikitable\">",
  };
  // The id list has to be attached before NextSymbol reads the tag, so that its ids land in this
  // list. The token text is left empty, as it is not compared.
  auto read = [&](const std::string& html, std::vector<int32_t>& idPositions) {
    TIDNameList ids(nullptr);
    BeginScan(html);
    HtmlScan.idNames = &ids;
    ReadCharSkipping();
    NextSymbol();
    Symbol s{HtmlScan.symbol, u"", HtmlScan.headingLevel, {}};
    for (int32_t i = 0; i < HtmlScan.attributes->GetCount(); ++i)
      s.attributes.push_back(*HtmlScan.attributes->Items(i));
    for (int32_t i = 0; i < ids.GetCount(); ++i)
      idPositions.push_back(dynamic_cast<TChPosObj*>(ids.GetObject(i))->charPos);
    return s;
  };
  for (const std::string& tag : tags) {
    std::vector<int32_t> plainIds, brokenIds;
    const Symbol plain = read(tag + "t", plainIds);
    // The break goes after the last attribute, just before the ">", so no value moves and the id
    // positions of both forms can be compared directly. The "t" gives both forms a character after
    // the tag.
    const Symbol broken = read(tag.substr(0, tag.size() - 1) + "\r\n>t", brokenIds);
    EXPECT_EQ(plain.symbol, broken.symbol) << tag;
    EXPECT_EQ(plain.level, broken.level) << tag;
    EXPECT_EQ(plainIds, brokenIds) << tag;
    // Must hold before the loop, which indexes both lists with one counter.
    ASSERT_EQ(plain.attributes.size(), broken.attributes.size()) << tag;
    for (size_t i = 0; i < plain.attributes.size(); ++i) {
      EXPECT_EQ(plain.attributes[i].symbol, broken.attributes[i].symbol) << tag;
      EXPECT_EQ(plain.attributes[i].name, broken.attributes[i].name) << tag;
      EXPECT_EQ(plain.attributes[i].text, broken.attributes[i].text) << tag;
      EXPECT_EQ(plain.attributes[i].value, broken.attributes[i].value) << tag;
      EXPECT_EQ(plain.attributes[i].codePage, broken.attributes[i].codePage) << tag;
    }
  }
}

// In alt and title a line break is kept and written as "\r\n", even where the source has a lone
// "\n". In src it is dropped, which joins the two halves of the address.
TEST_F(TokenizerTest, LineBreaksInQuotedValues) {
  Symbol tag = TagOf("<img alt=\"one\r\ntwo\" title='a\nb' src=\"x\r\ny.png\">");
  ASSERT_EQ(tag.attributes.size(), 3u);
  EXPECT_EQ(tag.attributes[0].text, "one\r\ntwo");
  EXPECT_EQ(tag.attributes[1].text, "a\r\nb");
  EXPECT_EQ(tag.attributes[2].text, "xy.png");
}

TEST_F(TokenizerTest, IdsEnterTheDocumentsIdList) {
  TIDNameList ids(nullptr);
  BeginScan("x<h2 id=Intro>t<p id=\"\">");
  HtmlScan.idNames = &ids;
  ReadCharSkipping();
  NextSymbol();
  NextSymbol();
  EXPECT_EQ(HtmlScan.symbol, symH);
  EXPECT_EQ(HtmlScan.headingLevel, 2);
  ASSERT_EQ(ids.GetCount(), 1);
  EXPECT_EQ(ids.Get(0), "Intro");
  auto* anchor = dynamic_cast<TChPosObj*>(ids.GetObject(0));
  ASSERT_NE(anchor, nullptr);
  // "x" is at 0 and "Intro" fills 8 to 12, so the value ends at the ">" at 13.
  EXPECT_EQ(anchor->charPos, 13); // the position where the value ends
  // These two calls pass the text "t" and reach the p tag.
  NextSymbol();
  NextSymbol();
  EXPECT_EQ(ids.GetCount(), 1); // an empty ID enters nothing
}

// Names are case-sensitive: "&AMP;" stays as it is, and "&eacute;" and "&Eacute;" differ. A
// missing ";" is accepted before a blank or the end, but "&amplifier" is not cut down to "&amp".
// Control codes become "?", except 9, which becomes a blank; a surrogate or a number too large
// becomes U+FFFD.
TEST_F(TokenizerTest, ReferencesInText) {
  struct Case {
    const char* html;
    std::u16string text;
  } cases[] = {
      {"&amp;&lt;&gt;&quot;", u"&<>\""},
      {"&apos;", u"\u2019"},
      {"&AMP;", u"&AMP;"},
      {"a&amp b", u"a& b"},
      {"&#65;&#x41;&#X41;&#65 &#x41", u"AAAA A"},
      {"&#150;", u"\u2013"}, // the byte 150 of Windows-1252
      {"&#9;", u" "},
      {"&#1;&#0;&#13;", u"???"},
      {"&#abc", u"&#abc"},
      {"&#xzz", u"&#xzz"},
      {"&eacute;&Eacute;&euro;&euro", u"\u00E9\u00C9\u20AC\u20AC"},
      {"&#x1F600;", u"\U0001F600"},
      {"&#xD800;&#99999999999;", u"\uFFFD\uFFFD"},
      {"&nosuch; &", u"&nosuch; &"},
      {"&thetasym;&hearts;&zwj;", u"\u03D1\u2665\u200D"},
      {"&averyveryverylongname;", u"&averyveryverylongname;"}, // 11 characters are tried
      {"&amplifier", u"&amplifier"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextOf(c.html), c.text) << c.html;
}

// Values are bytes in the page's code page, so a character that page lacks becomes "?". The rule
// for a missing ";" is stricter than in text for some names: "&copy" is still replaced, "&euro" is
// not. Unquoted values are decoded too: "5&#48;%" becomes "50%".
TEST_F(TokenizerTest, ReferencesInValues) {
  struct Case {
    const char* html;
    std::string text;
  } cases[] = {
      {"<a title=\"&euro;\">", "\x80"},
      {"<a title=\"&euro\">", "&euro"},
      {"<a title=\"&copy;\">", "\xA9"},
      {"<a title=\"&copy\">", "\xA9"},
      {"<a title=\"&#150;&#9;&#3;\">", "\x96 ?"},
      {"<a title=\"&#x3b1;\">", "?"}, // Windows-1252 has no alpha
      {"<a title=\"&nosuch;&#x\">", "&nosuch;&#x"},
      {"<a href=x?a=1&amp;b=2>", "x?a=1&b=2"},
      {"<td width=5&#48;%>", "50%"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TagOf(c.html).attributes.at(0).text, c.text) << c.html;
}

TEST_F(TokenizerTest, AUtf8PageKeepsItsCharactersInQuotedValues) {
  // Has to come before the scan, which takes the code page from the top entry. With UTF-8,
  // characters that Windows-1252 lacks survive as several bytes instead of becoming "?".
  PropStack.Top()->SetUtf8();
  Symbol tag = TagOf("<img alt=\"caf&eacute; &ndash; &#x1F600;\" title='&euro;'>");
  EXPECT_EQ(tag.attributes.at(0).text, "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80");
  EXPECT_EQ(tag.attributes.at(0).codePage, 65001);
  EXPECT_EQ(tag.attributes.at(1).text, "\xE2\x82\xAC");
  EXPECT_EQ(TextOf("caf\xC3\xA9 &ndash; \xE2\x82\xAC"), u"caf\u00E9 \u2013 \u20AC");
}

TEST_F(TokenizerTest, IncludeCommentsReadTheirTextInPlace) {
  std::vector<std::string> commands, params;
  BeginScan("a<!--#include file=\"x.htm\" n=v -->b<!--#plain-->c");
  // The handler owns the parameter list it is given and answers through text; what it puts there
  // is scanned in place of the comment, including any include comment inside it.
  HtmlScan.onInclude = [&](TObject*, const std::string& command, std::unique_ptr<TStringList> list,
                           std::string& text) {
    commands.push_back(command);
    params.push_back(list->GetText());
    if (command == "include") text = "<b>in<!--#nested-->side</b>";
    if (command == "nested") text = "NEST";
  };
  ReadCharSkipping();
  std::u16string text;
  std::vector<THtmlSymbol> symbols;
  for (NextSymbol(); HtmlScan.symbol != symEof; NextSymbol()) {
    symbols.push_back(HtmlScan.symbol);
    if (HtmlScan.symbol == symText) text += HtmlScan.token.AsWideString();
  }
  // "a", then "in", "NEST" and "side" from the two handler texts, then "b" and "c"; "plain" leaves
  // its text empty and adds nothing.
  EXPECT_EQ(text, u"ainNESTsidebc");
  // An include comment does not end a text run: "inNESTside" is one symbol and so is "bc".
  EXPECT_EQ(symbols, (std::vector<THtmlSymbol>{symText, symB, symText, symBEnd, symText}));
  // The outer command is reported before the one nested in its text. The ASSERT also covers
  // params, which grows along with commands.
  ASSERT_EQ(commands, (std::vector<std::string>{"include", "nested", "plain"}));
  // One "name=value" line for each parameter, with the quotes removed.
  EXPECT_EQ(params[0], "file=x.htm\r\nn=v\r\n");
  EXPECT_EQ(params[1], "");
  // A handler that fails ends the parse after the text before the comment.
  BeginScan("before <!--#fail--> after");
  HtmlScan.onInclude = [](TObject*, const std::string&, std::unique_ptr<TStringList>,
                          std::string&) { throw Exception("no such file"); };
  ReadCharSkipping();
  // The text before the comment is delivered first; the handler's exception only comes out of the
  // next call.
  NextSymbol();
  EXPECT_EQ(HtmlScan.token.AsWideString(), u"before ");
  EXPECT_THROW(NextSymbol(), Exception);
  // Without a handler the include comment is an ordinary comment.
  EXPECT_EQ(TextOf("a<!--#include file=x -->b"), u"ab");
}

// Hostile texts: a unit repeated to a given size.
struct Hostile {
  const char* name;
  const char* unit;
};

// Many of these units open something and never close it, such as "<b" or "<!-- -- ". A scanner
// that searched ahead to the end for each of them would do work that grows with the square of the
// size.
const Hostile kHostile[] = {
    {"text", "word "},
    {"open tags", "<b"},
    {"tags", "<b>"},
    {"end tags", "</"},
    {"less-than signs", "<"},
    {"attributes", "<a b=1 c='2' d=\"3\" e "},
    {"open quote", "<a b=\"x "},
    {"references", "&"},
    {"numeric references", "&#"},
    {"hex references", "&#x1"},
    {"named references", "&amp"},
    {"references in values", "<a b=\"&amp&#"},
    {"comments", "<!-- -- "},
    {"closed comments", "<!---->"},
    {"declarations", "<!x>"},
    {"server blocks", "<%%"},
    {"line breaks", "\r\n\n\r"},
    {"headings", "<h1"},
    {"long names", "<abcdefghijklmnopqrstuvwxyz"},
    {"controls", "\x01\x02"},
    {"percent numbers", "<a b=1 % "},
};

// Reads the whole input and throws the symbols away. The steps are taken after the catch, so the
// work of a scan that ends in an open comment is counted as well. Callers need the fixture's
// properties stack in place.
int64_t StepsOf(const std::string& html) {
  try {
    BeginScan(html);
    ReadCharSkipping();
    for (NextSymbol(); HtmlScan.symbol != symEof; NextSymbol()) {
    }
  } catch (const EParseError&) {
  }
  return HtmlScan.steps;
}

// Counts the scanner's steps rather than time, so the result does not depend on the speed of the
// machine.
TEST_F(TokenizerTest, AMegabyteOfHostileInputTakesLinearWork) {
  for (const Hostile& h : kHostile) {
    std::string small, large;
    // Whole units are added until the size is reached, so a text may run over by less than one
    // unit: "word " gives 104858 units, or 524290 bytes, for a limit of 524288.
    while (small.size() < (1u << 19))
      small += h.unit;
    while (large.size() < (1u << 20))
      large += h.unit;
    int64_t smallSteps = StepsOf(small);
    int64_t largeSteps = StepsOf(large);
    // Caps the cost for each byte, which the ratio below would miss if both sizes were equally
    // slow.
    EXPECT_LE(largeSteps, 8 * static_cast<int64_t>(large.size())) << h.name;
    // Doubling the input doubles linear work and makes quadratic work four times as large; the
    // limit of 2.5 lies between. From 524288 steps, 1310720 are allowed, while quadratic growth
    // would reach 2097152.
    EXPECT_LE(largeSteps, smallSteps * 5 / 2)
        << h.name << ": " << smallSteps << " -> " << largeSteps;
  }
}

} // namespace
