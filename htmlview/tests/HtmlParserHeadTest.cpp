// Elements that make no boxes: META switching the character set of the text after it,
// BASE, linked and embedded style sheets, BGSOUND, scripts and image maps.
#include "HtmlParserFixture.h"

#include "platform/rtl/tests/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace {

// Reset renews doc but leaves events as they are, so a handler set once stays in force for the
// later parses of the same test until it is replaced or set to nullptr.
class ParserHead : public ParserFixture {};

TEST_F(ParserHead, MetaContentTypeSwitchesTheTextThatFollows) {
  // The byte C0 stands on both sides of the META in the first case: before it the byte reads as
  // U+00C0, after it as U+0410 of windows-1251. Text already read is not decoded again.
  struct Case {
    std::string html;
    std::u16string text;
  } cases[] = {
      {"\xC0<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">\xC0",
       u"\u00C0\u0410"},
      {"<meta http-equiv=content-type content=\"text/html; charset=utf-8\">\xC3\xA9", u"\u00E9"},
      // After a UTF-8 byte order mark the character set is fixed.
      {"\xEF\xBB\xBF<meta http-equiv=content-type content=\"charset=windows-1251\">\xC3\xA9",
       u"\u00E9"},
      // A name the table does not know changes nothing.
      {"<meta http-equiv=content-type content=\"charset=x-unknown\">\xC0", u"\u00C0"},
  };
  for (const Case& c : cases) {
    int metas = 0;
    // Set anew in each round, because the handler counts into this round's metas by reference and
    // the one from the round before refers to a variable that is gone.
    events.onMeta = [&](TObject*, const std::string&, const std::string&, const std::string&) {
      ++metas;
    };
    Reset();
    Parse(c.html);
    // The META must not split the text: the characters before and after it belong to one
    // paragraph.
    ASSERT_EQ(Paragraphs().size(), 1u) << c.html;
    std::u16string text = Paragraphs()[0]->Text;
    if (!text.empty() && text.back() == u' ') text.pop_back();
    EXPECT_EQ(text, c.text) << c.html;
    // The event comes once even where the character set stays as it was, after a byte order mark
    // or for an unknown name.
    EXPECT_EQ(metas, 1) << c.html;
  }
}

TEST_F(ParserHead, BaseAndBackgroundSound) {
  std::string sound;
  int32_t loops = 0;
  events.onSoundRequest = [&](TObject*, const std::string& src, int32_t loop, bool terminate) {
    sound = src;
    loops = loop;
    EXPECT_FALSE(terminate);
  };
  Parse("<base href=\"http://h/dir/\" target=main><bgsound src=s.wav loop=3>x");
  EXPECT_EQ(HtmlParse.base, "http://h/dir/");
  EXPECT_EQ(HtmlParse.baseTarget, "main");
  EXPECT_EQ(sound, "s.wav");
  EXPECT_EQ(loops, 3);
  Reset();
  // The second BGSOUND has no SRC and must raise no event, or sound would no longer be t.wav.
  // Without LOOP the count is 1.
  Parse("<bgsound src=t.wav><bgsound>");
  EXPECT_EQ(sound, "t.wav");
  EXPECT_EQ(loops, 1);
}

TEST_F(ParserHead, EmbeddedStyleSheets) {
  // Colours are compared as TColor values with red in the low byte, so #ff0000 is expected as
  // 0x0000FF. In the third case the rule read before the "<" still applies: x is green, and the
  // red rule that shows as text has no effect.
  struct Case {
    const char* html;
    int32_t colour; // of the text "x"
    const char* body;
  } cases[] = {
      {"<style><!--\np{color:#ff0000}\n--></style><p>x", 0x0000FF, "p{'x'}"},
      {"<style>p{color:#00ff00}</style><p>x", 0x00FF00, "p{'x'}"},
      // A "<" inside the sheet ends it; the rest shows as text.
      {"<style>b{color:#00ff00} a< b{color:red}</style><b>x</b>", 0x00FF00, "'< b{color:red}x'"},
      {"<style></style><p>x", 0, "p{'x'}"},
      // A rule read later does not restyle what was built before it.
      {"<p>x</p><style>p{color:#ff0000}</style>", 0, "p{'x'}"},
  };
  for (const Case& c : cases) {
    Reset();
    Parse(c.html);
    ASSERT_NE(RunAt("x"), nullptr) << c.html;
    EXPECT_EQ(RunAt("x")->Font->GetColor() & 0xFFFFFF, c.colour) << c.html;
    EXPECT_EQ(Body(), c.body) << c.html;
  }
}

