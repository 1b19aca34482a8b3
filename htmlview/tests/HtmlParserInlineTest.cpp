// Inline elements: phrase and font elements change the font of the running paragraph,
// FONT sizes count from the base font size, links become link runs with their targets,
// anchors are registered, and no-break and word-break marks reach the paragraph.
#include "HtmlParserFixture.h"

namespace {

class ParserInline : public ParserFixture {};

TEST_F(ParserInline, FontSizesCountFromTheBaseFontSize) {
  // Size 3 is 12 points here, so +2 means size 5 and 18 points. An absolute 9 is cut to the
  // largest size, 7, at 36 points, and a plus sign without digits ends at the smallest, 8 points.
  // A relative size ignores the enclosing FONT: +1 inside size 2 gives 3 + 1 = 4 and so 14 points,
  // not the 12 of size 3. Preformatted text has smaller steps, with 10 points for size 3.
  struct Case {
    const char* html;
    int32_t points;
  } cases[] = {
      {"<font size=+2>x</font>", 18},
      {"<font size=9>x</font>", 36},
      {"<basefont size=5><font size=-1>x</font>", 14},
      {"<font size=+>x</font>", 8},
      {"<font size=2><font size=+1>x</font></font>", 14},
      {"<pre><font size=3>x</font></pre>", 10},
  };
  for (const Case& c : cases) {
    // The third case moves the base size to 5. If that carried over, the +1 of the fifth case
    // would mean size 6 instead of 4, so each case starts from a reset document.
    Reset();
    Parse(c.html);
    TFontObj* run = RunAt("x");
    ASSERT_NE(run, nullptr) << c.html;
    EXPECT_EQ(run->Font->GetSize(), c.points) << c.html;
  }
}

TEST_F(ParserInline, TheDocumentsDefaultSizeScalesTheFontSizeTables) {
  // The points scale with defaultSize / 12: at 24, size 1 goes from 8 to 16 and size 7 from 36 to
  // 72; at 6, size 5 goes from 18 to 9. At 12 the 14 points of size 4 stay as they are.
  struct Case {
    int32_t defaultSize;
    const char* html;
    int32_t points;
  } cases[] = {
      {24, "<font size=1>x</font>", 16},
      {24, "<font size=7>x</font>", 72},
      {24, "<pre><font size=2>x</font></pre>", 16},
      {6, "<font size=5>x</font>", 9},
      {12, "<font size=4>x</font>", 14},
  };
  for (const Case& c : cases) {
    // The run's font is read straight after the parse, with no layout between, so the default size
    // has to be in place before Parse.
    doc->Clear();
    doc->ApplyDefaults("Arial", "Courier New", c.defaultSize, 0, 0xEE0000, 0x800080, 0x0000FF,
                       0xFFFFFF, false, true, 0, 5, 10);
    Parse(c.html);
    TFontObj* run = RunAt("x");
    ASSERT_NE(run, nullptr) << c.html;
    EXPECT_EQ(run->Font->GetSize(), c.points) << c.defaultSize << " " << c.html;
  }
}

// Small capitals: the text is upper-cased and what was lower case is set in the "small"
// size (0.75 of 12 points); spaces and digits stay in the size before them.
TEST_F(ParserInline, SmallCapsSetLowerCaseStretchesSmall) {
  Parse("<p style=\"font-variant:small-caps\">Hello World 42x, <a href=\"L\">iN</a> "
        "<b>Ok</b></p><p>after</p>");
  TSection* s = ParagraphWith("HELLO");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Narrow(s->Text), "HELLO WORLD 42X, IN OK ");
  std::string sizes;
  // The bound leaves out the trailing blank, so 23 characters give 22 letters. Adding 1 to i,
  // rather than taking 1 from the unsigned size, also keeps an empty text from wrapping around.
  for (size_t i = 0; i + 1 < s->Text.size(); ++i) {
    int32_t index = 0;
    const int32_t points = s->FontRuns.RunAtPos(static_cast<int32_t>(i), index)->Font->GetSize();
    sizes += points == 12 ? 'N' : points == 9 ? 's' : '?';
  }
  // Position by position: H is normal, "ELLO" and its blank small, W normal. The stretch from
  // "ORLD" to the X of "42X" is small throughout, since the blank and the digits follow a
  // lower-case d. The comma returns to the normal size and its blank keeps that.
  EXPECT_EQ(sizes, "NsssssNssssssssNNsNNNs");
  // The link keeps its target through the size changes, the bold its weight.
  TFontObj* link = RunAt("IN");
  EXPECT_EQ(link->Link->url, "L");
  int32_t index = 0;
  const int32_t n = static_cast<int32_t>(Narrow(s->Text).find("N OK"));
  EXPECT_EQ(s->FontRuns.RunAtPos(n, index)->Link->url, "L");
  EXPECT_TRUE(RunAt("OK")->Font->GetStyle() & fsBold);
  EXPECT_TRUE(s->FontRuns.RunAtPos(n + 3, index)->Font->GetStyle() & fsBold);
  // Every pushed "small" element was popped again: the next paragraph has the plain size.
  EXPECT_EQ(RunAt("after")->Font->GetSize(), 12);
  EXPECT_GT(Layout(200), 0);
}

