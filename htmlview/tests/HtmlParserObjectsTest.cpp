// The parser's objects in the flow: images and panels in paragraphs, rules in blocks of
// their own, page-break markers from PAGE and from line breaks, and OBJECT elements offered
// to the host as panels.
#include "HtmlParserFixture.h"

#include "htmlview/HtmlLayoutLists.h"

namespace {

using ParserObjects = ParserFixture;

TEST_F(ParserObjects, ImagesAndPanelsSitInTheirParagraph) {
  struct Case {
    const char* html;
    const char* body;
  };
  const Case cases[] = {
      {"a<img src=x.gif>b", "'a\\u0004b'"},
      {"<img src=x.gif> <p>b", "'\\u0004' p{'b'}"},
      {"<pre>a<img src=x.gif>b\nc</pre>", "pre{pre'a\\u0004b' pre'c'}"},
      {"x<panel name=p1>y", "'x\\u0004y'"},
      {"a<hr>b", "'a' hr{rule} 'b'"},
      {"a<page>b", "'a' page 'b'"},
      {"<pre>a<page>b</pre>", "pre{pre'a' page pre'b'}"},
      {"a<br style='page-break-after: always'>b", "'a' page 'b'"},
      {"a<br style='page-break-before: always' clear=all>b", "'a' '' page 'b'"},
      {"a<br>b", "'a' 'b'"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

TEST_F(ParserObjects, ImageTakesItsAttributesAndStyle) {
  Parse("<p>a <a href='/wiki/X'><img src=' /math/x^2 ' alt='x squared' id=Pic "
        "style='float: right; margin-left: 5px' title=T></a> b");
  TSection* s = ParagraphWith("a");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->InlineObjects.GetCount(), 1);
  auto* image = dynamic_cast<TImageObj*>(s->InlineObjects.Items(0));
  ASSERT_NE(image, nullptr);
  // The blanks around the address in the SRC attribute are gone.
  EXPECT_EQ(image->SourceUrl, "/math/x^2");
  EXPECT_EQ(image->AltText, "x squared");
  EXPECT_EQ(image->Hint, "T");
  EXPECT_EQ(image->ObjAlign, akRight);
  // The style sets the left margin only, so the right side shows the 3 an image has without one.
  EXPECT_EQ(image->HSpaceL, 5);
  EXPECT_EQ(image->HSpaceR, 3);
  // TextPos must point at the placeholder character, since the font run and thus the link are
  // looked up by that position below.
  EXPECT_EQ(s->Text[static_cast<size_t>(image->TextPos)], ImgPanChar);
  EXPECT_EQ(image->HomeCell, BodyBlock()->ContentCell()->Section(0) == s
                                 ? static_cast<TCellBasic*>(BodyBlock()->ContentCell())
                                 : image->HomeCell);
  // The element wrote "Pic", so the lookup does not depend on case, and it leads to the image
  // object itself.
  EXPECT_EQ(doc->IDNames->GetObject(doc->IDNames->IndexOf("pic")), image);
  // The image lies in the link's font run, so it gets the link's frame when laid out.
  int32_t index;
  TFontObj* run = s->FontRuns.RunAtPos(image->TextPos, index);
  EXPECT_EQ(run->Link->url, "/wiki/X");
}

TEST_F(ParserObjects, RuleTakesItsAttributes) {
  // Sizes 0 and 25 are out of range and leave the height at 2, while 7 is taken. A width of 150%
  // is dropped as well, but 50% is kept and a bare 120 becomes "120px". Alignment may come from
  // ALIGN or from the style's text-align.
  struct Case {
    const char* html;
    int32_t height;
    int32_t colour;
    uint8_t align;
    bool noShade;
    const char* width; // the width the block's properties got
  };
  const Case cases[] = {
      {"<hr>", 2, NoColor, raCenter, false, ""},
      {"<hr size=0>", 2, NoColor, raCenter, false, ""},
      {"<hr size=25>", 2, NoColor, raCenter, false, ""},
      {"<hr size=7 noshade align=left>", 7, NoColor, raLeft, true, ""},
      {"<hr align=right width=50%>", 2, NoColor, raRight, false, "50%"},
      {"<hr width=120 color=#FF0000>", 2, 0x0000FF, raCenter, false, "120px"},
      {"<hr width=150%>", 2, NoColor, raCenter, false, ""},
      {"<hr style='text-align: left'>", 2, NoColor, raLeft, false, ""},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    TCellBasic* content = BodyBlock()->ContentCell();
    ASSERT_EQ(content->GetCount(), 1) << c.html;
    // The rule is not a direct child of the body: it sits in a block of its own, and that block,
    // not the rule, carries the width.
    auto* block = dynamic_cast<TBlock*>(content->Section(0));
    ASSERT_NE(block, nullptr) << c.html;
    auto* rule = dynamic_cast<THorzLine*>(block->ContentCell()->Section(0));
    ASSERT_NE(rule, nullptr) << c.html;
    EXPECT_EQ(rule->RuleHeight, c.height) << c.html;
    // Both sides are masked, so NoColor can be compared in the same way as a real colour.
    EXPECT_EQ(rule->RuleColor & 0xFFFFFF, c.colour & 0xFFFFFF) << c.html;
    EXPECT_EQ(rule->RuleAlign, c.align) << c.html;
    EXPECT_EQ(rule->NoShade, c.noShade) << c.html;
    const StyleValue& width = block->StyleValues[piWidth];
    // A width that was never set or was refused is not a string value, and the empty text in the
    // table stands for that.
    EXPECT_EQ(width.IsString() ? width.AsString() : "", c.width) << c.html;
  }
}

TEST_F(ParserObjects, PanelIsOfferedToTheHost) {
  std::vector<std::string> created;
  doc->OnPanelCreate = [&](TObject*, const std::string& name, ThvPanel* panel,
                           const std::string& src, const std::string& type) {
    created.push_back(name + "|" + src + "|" + type);
    // The bounds the host sets during this call become the panel's natural size, 120 by 80,
    // checked below.
    panel->SetBounds(panel->GetLeft(), panel->GetTop(), 120, 80);
  };
  int destroyed = 0;
  doc->OnPanelDestroy = [&](TObject*, ThvPanel*) { ++destroyed; };
  Parse("<panel name=clock src=c.dat type=t alt='A clock'> <panel name='9 bad' width=40>");
  // The name "9 bad" is refused, so the host gets an empty one, and the missing SRC and TYPE
  // arrive as empty strings too.
  EXPECT_EQ(created, (std::vector<std::string>{"clock|c.dat|t", "||"}));
  ASSERT_EQ(doc->Panels.GetCount(), 2);
  auto* first = static_cast<TPanelObj*>(doc->Panels.Get(0));
  EXPECT_EQ(first->NaturalWidth, 120);
  EXPECT_EQ(first->NaturalHeight, 80);
  EXPECT_EQ(first->AltTextW, u"A clock");
  EXPECT_EQ(first->Panel->GetName(), "clock");
  auto* second = static_cast<TPanelObj*>(doc->Panels.Get(1));
  EXPECT_EQ(second->Panel->GetName(), "");
  EXPECT_EQ(second->SpecWidth, 40);
  // Both handlers capture locals of this test by reference, so the panels are destroyed here,
  // while the counter still exists.
  Reset();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(doc->Panels.GetCount(), 0);
}

TEST_F(ParserObjects, ObjectBecomesAPanelWhenTheHostWantsIt) {
  std::vector<std::string> params;
  std::vector<std::string> attributes;
  bool want = false;
  events.onObjectTag = [&](TObject*, ThvPanel* panel, TStringList* attrs, TStringList* list,
                           bool& wantPanel) {
    // A fatal assertion in a handler leaves only the handler; the test itself goes on.
    ASSERT_NE(panel, nullptr);
    for (int32_t i = 0; i < attrs->GetCount(); ++i)
      attributes.push_back(attrs->Get(i));
    for (int32_t i = 0; i < list->GetCount(); ++i)
      params.push_back(list->Get(i));
    // The flag is captured by reference, so changing it between parses changes the answer without
    // installing a new handler.
    wantPanel = want;
  };
  const std::string page =
      "a<object type=x width=30><param name=a value=1><param name=b>fallback</object>b";
  want = true;
  Parse(page);
  // A PARAM without a value is listed by its bare name, with no "=". Attribute names come in
  // capitals while their values keep their case. Both lists are checked before the second parse
  // because the handler would append to them again.
  EXPECT_EQ(params, (std::vector<std::string>{"a=1", "b"}));
  EXPECT_EQ(attributes, (std::vector<std::string>{"TYPE=x", "WIDTH=30"}));
  EXPECT_EQ(Body(), "'a\\u0004b'");
  EXPECT_EQ(doc->Panels.GetCount(), 1);

  want = false;
  Reset();
  Parse(page);
  // A refused object leaves no placeholder, and its fallback text joins the text on both sides in
  // one paragraph, just as when no handler is set.
  EXPECT_EQ(Body(), "'afallbackb'");
  EXPECT_EQ(doc->Panels.GetCount(), 0);

  events.onObjectTag = nullptr;
  Reset();
  Parse(page);
  EXPECT_EQ(Body(), "'afallbackb'");
}

// Inside preformatted text an object is offered to the host as well; the text goes on,
// character by character with its blanks and line breaks, from just before the symbol
// that ended the object (its end tag for a panel, its fallback content otherwise), a line
// break right there skipped.
TEST_F(ParserObjects, ObjectInsidePreformattedText) {
  const std::string page = "<pre>a <object type=x>\n<param name=a value=1>\n  fall  back\n"
                           "</object> b\nc</pre>d";
  // In the fallback case the line break before the text is skipped but its two blanks stay: "a "
  // and "  fall  back" give three blanks in a row. Without a handler a line break inside the
  // object does end the line, so "a " stands alone. The break before the end tag puts " b" on a
  // line of its own in both.
  struct Case {
    const char* name;
    bool handler;
    bool want;
    const char* body;
    int32_t panels;
  } cases[] = {
      {"panel", true, true, "pre{pre'a \\u0004 b' pre'c'} 'd'", 1},
      {"fallback", true, false, "pre{pre'a   fall  back' pre' b' pre'c'} 'd'", 0},
      {"no handler", false, false, "pre{pre'a ' pre'  fall  back' pre' b' pre'c'} 'd'", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> params;
    // The handler of the previous case refers to a params vector that no longer exists, so it is
    // dropped before anything is parsed.
    events.onObjectTag = nullptr;
    if (c.handler)
      events.onObjectTag = [&](TObject*, ThvPanel*, TStringList*, TStringList* list,
                               bool& wantPanel) {
        for (int32_t i = 0; i < list->GetCount(); ++i)
          params.push_back(list->Get(i));
        wantPanel = c.want;
      };
    Reset();
    Parse(page);
    EXPECT_EQ(Body(), c.body);
    EXPECT_EQ(doc->Panels.GetCount(), c.panels);
    // The parameters reach the host whatever it then answers.
    EXPECT_EQ(params, c.handler ? std::vector<std::string>{"a=1"} : std::vector<std::string>{});
  }
  // An object that the end of the text cuts off ends the preformatted block there.
  events.onObjectTag = [](TObject*, ThvPanel*, TStringList*, TStringList*, bool& wantPanel) {
    wantPanel = true;
  };
  Reset();
  Parse("<pre>a<object>b");
  // The panel is still made, but the b after the open tag is lost with the object's content.
  EXPECT_EQ(Body(), "pre{pre'a\\u0004'}");
  // Text included inside the object cannot be read again: the text goes on after the end
  // tag.
  int includes = 0;
  events.onInclude = [&](TObject*, const std::string&, std::unique_ptr<TStringList>,
                         std::string& included) {
    ++includes;
    included = "<i>in</i>";
  };
  Reset();
  Parse("<pre>a<object><!--#x-->b</object>c</pre>");
  // Neither the included "in" nor the b shows up, as both belong to the content the panel
  // replaces. The count below makes sure the include was asked for just once.
  EXPECT_EQ(Body(), "pre{pre'a\\u0004c'}");
  EXPECT_EQ(includes, 1);
  events.onInclude = nullptr;
  events.onObjectTag = nullptr;
}

} // namespace

namespace {

TEST_F(ParserObjects, RuleBlockGivesTheRuleItsWidthPlaceAndThickness) {
  // With 380 to share, 50% is 190, and aligned right it starts at 390 - 190 = 200. A centred 100
  // starts at 10 + (380 - 100) / 2 = 150, and a centred 60% is 228 wide and starts at 10 + 152 / 2
  // = 86.
  struct Case {
    const char* html;
    int32_t left, width, height;
  };
  // The body's content runs from 10 to 390 at a width of 400.
  const Case cases[] = {
      {"<hr>", 10, 380, 2},
      {"<hr width=50% align=right size=3>", 200, 190, 3},
      {"<hr width=100>", 150, 100, 2},
      {"<p>x</p><hr width=60%>", 86, 228, 2},
      {"<hr width=100 align=left>", 10, 100, 2},
      {"<hr style='height: 6px'>", 10, 380, 6},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    // Left edge and width are results of the layout, so it has to run before they are read.
    Layout(400);
    TCellBasic* content = BodyBlock()->ContentCell();
    // The rule is looked for in the last section because one case has a paragraph before it.
    auto* block = dynamic_cast<THRBlock*>(content->Section(content->GetCount() - 1));
    ASSERT_NE(block, nullptr) << c.html;
    auto* rule = dynamic_cast<THorzLine*>(block->ContentCell()->Section(0));
    // The block's own pointer and the first section of its content must be the same object.
    ASSERT_EQ(block->Rule, rule) << c.html;
    EXPECT_EQ(rule->RuleLeft, c.left) << c.html;
    EXPECT_EQ(rule->RuleWidth, c.width) << c.html;
    EXPECT_EQ(rule->RuleHeight, c.height) << c.html;
  }
}

} // namespace

namespace {

// Text included into an object's fallback content stays in its place with the text around
// it, inside preformatted text as elsewhere, whether or not the host was asked about the
// object.
TEST_F(ParserObjects, AnIncludeInsideTheFallbackKeepsTheTextAroundIt) {
  events.onInclude = [](TObject*, const std::string&, std::unique_ptr<TStringList>,
                        std::string& included) { included = "in"; };
  // The included "in" has to land between ab and cd, not before or after the whole fallback, and
  // the b after the OBJECT follows in the same paragraph. The second case starts with the include,
  // so no fallback text comes before it.
  const struct Case {
    const char* html;
    const char* body;
  } cases[] = {
      {"<pre>x<object>ab<!--#x-->cd</object>e</pre>", "pre{pre'xabincde'}"},
      {"<pre>x<object><!--#x--><b>c</b></object>e</pre>", "pre{pre'xince'}"},
      {"x<object>ab<!--#x-->cd</object>e", "'xabincde'"},
  };
  // The expected bodies are the same in both rounds: a host that refuses the panel must not change
  // the order of the text.
  for (bool handler : {false, true}) {
    events.onObjectTag = nullptr;
    if (handler)
      events.onObjectTag = [](TObject*, ThvPanel*, TStringList*, TStringList*, bool& wantPanel) {
        wantPanel = false;
      };
    for (const Case& c : cases) {
      Reset();
      Parse(c.html);
      EXPECT_EQ(Body(), c.body) << c.html << (handler ? " (host asked)" : "");
    }
  }
  events.onInclude = nullptr;
  events.onObjectTag = nullptr;
}

} // namespace