// A rule for the hover state turns on the document's restyling of links under the mouse;
// the next document starts without it again.
TEST_F(ParserHead, AHoverRuleMakesTheDocumentRestyleLinksUnderTheMouse) {
  // The second rule names no element and the link is not inside .nav, yet the flag goes on: it
  // depends on the sheet having a hover rule, not on a link that matches it.
  const struct Case {
    const char* html;
    bool active;
  } cases[] = {
      {"<style>a:hover{text-decoration:underline}</style><a href=x>x</a>", true},
      {"<style>.nav :hover{color:red}</style><a href=x>x</a>", true},
      {"<style>a:visited{color:red}</style><a href=x>x</a>", false},
      {"<a href=x>x</a>", false},
  };
  for (const Case& c : cases) {
    Reset();
    // Checked before the parse because the case before may have turned the flag on; Clear and
    // ApplyDefaults in Reset must turn it off.
    EXPECT_FALSE(doc->OverLinksActive) << c.html;
    Parse(c.html);
    EXPECT_EQ(doc->OverLinksActive, c.active) << c.html;
  }
}

TEST_F(ParserHead, LinkedStyleSheetsAndTheLinkEvent) {
  const TempFolder temp;
  const std::filesystem::path& dir = temp.Path();
  // A bare CR, a tab and line feeds break up the rule, so x turns green only if the reader takes
  // them all as white space.
  std::ofstream(dir / "page.css") << "p\r{\tcolor:\n#00ff00}\r\n";
  std::vector<std::string> links;
  events.onLink = [&](TObject*, const std::string& rel, const std::string& rev,
                      const std::string& href) { links.push_back(rel + "|" + rev + "|" + href); };
  events.expandUrlName = [&](const std::string& url) { return (dir / url).string(); };
  Parse("<link rel=StyleSheet href=page.css><link rel=alternate rev=made href=page.css>"
        "<link rel=stylesheet href=missing.css><p>x");
  EXPECT_EQ(RunAt("x")->Font->GetColor() & 0xFFFFFF, 0x00FF00);
  // The event reports each LINK in page order, also the alternate one and the one whose file is
  // missing, with REL in the case of the page and HREF as written, not expanded.
  EXPECT_EQ(links, (std::vector<std::string>{"StyleSheet||page.css", "alternate|made|page.css",
                                             "stylesheet||missing.css"}));
  // A stream from the request event wins over the file; a failing expansion is swallowed.
  Reset();
  // The stream is a local of the test, so it has to outlive the Parse and must not be deleted by
  // it. Write leaves its position at the end, after 16 bytes, so the sheet has to be read from the
  // start again for x to turn red.
  TMemoryStream css;
  css.Write("p{color:#ff0000}", 16);
  events.onStreamRequest = [&](TObject*, const std::string& src, TStream*& stream) {
    if (src == "s.css") stream = &css;
  };
  // No stream is offered for t.css, so its name goes through this expansion; the exception must
  // cost neither the rule from s.css nor the rest of the page.
  events.expandUrlName = [](const std::string&) -> std::string { throw Exception("bad url"); };
  Parse("<link rel=stylesheet href=s.css><link rel=stylesheet href=t.css><p>x");
  EXPECT_EQ(RunAt("x")->Font->GetColor() & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(Body(), "p{'x'}");
  std::filesystem::remove_all(dir);
}

TEST_F(ParserHead, ScriptsAreReadToTheirEndTag) {
  std::vector<std::string> scripts;
  events.onScript = [&](TObject*, const std::string& name, const std::string& language,
                        const std::string& text) {
    scripts.push_back(name + "|" + language + "|" + text);
  };
  Parse("a<script language=js name=n>if (a<b) x='</b>';\n<!-- c --></SCRIPT >b"
        "<script>unterminated");
  EXPECT_EQ(Body(), "'ab'");
  ASSERT_EQ(scripts.size(), 2u);
  // With a handler the script text is raw: the "<", the /B and the comment stay in it, and the
  // line feed becomes CR LF. The end tag counts in upper case and with a blank before its ">".
  EXPECT_EQ(scripts[0], "n|js|if (a<b) x='</b>';\r\n<!-- c -->");
  // The end of the text closes a script too, and the missing attributes arrive as empty strings.
  EXPECT_EQ(scripts[1], "||unterminated");
  // Without the event the script is dropped, and a comment in it is skipped as one.
  events.onScript = nullptr;
  Reset();
  // If the /SCRIPT inside the comment ended the script, the "y" after the comment would show
  // between a and b.
  Parse("a<script>x<!-- </script> -->y</script>b");
  EXPECT_EQ(Body(), "'ab'");
}

TEST_F(ParserHead, ImageMapsNeedTheirEndTag) {
  struct Case {
    const char* html;
    bool kept;
    int32_t areas;
  } cases[] = {
      {"<map name=m><area shape=rect coords=0,0,5,5 href=a><area shape=circle coords=9,9,3 "
       "href=b></map>",
       true, 2},
      {"<map name=m><area shape=rect coords=0,0,5,5 href=a>", false, 0},
      {"<map name=m><area shape=rect coords=0,0,5,5 href=a></area><area shape=rect "
       "coords=0,0,5,5></area><area shape=rect coords=0,0,5,5></area></map>",
       false, 0},
      {"<map name=m>text<b></b></map>", true, 0},
  };
  for (const Case& c : cases) {
    // ReadMap is called here without a parse, so its surroundings are set up by hand: one entry on
    // the property stack, then the first character and the first symbol read, which makes MAP the
    // current tag when ReadMap starts.
    PropStack.Clear();
    PropStack.Add(new TProperties());
    BeginScan(c.html);
    ReadCharSkipping();
    NextSymbol();
    std::unique_ptr<TMapItem> map = ReadMap();
    // An end tag alone is not enough: the third map has one and still gives null. The last map has
    // no areas and is kept, its text and its B tags skipped.
    EXPECT_EQ(map != nullptr, c.kept) << c.html;
    if (map) {
      // Map names are stored in upper case, whatever the page writes.
      EXPECT_EQ(map->mapName, "M");
      EXPECT_EQ(map->AreaCount(), c.areas) << c.html;
    }
    // Ends the scan and empties the stack again, so that the next round and the full parse after
    // the loop start without leftovers.
    EndScan();
    PropStack.Clear();
  }
  Parse("a<map name=x><area href=u coords=1,2,3,4></map>b<pre><map name=y></map>c</pre>"
        "<map name=z>");
  EXPECT_EQ(Body(), "'ab' pre{pre'c'}");
  // The map z has no end tag and is not added, which leaves X and Y. The area of x counts although
  // it has no SHAPE.
  ASSERT_EQ(doc->ImageMaps.GetCount(), 2);
  EXPECT_EQ(static_cast<TMapItem*>(doc->ImageMaps.Get(0))->mapName, "X");
  EXPECT_EQ(static_cast<TMapItem*>(doc->ImageMaps.Get(0))->AreaCount(), 1);
  EXPECT_EQ(static_cast<TMapItem*>(doc->ImageMaps.Get(1))->mapName, "Y");
}

} // namespace
