// Block constructs: which construct owns which symbol decides where paragraphs, headings,
// lists, list items, divisions and preformatted blocks begin and end.
#include "HtmlParserFixture.h"

namespace {

class ParserBlocks : public ParserFixture {};

TEST_F(ParserBlocks, ImpliedEndsFollowFromWhoOwnsTheSymbol) {
  struct Case {
    const char* html;
    const char* body;
  } cases[] = {
      // A run of empty paragraphs makes one; a DIV ends a paragraph; a lone /P is skipped.
      {"<p><p><p>text", "p{'text'}"},
      {"<p>a<div>b</div>c</p>d", "p{'a'} div{'b'} 'cd'"},
      {"a</p>b", "'ab'"},
      // A heading holds a following P; a list ends it.
      {"<h2>t<p>u</p></h2>v", "h2{'t' p{'u'}} 'v'"},
      {"<h2>t<ul><li>i</ul>", "h2{'t'} ul{li{'i'}}"},
      // The heading ends at the /CENTER; the /H1 after it is skipped.
      {"<h1><center>c</center>x</h1>y", "h1{'c'} 'xy'"},
      // An LI outside any list is an item of its own that a P ends.
      {"<li>a<p>b", "li{'a'} p{'b'}"},
      {"<ul></ul>after", "ul{} 'after'"},
      // An end OL inside a UL that has items is skipped and the UL goes on.
      {"<ul><li>a</ol><li>b</ul>", "ul{li{'a'} li{'b'}}"},
      {"<ul><li></ul>", "ul{li{'\\u00A0'}}"},
      {"<ul><li>a<ul><li>b</ul>c</ul>d", "ul{li{'a' ul{li{'b'}} 'c'}} 'd'"},
      {"<dl><dt>term<dd>meaning</dl>", "dl{dt{'term'} dd{'meaning'}}"},
      {"<blockquote>q<p>r</blockquote>s", "blockquote{'q' p{'r'}} 's'"},
      {"<address>a</address>b", "address{'a'} 'b'"},
      // CENTER makes no block: its content flows in the surrounding one.
      {"<div>a<center>b</center>c</div>", "div{'a' 'b' 'c'}"},
      // A FORM inside a FORM ends the first.
      {"<form>a<form>b</form>c", "form{'a'} form{'b'} 'c'"},
      {"<div><ul><li>x</div>y", "div{ul{li{'x'}}} 'y'"},
      // Preformatted text keeps its lines; a line break after the tag gives an empty line.
      {"<pre>\na  b\n c</pre>d", "pre{pre'' pre'a  b' pre' c'} 'd'"},
      {"<pre>a<table>b</pre>", "pre{pre'a'} 'b' table{}"},
      {"<pre>a<p>b</p>c</pre>", "pre{pre'a' p{pre'b'} pre'c'}"},
      {"<pre>a<br>\nb &lt; <x></pre>", "pre{pre'a' pre'b < '}"},
      {"<pre><b>a", "pre{pre'a'}"},
      {"x<pre>", "'x' pre{pre''}"},
      // A table: its cells end at the next cell and at the end of the table.
      {"<table><tr><td>a<td>b</table>c", "table{tr{td{'a'} td{'b'}}} 'c'"},
      {"<table><tr><td><ul><li>x</td><td>y</td></table>", "table{tr{td{ul{li{'x'}}} td{'y'}}}"},
      {"<p>a<table><td>b</table>", "p{'a'} table{tr{td{'b'}}}"},
      {"<br>", "'\\u0008'"},
      {"a<br clear=all>b", "'a' 'b'"},
      {"a<hr>b", "'a' hr{rule} 'b'"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

TEST_F(ParserBlocks, ParagraphBeforeATableHasNoBottomMargin) {
  Parse("<p>a</p>");
  auto* alone = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(0));
  ASSERT_NE(alone, nullptr);
  EXPECT_GT(alone->Box[piMarginBottom], 0);
  Reset();
  Parse("<p>b<table><td>c</table>");
  auto* beforeTable = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(0));
  ASSERT_NE(beforeTable, nullptr);
  EXPECT_EQ(beforeTable->Box[piMarginBottom], 0);
}

// A paragraph's default bottom margin goes to the division around it only when the
// paragraph ends the division; text after the paragraph keeps it below the paragraph.
TEST_F(ParserBlocks, ParagraphFollowedByTextKeepsItsBottomMargin) {
  struct Case {
    const char* html;
    int32_t paragraphMargin;
    bool divisionDefault;
  } cases[] = {
      {"<div><p>para</p>text</div>", 14, false},
      {"<div><p>para</p></div>", 0, true},
      {"<div><p>para</p><a name=here></a></div>", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Reset();
    Parse(c.html);
    auto* division = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(0));
    ASSERT_NE(division, nullptr);
    auto* paragraph = dynamic_cast<TBlock*>(division->ContentCell()->Section(0));
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->Box[piMarginBottom], c.paragraphMargin);
    EXPECT_EQ(division->BottomMarginIsDefault, c.divisionDefault);
  }
  // Laid out, the text starts one margin below the paragraph's last line.
  Reset();
  Parse("<div><p>para</p>text</div>");
  Layout(400);
  const TSection* para = ParagraphWith("para");
  const TSection* text = ParagraphWith("text");
  ASSERT_NE(para, nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->LayoutY, para->LayoutY + para->FlowHeight + 14);
}

// A list whose last item ends in a paragraph takes over that paragraph's default bottom
// margin, as a division does (replacing a margin of its own); an item ending in text or an
// earlier item ending in a paragraph hands nothing up.
TEST_F(ParserBlocks, AListTakesTheDefaultMarginEndingItsLastItem) {
  struct Case {
    const char* html;
    bool listDefault;
    int32_t listMargin;
  } cases[] = {
      {"<ul style=\"margin-bottom:3px\"><li>a<li><p>para</p></ul>", true, 14},
      {"<ol style=\"margin-bottom:3px\"><li><p>para</p>text</ol>", false, 3},
      {"<ul style=\"margin-bottom:3px\"><li><p>para</p><li>text</ul>", false, 3},
      {"<ul style=\"margin-bottom:3px\"><li>a<ul><li><p>para</p></ul></ul>", true, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Reset();
    Parse(c.html);
    auto* list = dynamic_cast<TBlock*>(BodyBlock()->ContentCell()->Section(0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->BottomMarginIsDefault, c.listDefault);
    EXPECT_EQ(list->Box[piMarginBottom], c.listMargin);
  }
}

TEST_F(ParserBlocks, AlignmentFromAttributesAndCenter) {
  struct Case {
    const char* html;
    const char* text;
    uint8_t alignment;
  } cases[] = {
      {"<p align=middle>m", "m", paCenter},
      {"<p align=JUSTIFY>j", "j", paJustify},
      {"<p align=top>t", "t", paLeft},
      {"<h3 align=right>r</h3>", "r", paRight},
      {"<h1><center>c</center></h1>", "c", paCenter},
      {"<h1 align=left><center>l</center></h1>", "l", paLeft},
      {"<div align=center>d</div>", "d", paCenter},
      {"<center>e</center>", "e", paCenter},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    TSection* s = ParagraphWith(c.text);
    ASSERT_NE(s, nullptr) << c.html;
    EXPECT_EQ(s->Alignment, c.alignment) << c.html;
  }
}

TEST_F(ParserBlocks, HeadingIdsRegisterTheirBlocks) {
  Parse("<h2 id=Intro>Intro</h2><div id=box>x</div>");
  const int32_t intro = doc->IDNames->IndexOf("intro");
  const int32_t box = doc->IDNames->IndexOf("box");
  ASSERT_GE(intro, 0);
  ASSERT_GE(box, 0);
  EXPECT_NE(dynamic_cast<TSectionBase*>(doc->IDNames->GetObject(intro)), nullptr);
  EXPECT_NE(dynamic_cast<TBlock*>(doc->IDNames->GetObject(box)), nullptr);
}

TEST_F(ParserBlocks, PreformattedFontsChangeExceptTeletype) {
  Parse("<style>tt{color:#ff0000}</style><pre>a<b>b</b><tt>t</tt><font size=7>f</font>c</pre>"
        "<tt>n</tt>");
  TFontObj* plain = RunAt("a");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Font->GetName(), "Courier New");
  EXPECT_TRUE(RunAt("b")->Font->GetStyle() & fsBold);
  EXPECT_EQ(RunAt("t")->Font->GetColor() & 0xFFFFFF, 0);
  EXPECT_EQ(RunAt("n")->Font->GetColor() & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(RunAt("f")->Font->GetSize(), 30);
  EXPECT_EQ(RunAt("c")->Font->GetSize(), plain->Font->GetSize());
}

TEST_F(ParserBlocks, FontsOpenedInsidePreEndWithIt) {
  Parse("<pre><b>bold</pre>after");
  EXPECT_FALSE(RunAt("after")->Font->GetStyle() & fsBold);
  EXPECT_EQ(RunAt("after")->Font->GetName(), "Arial");
}

} // namespace
