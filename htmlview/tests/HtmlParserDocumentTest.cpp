// Document building: the body block and its margins, the property stack with misnested
// tags, the title, the end of the text inside a comment, plain text, nesting that the
// parser must bound, and the reader's own page with its head and built-in style sheet.
#include "HtmlParserFixture.h"

#include <string>

namespace {

class ParserDocument : public ParserFixture {};

TEST_F(ParserDocument, BodyBlockTakesTextBeforeAndAfterTheBodyTag) {
  struct Case {
    const char* html;
    const char* body;
  } cases[] = {
      {"before", "'before'"},
      {"<html><head></head><body>inside</body></html>", "'inside'"},
      // A BODY tag after content is skipped; the text before it stays.
      {"x<body bgcolor=red>y", "'xy'"},
      {"", ""},
      // White space between blocks makes no paragraph; text after a block does.
      {"<p>a</p> <p>b</p> c", "p{'a'} p{'b'} 'c'"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

TEST_F(ParserDocument, BodyMarginsComeFromTheTagTheViewerOrTheStyleSheet) {
  struct Case {
    const char* html;
    const char* left;
    const char* right;
    int32_t top, bottom;
  } cases[] = {
      {"<body marginwidth=500 topmargin=7>x", "200", "200", 7, 7},
      {"<body>x", "10", "10", 5, 5},
      {"<body leftmargin=-4 marginheight=0>x", "0", "0", 0, 0},
      {"<style>body{margin-left:33px}</style><body marginwidth=3>x", "33px", "3", 5, 5},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    TBodyBlock* body = BodyBlock();
    ASSERT_NE(body, nullptr) << c.html;
    EXPECT_EQ(body->ContentCell()->OwnerTag, "body") << c.html;
    const TBoxValues& v = body->StyleValues;
    EXPECT_EQ(v[piMarginLeft].ToText(), c.left) << c.html;
    EXPECT_EQ(v[piMarginRight].ToText(), c.right) << c.html;
    EXPECT_EQ(body->Box[piMarginTop], c.top) << c.html;
    EXPECT_EQ(body->Box[piMarginBottom], c.bottom) << c.html;
  }
}

// Files usually start with line breaks and indentation before BODY: that white space is no
// content, and the BODY's colours, margins and class still apply. Text before it is
// content, and the tag is skipped.
TEST_F(ParserDocument, WhiteSpaceBeforeTheBodyTagKeepsItsAttributes) {
  struct Case {
    const char* html;
    bool applies;
  } cases[] = {
      {"<html>\n  <body bgcolor=\"#00ff00\" text=#0000ff marginwidth=30 class=page>x", true},
      {"\r\n\t <html>\r\n<head>\n<title>T</title>\n</head>\n <body bgcolor=\"#00ff00\" "
       "text=#0000ff marginwidth=30 class=page>\nx",
       true},
      {"<html> &nbsp; <body bgcolor=\"#00ff00\" text=#0000ff marginwidth=30 class=page>x", false},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    TBodyBlock* body = BodyBlock();
    ASSERT_NE(body, nullptr) << c.html;
    EXPECT_EQ(body->StyleKey, c.applies ? "body.page" : "default.") << c.html;
    EXPECT_EQ(body->StyleValues[piMarginLeft].ToText(), c.applies ? "30" : "10") << c.html;
    EXPECT_EQ(doc->BackgroundColor & 0xFFFFFF, c.applies ? 0x00FF00 : 0xFFFFFF) << c.html;
    ASSERT_NE(RunAt("x"), nullptr) << c.html;
    EXPECT_EQ(RunAt("x")->Font->GetColor() & 0xFFFFFF, c.applies ? 0xFF0000 : 0) << c.html;
  }
}

TEST_F(ParserDocument, BodyColoursAndLinkColours) {
  Parse("<body text=#00ff00 link=red bgcolor=\"#0000ff\">t <a href=u>l</a>");
  EXPECT_EQ(RunAt("t")->Font->GetColor() & 0xFFFFFF, 0x00FF00);
  EXPECT_EQ(RunAt("l")->Font->GetColor() & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(BodyBlock()->StyleValues[piMarginLeft].AsInteger(), 10);
}

TEST_F(ParserDocument, MisnestedInlineTagsReinheritFromTheElementBelow) {
  Parse("<body><span><b><i></b>text</i>");
  TFontObj* run = RunAt("text");
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->Font->GetStyle() & fsItalic);
  EXPECT_FALSE(run->Font->GetStyle() & fsBold);
}

TEST_F(ParserDocument, MisnestingRightAboveTheRootRefreshesNothing) {
  Parse("<b><i></b>text");
  TFontObj* run = RunAt("text");
  ASSERT_NE(run, nullptr);
  EXPECT_TRUE(run->Font->GetStyle() & fsItalic);
  EXPECT_TRUE(run->Font->GetStyle() & fsBold);
}

TEST_F(ParserDocument, RestyledLinksKeepTheirStyleAttribute) {
  // The /B restyles the link after later tags have read style attributes of their own.
  Parse("<body><b><a href=u style=\"color:#00ff00\">x<span style=\"color:#ff0000\">y</span>"
        "</b>z</a>");
  EXPECT_EQ(RunAt("y")->Font->GetColor() & 0xFFFFFF, 0x0000FF);
  TFontObj* z = RunAt("z");
  EXPECT_EQ(z->Font->GetColor() & 0xFFFFFF, 0x00FF00);
  EXPECT_FALSE(z->Font->GetStyle() & fsBold);
  ASSERT_NE(z->LinkFonts, nullptr);
  EXPECT_EQ(z->LinkFonts->info[1].colour & 0xFFFFFF, 0x00FF00);
}

// Links that look alike share their four link fonts; one that looks different has its
// own, and hovering a link changes only that link's font.
TEST_F(ParserDocument, LinksOfTheSameLookShareTheirLinkFonts) {
  Parse("<style>a.c:visited {color: #00ff00}</style><body><p><a href=u>one</a> "
        "<a href=v>two</a> <a class=c href=w>three</a> <a href=x>four</a>");
  TFontObj* one = RunAt("one");
  TFontObj* two = RunAt("two");
  TFontObj* three = RunAt("three");
  TFontObj* four = RunAt("four");
  ASSERT_NE(one->LinkFonts, nullptr);
  EXPECT_EQ(one->LinkFonts, two->LinkFonts);
  ASSERT_NE(three->LinkFonts, nullptr);
  EXPECT_NE(three->LinkFonts, one->LinkFonts);
  EXPECT_EQ(three->LinkFonts->info[1].colour & 0xFFFFFF, 0x00FF00);
  EXPECT_NE(one->LinkFonts->info[1].colour & 0xFFFFFF, 0x00FF00);
  EXPECT_EQ(four->LinkFonts->info, one->LinkFonts->info);
  three->SetVisited(true);
  EXPECT_EQ(three->Font->GetColor() & 0xFFFFFF, 0x00FF00);
  EXPECT_NE(one->Font->GetColor() & 0xFFFFFF, 0x00FF00);
  one->SetHovered(true);
  EXPECT_EQ(two->Font->GetColor(), four->Font->GetColor());
}

// Runs of the same look, in one paragraph or in several, keep their fonts when one link
// is visited and hovered: a run's font changes alone.
TEST_F(ParserDocument, VisitingAndHoveringOneLinkLeavesTheOtherRunsFontsAlone) {
  Parse("<p>aa <a href=u>one</a> bb <a href=v>two</a> cc</p><p>dd <a href=t>three</a></p>");
  TFontObj* one = RunAt("one");
  ASSERT_TRUE(one);
  std::vector<std::pair<TFontObj*, TColor>> others;
  for (const char* text : {"aa", "bb", "two", "cc", "dd", "three"}) {
    TFontObj* run = RunAt(text);
    ASSERT_TRUE(run) << text;
    others.emplace_back(run, run->Font->GetColor());
  }
  EXPECT_EQ(others[2].second, others[5].second); // two and three look alike
  EXPECT_EQ(others[0].second, others[4].second); // so do aa and dd
  EXPECT_EQ(one->Font->GetColor(), others[2].second);
  one->SetVisited(true);
  one->SetHovered(true);
  EXPECT_EQ(one->Font->GetColor() & 0xFFFFFF, 0x0000FF);
  one->SetHovered(false);
  EXPECT_EQ(one->Font->GetColor() & 0xFFFFFF, 0x800080);
  for (const auto& [run, colour] : others)
    EXPECT_EQ(run->Font->GetColor(), colour);
}

// Pages repeat STYLE and CLASS texts, which are read once per parse: each element is still
// styled by its own text, and class names in another order or case are the same list.
TEST_F(ParserDocument, RepeatedStyleAndClassTextsStyleEachElementByItsOwnText) {
  Parse("<style>.g {color: #00ff00} .b {font-weight: bold}</style><body><p>"
        "<span style=\"color:#ff0000\">a</span> <span style=\"color:#ff0000\">b</span> "
        "<span style=\"color:#0000ff\">c</span> <span style=\"color:#ff0000\">d</span> "
        "<span class=\"B g\">e</span> <span class=\"g b\">f</span> <span class=g>h</span> "
        "<span class=\"B g\">i</span>");
  struct Case {
    const char* text;
    int32_t colour;
    bool bold;
  } cases[] = {
      {"a", 0x0000FF, false}, {"b", 0x0000FF, false}, {"c", 0xFF0000, false},
      {"d", 0x0000FF, false}, {"e", 0x00FF00, true},  {"f", 0x00FF00, true},
      {"h", 0x00FF00, false}, {"i", 0x00FF00, true},
  };
  for (const Case& c : cases) {
    TFontObj* run = RunAt(c.text);
    ASSERT_TRUE(run) << c.text;
    EXPECT_EQ(run->Font->GetColor() & 0xFFFFFF, c.colour) << c.text;
    EXPECT_EQ((run->Font->GetStyle() & fsBold) != 0, c.bold) << c.text;
  }
}

TEST_F(ParserDocument, PopByATagNotOnTheStackChangesNothing) {
  Parse("<b>bold</i> still</b> plain");
  EXPECT_TRUE(RunAt("still")->Font->GetStyle() & fsBold);
  EXPECT_FALSE(RunAt("plain")->Font->GetStyle() & fsBold);
}

TEST_F(ParserDocument, TitleIsKeptAfterTheParse) {
  Parse("<html><head><title>A &amp; B</title></head><body>x");
  EXPECT_EQ(HtmlParse.title, u"A & B");
  EXPECT_EQ(Body(), "'x'");
}

TEST_F(ParserDocument, TextEndingInAnOpenCommentKeepsWhatCameBefore) {
  Parse("<p>kept</p><div>also <!-- never closed <p>lost");
  EXPECT_EQ(Body(), "p{'kept'} div{'also'}");
}

TEST_F(ParserDocument, UnknownAndStrayTagsAreSkipped) {
  Parse("<frameset><noframes>a</noframes><button>b</button><param><area><col>"
        "<option>c</option><blink>d</blink></li></br>e</p>");
  EXPECT_EQ(Body(), "'abcde'");
}

TEST_F(ParserDocument, PlainTextShowsEveryCharacterOnItsLine) {
  ParsePlainText("<b>a</b>\r\n\tb &amp;\r\rc", doc.get());
  EXPECT_EQ(Body(), "pre{pre'<b>a</b>' pre' b &amp;' pre'' pre'c'}");
  EXPECT_EQ(HtmlScan.source, "<b>a</b>\r\n\tb &amp;\r\rc");
}

TEST_F(ParserDocument, DeepNestingIsBoundedAndStillParsed) {
  // A megabyte of nesting tags; units that build a block each time a fifth of that.
  struct Case {
    const char* unit;
    size_t size;
  } cases[] = {{"<div>", 1000000},          {"<b>", 1000000},
               {"<blockquote>", 1000000},   {"<center>", 1000000},
               {"<font size=+1>", 1000000}, {"<table><td>", 1000000},
               {"<ul><li>", 200000},        {"<p><h1>", 200000},
               {"<pre><p>", 200000}};
  for (const auto& [unit, size] : cases) {
    std::string html;
    while (html.size() < size)
      html += unit;
    html += "end";
    Reset();
    Parse(html);
    EXPECT_NE(ParagraphWith("end"), nullptr) << unit;
    EXPECT_EQ(HtmlParse.nesting, 0) << unit;
    Layout(600);
  }
}

TEST_F(ParserDocument, ReaderPageWithItsHeadAndBuiltInStyleSheet) {
  const std::string page =
      "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
      "<title>Caf\xC3\xA9</title><style type=\"text/css\"><!--\n"
      "a{text-decoration:none;color:#002bb8;background:none}a:visited{color:#5a3696}"
      "a:active{color:#faa700}a:hover{text-decoration:underline}"
      "body{color:black;line-height:1.5em}"
      "dd{line-height:1.5em;margin-left:2em;margin-bottom:.1em}"
      "--></style></head><body class=\"page-Caf\xC3\xA9\"><a name=\"top\" id=\"top\"></a>"
      "<h1>Caf\xC3\xA9</h1><p>A <a href=\"Coffee\">coffee</a> house.</p>"
      "<p align=right><small>This page was last changed on 2010-04-30, at 17:05 UTC</small></p>"
      "</body></html>";
  int metas = 0;
  events.onMeta = [&](TObject*, const std::string& httpEquiv, const std::string&,
                      const std::string& content) {
    ++metas;
    EXPECT_EQ(httpEquiv, "content-type");
    EXPECT_EQ(content, "text/html; charset=utf-8");
  };
  Parse(page);
  EXPECT_EQ(metas, 1);
  EXPECT_EQ(HtmlParse.title, u"Caf\u00E9");
  EXPECT_EQ(Body(), "'' h1{'Caf\\u00E9'} p{'A coffee house.'} "
                    "p{'This page was last changed on 2010-04-30, at 17:05 UTC'}");
  // The anchor at the top of the page is registered and keeps its empty paragraph.
  EXPECT_GE(doc->IDNames->IndexOf("TOP"), 0);
  TFontObj* link = RunAt("coffee");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Link->url, "Coffee");
  EXPECT_EQ(link->Font->GetColor() & 0xFFFFFF, 0xB82B00);
  EXPECT_FALSE(link->Font->GetStyle() & fsUnderline);
  EXPECT_EQ(doc->Links.GetCount(), 1);
  EXPECT_EQ(ParagraphWith("last changed")->Alignment, paRight);
  EXPECT_GT(Layout(500), 0);
}

// The reader's kind of page parsed and laid out at a wide and a narrow width: the blocks
// follow each other down the page, paragraphs wrap at the narrow width and the NOBR run
// stays on one line.
TEST_F(ParserDocument, ReaderPageLaysOutAtTwoWidths) {
  const std::string page =
      "<html><head><title>Tea</title><style type=\"text/css\">\n"
      "h1,h2{border-bottom:1px solid #aaa}p{margin:.4em 0 .5em 0}a{color:#002bb8}\n"
      "</style></head><body>"
      "<h1>Tea</h1>"
      "<p><b>Tea</b> is an aromatic <a href=\"Drink\">drink</a> made from the "
      "<a href=\"Leaf\">leaves</a> of a shrub.</p>"
      "<h2>History</h2>"
      "<p>It was first drunk in <b>China</b>; the name <nobr>Camellia sinensis var. "
      "assamica</nobr> is that of a variety.</p>"
      "</body></html>";
  Parse(page);
  EXPECT_EQ(HtmlParse.title, u"Tea");
  EXPECT_EQ(Body(),
            "h1{'Tea'} p{'Tea is an aromatic drink made from the leaves of a shrub.'} "
            "h2{'History'} "
            "p{'It was first drunk in China; the name Camellia sinensis var. assamica is that "
            "of a variety.'}");
  EXPECT_EQ(doc->Links.GetCount(), 2);
  EXPECT_EQ(RunAt("leaves")->Link->url, "Leaf");
  EXPECT_EQ(RunAt("leaves")->Font->GetColor() & 0xFFFFFF, 0xB82B00);
  EXPECT_TRUE(RunAt("China")->Font->GetStyle() & fsBold);
  EXPECT_FALSE(RunAt("; the")->Font->GetStyle() & fsBold);
  EXPECT_GT(RunAt("History")->Font->GetSize(), RunAt("first")->Font->GetSize());

  TSection* named = ParagraphWith("Camellia");
  ASSERT_NE(named, nullptr);
  const std::string text = Narrow(named->Text);
  const auto nobrStart = static_cast<int32_t>(text.find("Camellia"));
  const auto nobrEnd = static_cast<int32_t>(text.find(" is that"));
  const std::vector<TSection*> paragraphs = Paragraphs();
  ASSERT_EQ(paragraphs.size(), 4u);
  const TCellBasic* content = BodyBlock()->ContentCell();
  ASSERT_EQ(content->GetCount(), 4);

  struct Width {
    int32_t width;
    bool wraps;
  } widths[] = {{700, false}, {140, true}};
  int32_t heights[2] = {0, 0};
  for (int w = 0; w < 2; ++w) {
    heights[w] = Layout(widths[w].width);
    for (int32_t i = 1; i < content->GetCount(); ++i)
      EXPECT_GT(content->Section(i)->TopY, content->Section(i - 1)->TopY)
          << widths[w].width << " block " << i;
    for (TSection* p : paragraphs) {
      const int32_t lines = p->LineList.GetCount();
      const bool heading = p->Text.size() < 10;
      if (widths[w].wraps && !heading) {
        EXPECT_GE(lines, 3) << Narrow(p->Text);
      } else {
        EXPECT_EQ(lines, 1) << widths[w].width << " " << Narrow(p->Text);
      }
    }
    // No line of the named paragraph starts inside the NOBR run.
    for (int32_t i = 0; i < named->LineList.GetCount(); ++i) {
      const int32_t first = named->Line(i)->FirstChar;
      EXPECT_FALSE(first > nobrStart && first < nobrEnd) << widths[w].width << " line " << i;
    }
  }
  EXPECT_GT(heights[1], heights[0]);
  // At the narrow width the run is wider than a line and starts a line of its own.
  bool runStartsALine = false;
  for (int32_t i = 0; i < named->LineList.GetCount(); ++i)
    runStartsALine = runStartsALine || named->Line(i)->FirstChar == nobrStart;
  EXPECT_TRUE(runStartsALine);
}

} // namespace