TEST_F(ParserInline, FontColourAndFaceYieldToTheElementsOwnStyle) {
  Parse("<font color=red face=\"NoSuchFont, Courier New\">r</font>"
        "<font color=red style=\"color:#00ff00\">g</font>"
        "<style>font.blue{color:blue}</style><font class=blue color=red>b</font>n");
  // Colours hold red in the low byte, so red reads 0x0000FF and blue 0xFF0000. The mask drops the
  // top byte before comparing.
  EXPECT_EQ(RunAt("r")->Font->GetColor() & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(RunAt("r")->Font->GetName(), "Courier New");
  EXPECT_EQ(RunAt("g")->Font->GetColor() & 0xFFFFFF, 0x00FF00);
  EXPECT_EQ(RunAt("b")->Font->GetColor() & 0xFFFFFF, 0xFF0000);
  EXPECT_EQ(RunAt("n")->Font->GetColor() & 0xFFFFFF, 0);
}

TEST_F(ParserInline, PhraseElementsChangeTheFontOfTheRun) {
  Parse("p <b>b</b> <i>i</i> <u>u</u> <strike>s</strike> <tt>t</tt> <sub>d</sub> <sup>e</sup> "
        "<big>g</big> q");
  EXPECT_TRUE(RunAt("b")->Font->GetStyle() & fsBold);
  EXPECT_TRUE(RunAt("i")->Font->GetStyle() & fsItalic);
  EXPECT_TRUE(RunAt("u")->Font->GetStyle() & fsUnderline);
  EXPECT_TRUE(RunAt("s")->Font->GetStyle() & fsStrikeOut);
  EXPECT_EQ(RunAt("t")->Font->GetName(), "Courier New");
  EXPECT_EQ(RunAt("d")->ScriptShift, akSub);
  EXPECT_EQ(RunAt("e")->ScriptShift, akSuper);
  EXPECT_GT(RunAt("g")->Font->GetSize(), RunAt("p")->Font->GetSize());
  // The text after the last end tag shows that style and script shift are both restored; a style
  // bit left behind by an earlier element would show up here.
  TFontObj* last = RunAt("q");
  EXPECT_EQ(last->Font->GetStyle(), 0);
  EXPECT_EQ(last->ScriptShift, akNone);
  EXPECT_EQ(Body(), "'p b i u s t d e g q'");
}

TEST_F(ParserInline, LinksBecomeLinkRunsWithTheirAddresses) {
  // The first A has no end tag, so it is the second A that has to close it. The third has a NAME
  // but no HREF and must not count as a link.
  Parse("<a href=\"one.htm\" target=_blank>first<a href='two.htm'>second</a> plain "
        "<a name=\"#Here\">named</a>");
  TFontObj* first = RunAt("first");
  TFontObj* second = RunAt("second");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->Link->url, "one.htm");
  EXPECT_EQ(first->Link->target, "_blank");
  EXPECT_EQ(second->Link->url, "two.htm");
  EXPECT_NE(first->Link->linkId, second->Link->linkId);
  EXPECT_TRUE(RunAt("plain")->Link->url.empty());
  EXPECT_TRUE(RunAt("named")->Link->url.empty());
  EXPECT_EQ(doc->Links.GetCount(), 2);
  // The name is found without its leading "#" and in capitals.
  EXPECT_GE(doc->IDNames->IndexOf("HERE"), 0);
  // The first link ended where the second began.
  EXPECT_GE(first->Link->Last(), first->Link->Start());
  // Equality is allowed because the two links touch: the end of one may be the start of the next.
  EXPECT_LE(first->Link->Last(), second->Link->Start());
}

TEST_F(ParserInline, EveryRunOfALinkKnowsTheLinksWholeRange) {
  Parse("<a href=\"one.htm\">aa <b>bb</b> <i>cc</i></a> between <a href=two.htm>dd</a> after");
  TFontObj* a = RunAt("aa");
  ASSERT_TRUE(a);
  for (const char* text : {"bb", "cc"}) {
    TFontObj* run = RunAt(text);
    ASSERT_TRUE(run) << text;
    EXPECT_EQ(run->Link->url, "one.htm") << text;
    EXPECT_EQ(run->Link->linkId, a->Link->linkId) << text;
    EXPECT_EQ(run->Link->Start(), a->Link->Start()) << text;
    EXPECT_EQ(run->Link->Last(), a->Link->Last()) << text;
  }
  TFontObj* d = RunAt("dd");
  ASSERT_TRUE(d);
  EXPECT_GT(a->Link->Last(), a->Link->Start());
  EXPECT_LE(a->Link->Last(), d->Link->Start());
  EXPECT_GT(d->Link->Last(), d->Link->Start());
  for (const char* text : {"between", "after"}) {
    EXPECT_TRUE(RunAt(text)->Link->url.empty()) << text;
    EXPECT_EQ(RunAt(text)->Link->linkId, 0) << text;
  }
}

TEST_F(ParserInline, AnAnchorKeepsItsOtherwiseEmptyParagraph) {
  Parse("<p>a</p><a name=x></a><p>b</p>");
  // The middle paragraph has no text but stays, so that the anchor has a place in the document.
  EXPECT_EQ(Body(), "p{'a'} '' p{'b'}");
  EXPECT_GE(doc->IDNames->IndexOf("X"), 0);
}

TEST_F(ParserInline, ParagraphsStartOnlyWhenSomethingIsInThem) {
  // A blank, an empty B or an empty SUB between two blocks must not leave a '' paragraph in the
  // result. The last case shows that the same B does start one as soon as it holds text.
  struct Case {
    const char* html;
    const char* body;
  } cases[] = {
      {"<div>a</div> <div>b</div>", "div{'a'} div{'b'}"},
      {"<div>a</div><b></b><div>b</div>", "div{'a'} div{'b'}"},
      {"<div>a</div><sub></sub><div>b</div>", "div{'a'} div{'b'}"},
      {"<div>a</div><b>x</b>", "div{'a'} 'x'"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

TEST_F(ParserInline, NoBreakAndWordBreakMarksReachTheParagraph) {
  Parse("a b<nobr>c d<wbr>e</nobr> f");
  TSection* s = ParagraphWith("c d");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Narrow(s->Text), "a bc de f ");
  // One flag for each character: "a b" may break (y), "c " may not (n), d carries the a that WBR
  // puts on the character before it, e is n again, and " f " is back to y. WBR adds no character
  // to the text.
  EXPECT_EQ(s->BreakFlags.substr(0, 10), "yyynnanyyy");
}

TEST_F(ParserInline, WrappingPreEndsItsFontAtTheEndTag) {
  Parse("<pre wrap>mono text</pre> after");
  EXPECT_EQ(RunAt("mono")->Font->GetName(), "Courier New");
  EXPECT_EQ(RunAt("after")->Font->GetName(), "Arial");
  // With WRAP the element makes no pre{} block: its text shares a paragraph with what follows, so
  // the font is all that sets it apart.
  EXPECT_EQ(Body(), "'mono text after'");
}

} // namespace
