// The tree writer: wiki text against the exact HTML it gives under each render flag
// (node kinds, attributes, headings and their anchors, the table of contents, the
// category box, escaping of page text), the calls made on extensions, anchor names, and
// trees too deep for recursion.
#include "wiki/tests/HtmlTestPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::string wiki;
  mwRenderFlags flags;
  std::string html;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    TmwWiki wiki;
    EXPECT_EQ(RenderPage(wiki, c.wiki, c.flags, {}), c.html) << c.wiki << " flags " << int(c.flags);
  }
}

TEST(Html, InlineKinds) {
  RunCases({
      {"'''b''' ''i''", 0, "<p><b>b</b> <i>i</i></p>"},
      {"[[Page|text]] [[Foo bar#Sec tion]]", 0,
       R"(<p><a href="/wiki/Page">text</a> <a href="/wiki/Foo_bar#Sec_tion">Foo bar#Sec tion</a></p>)"},
      {"[http://x.org/?a=1&b=2] [http://y] [http://z text]", 0,
       R"(<p><a href="http://x.org/?a=1&amp;b=2">[1]</a> <a href="http://y">[2]</a> <a href="http://z">text</a></p>)"},
      {"ISBN 0123456789 RFC 123 PMID 456", 0,
       R"(<p><a href="isbn://0123456789">ISBN 0123456789</a> <a href="rfc://123">RFC 123</a> <a href="pmid://456">PMID 456</a></p>)"},
      {"[[Image:a b.png]] [[Image:b.png|thumb|cap ''x'']]", 0,
       "<p>[Image: a b.png] [Image: cap <i>x</i>]</p>"},
      {"a &lt;b&gt; &amp;amp; \"q\" &#65;", 0, "<p>a &lt;b&gt; &amp;amp; &quot;q&quot; A</p>"},
      {"[[de:Foo]]x", 0, R"(<p><a href="de:/wiki/Foo">de:Foo</a>x</p>)"},
      {"[[de:Foo]]x", rfNoLanguageLinks, "<p>x</p>"},
      {"[[Category:X]]", 0, "<p></p>"},
  });
}

TEST(Html, LinksNeverNest) {
  // A link inside a link's text is written as its text: an "a" element never holds another.
  RunCases({
      {"[[a|b [[c|d]] e]]", 0, R"(<p><a href="/wiki/a">b d e</a></p>)"},
      // Numbered links inside keep their numbers.
      {"[[a|b [http://x y] [http://z] ISBN 0123456789 c]] [http://w]", 0,
       R"(<p><a href="/wiki/a">b y [1] ISBN 0123456789 c</a> <a href="http://w">[2]</a></p>)"},
      {"[http://x a [[c|d]] [[e]] b]", 0, R"(<p><a href="http://x">a d e b</a></p>)"},
  });
}

TEST(Html, ElementsAndAttributes) {
  RunCases({
      {"<BR>", 0, "<br/>"},
      {"a<span title=\"t\"></span><SPAN Class=\"c\">x</SPAN>", 0,
       R"(<p>a<span title="t"></span><span Class="c">x</span></p>)"},
      // A value written empty stays empty; a bare name is its own value.
      {"a<span class=\"\" title>x</span>", 0, R"(<p>a<span class="" title="title">x</span></p>)"},
      {"a<span title=\"&quot;&lt;\">x</span>", 0, R"(<p>a<span title="&quot;&lt;">x</span></p>)"},
      // Comments and nowiki tags inside a quoted value belong to the wiki text: the value
      // goes on after their ">", and they are left out of it.
      {"a<span class=\"r<nowiki> </nowiki>b<!-- > -->c\" title=x>y</span>", 0,
       R"(<p>a<span class="r bc" title="x">y</span></p>)"},
      {"{| class=\"a<nowiki> </nowiki>b\"\n| c\n|}", 0,
       R"(<table class="a b"><tr><td>c</td></tr></table>)"},
      // Event handlers and styles that could run script or load something are dropped.
      {"a<span onclick=\"alert(1)\" ONMOUSEOVER=x title=\"on\" style=\"color:red\">y</span>", 0,
       R"(<p>a<span title="on" style="color:red">y</span></p>)"},
      {"a<span style=\"background:URL(x.png)\">y</span>", 0, "<p>a<span>y</span></p>"},
      {"a<span style=\"width:e/**/xpression(alert(1))\">y</span>", 0, "<p>a<span>y</span></p>"},
      {"a<span style=\"b:u\\rl (x)\">y</span>", 0, "<p>a<span>y</span></p>"},
      {"a<span style=\"b:java&#115;cript:x\">y</span>", 0, "<p>a<span>y</span></p>"},
      {"{| onclick=x style=\"background:url(y)\" class=t\n| c\n|}", 0,
       R"(<table class="t"><tr><td>c</td></tr></table>)"},
      {"{| class=\"w\"\n|+ cap\n|-\n! h\n| nowrap | c\n|\n|}", 0,
       R"(<table class="w"><caption>cap</caption><tr><th>h</th><td nowrap="nowrap">c</td><td></td></tr></table>)"},
      // Extension tags that no extension takes are visible text.
      {"a<math>x<y</math>", 0, "<p>a&lt;math&gt;x&lt;y&lt;/math&gt;</p>"},
      {"a<references/>", 0, "<p>a&lt;references/&gt;</p>"},
      {"a<ref name=\"n\">x</ref>", 0, "<p>a&lt;ref name=\"n\"&gt;x&lt;/ref&gt;</p>"},
      {"__NOTOC__", 0, R"(<magicword value="NOTOC"/>)"},
  });
}

TEST(Html, Blocks) {
  RunCases({
      {"a\n\nb", 0, "<p>a</p><p>b</p>"},
      {"a\n\nb", rfBlankLines, "\r\n\r\n<p>a</p>\r\n\r\n<p>b</p>"},
      {"* a\n*\n# b\n;t\n: d\n pre\n----", rfBlankLines,
       "\r\n\r\n<ul><li>a</li></ul><ol><li>b</li></ol><dl><dt>t</dt><dd>d</dd></dl><pre>pre</"
       "pre><hr/>"},
      {"{|\n| c\n|}", rfBlankLines, "\r\n\r\n<table><tr><td>c</td></tr></table>"},
      {"== Größe ==", 0, "<h2>Größe</h2>"},
      {"== Größe ==", rfHeadingAnchors, R"(<a name="Gr.C3.B6.C3.9Fe"></a><h2>Größe</h2>)"},
      {"= A &amp; B =\n== [[L|ab]] ''c'' [http://x] ==", rfHeadingAnchors,
       R"(<a name="A_.26amp.3B_B"></a><h1>A &amp; B</h1>)"
       R"(<a name="ab_c_http://x"></a><h2><a href="/wiki/L">ab</a> <i>c</i> <a href="http://x">[1]</a></h2>)"},
  });
}

TEST(Html, TableOfContents) {
  const char* const toc = R"(<table id="toc" class="toc" summary="Contents"><tbody><tr><td>)";
  const char* const tocEnd = "</td></tr></tbody></table>";
  const std::string three = std::string(toc) +
                            R"(<ol><li><a href="#A">A</a></li><li><a href="#B">B</a></li>)"
                            R"(<li><a href="#C">C</a></li></ol>)" +
                            tocEnd;
  const std::string headings =
      R"(<a name="A"></a><h2>A</h2><a name="B"></a><h2>B</h2><a name="C"></a><h2>C</h2>)";
  RunCases({
      {"== A ==\n== B ==", rfToc, R"(<a name="A"></a><h2>A</h2><a name="B"></a><h2>B</h2>)"},
      {"x\n== A ==\n== B ==\n== C ==", rfToc, "<p>x</p>" + three + headings},
      {"== A ==\n== B ==\n== C ==\n__NOTOC__", rfToc, headings},
      {"__toc__\nx\n== A ==\n== B ==\n== C ==", rfToc, three + "<p>x</p>" + headings},
      {"== A ==\n__TOC__\n== B ==\n== C ==", rfToc, three + headings},
      {"== A ==\n=== B ===\n=== C ===\n== D ==", rfToc,
       std::string(toc) +
           R"(<ol><li><a href="#A">A</a></li><ol><li><a href="#B">B</a></li><li><a href="#C">C</a></li></ol>)"
           R"(<li><a href="#D">D</a></li></ol>)" +
           tocEnd +
           R"(<a name="A"></a><h2>A</h2><a name="B"></a><h3>B</h3><a name="C"></a><h3>C</h3>)"
           R"(<a name="D"></a><h2>D</h2>)"},
      // A deeper first heading: the lists open to its level and close back to the top.
      {"==== A ====\n== B ==\n<div>\n=== ''C'' ===\n</div>", rfToc,
       std::string(toc) +
           R"(<ol><ol><ol><li><a href="#A">A</a></li></ol></ol><li><a href="#B">B</a></li><ol>)"
           R"(<li><a href="#C">C</a></li></ol></ol>)" +
           tocEnd +
           R"(<a name="A"></a><h4>A</h4><a name="B"></a><h2>B</h2>)"
           R"(<div><a name="C"></a><h3><i>C</i></h3></div>)"},
  });
}

TEST(Html, CategoryBox) {
  RunCases({
      {"[[Category:B|k]]x[[Category:B|y]]", rfCategories,
       R"(<p>x</p><div class="catlinks" id="catlinks">Category: <a href="/wiki/Category:B">B</a></div>)"},
      {"[[Category:B]]\n[[category:B]]\n[[Category:A b]]", rfCategories,
       R"(<p>  </p><div class="catlinks" id="catlinks">Categories: <a href="/wiki/Category:B">B</a> | )"
       R"(<a href="/wiki/Category:B">B</a> | <a href="/wiki/Category:A b">A b</a></div>)"},
      {"[[Category:B]]", 0, "<p></p>"},
      // Names reach the box only escaped, in the link and in its text.
      {"[[Category:a\" onmouseover=\"x]][[Category:&lt;script&gt;]]", rfCategories,
       R"(<p></p><div class="catlinks" id="catlinks">Categories: )"
       R"(<a href="/wiki/Category:a&quot; onmouseover=&quot;x">a&quot; onmouseover=&quot;x</a> | )"
       R"(<a href="/wiki/Category:&lt;script&gt;">&lt;script&gt;</a></div>)"},
      {"[[Image:&lt;b&gt;\".png]]", 0, "<p>[Image: &lt;b&gt;&quot;.png]</p>"},
  });
}

// An extension that records the calls it gets and answers Render with Answer.
class TRecordingExtension : public TmwTagExtension {
public:
  TRecordingExtension(std::string& log, char id, bool answer)
      : FLog(log), FId(id), FAnswer(answer) {}
  void Reset() override { Note("reset"); }
  void BeginPage(TmwWiki&, TmwWriter&) override { Note("begin"); }
  void EndPage(TmwWiki&, TmwWriter&) override { Note("end"); }
  bool Render(const mwTreeNodeRec* node, TmwWiki&, TmwWriter& writer) override {
    Note("render " + mwSliceToStr(node->Text));
    if (FAnswer) writer.AddChar(FId);
    return FAnswer;
  }
  bool HandlesTag(const mwSliceRec&) const override { return FAnswer; }

private:
  void Note(const std::string& what) { FLog += std::string(1, FId) + ":" + what + ";"; }
  std::string& FLog;
  char FId;
  bool FAnswer;
};

TEST(Html, ExtensionCalls) {
  std::string log;
  TRecordingExtension a(log, 'A', true), b(log, 'B', true), c(log, 'C', false);
  TmwTagExtension* const all[] = {&a, &b, &c};
  TmwWiki wiki;
  // Every extension is asked, also after one has answered true.
  EXPECT_EQ(RenderPage(wiki, "<math>x</math>", 0, all), "AB");
  EXPECT_EQ(log, "A:reset;A:begin;B:reset;B:begin;C:reset;C:begin;"
                 "A:render math;B:render math;C:render math;A:end;B:end;C:end;");
  // An empty document still gets the page calls; no root gets none.
  log.clear();
  EXPECT_EQ(RenderPage(wiki, "", rfPage, all), "");
  EXPECT_EQ(log, "A:reset;A:begin;B:reset;B:begin;C:reset;C:begin;A:end;B:end;C:end;");
  log.clear();
  TmwWriter writer;
  RenderTree(nullptr, wiki, writer, all, rfPage, "Page");
  EXPECT_EQ(writer.Length(), 0u);
  EXPECT_EQ(log, "");
}

TEST(Html, HandMadeTrees) {
  TmwWiki wiki;
  // A redirect root: its target as escaped text.
  const std::string target = "[[A\"<b>]]";
  mwTreeNodeRec* redirect =
      mwNewNodeText(nkRedirect, target.data(), static_cast<uint32_t>(target.size()));
  TmwWriter w1;
  RenderTree(redirect, wiki, w1, {}, rfPage, "Page");
  EXPECT_EQ(w1.GetAsString(), "<redirect>[[A&quot;&lt;b&gt;]]</redirect>");
  mwFreeTree(redirect);

  // A link that names no title is written as it stands, without its text; a sibling list
  // as root is written whole.
  const std::string bad = "<", label = "label", after = "after";
  mwTreeNodeRec* link = mwNewNodeText(nkLink, bad.data(), 1);
  mwAddText(link, label.data(), static_cast<uint32_t>(label.size()));
  mwAppendSiblings(link, mwNewTextNode(after.data(), static_cast<uint32_t>(after.size())));
  TmwWriter w2;
  RenderTree(link, wiki, w2, {}, rfPage, "Page");
  EXPECT_EQ(w2.GetAsString(), "[[&lt;]]after");
  mwFreeTree(link);
}

TEST(Html, DeepTreeIsWrittenWithoutRecursion) {
  // Far deeper than any call stack would allow with one frame per level.
  constexpr int depth = 1000000;
  const std::string x = "x";
  mwTreeNodeRec* root = mwNewNode(nkDocument);
  mwTreeNodeRec* n = root;
  for (int i = 0; i < depth; ++i) {
    mwTreeNodeRec* child = mwNewNode(i % 2 ? nkBold : nkItalic);
    mwAddChildren(n, child);
    n = child;
  }
  mwAddText(n, x.data(), 1);
  TmwWiki wiki;
  TmwWriter writer;
  RenderTree(root, wiki, writer, {}, rfPage, "Page");
  const std::string html = writer.GetAsString();
  EXPECT_EQ(html.size(), depth * 7u + 1);
  EXPECT_EQ(html.substr(0, 6), "<i><b>");
  EXPECT_EQ(html.find("x"), depth * 3u);
  EXPECT_EQ(html.substr(depth * 3 - 6, 15), "<i><b>x</b></i>");
  EXPECT_EQ(html.substr(html.size() - 8), "</b></i>");
  mwFreeTree(root);
}

TEST(Html, AnchorEncode) {
  const struct {
    const char* text;
    const char* anchor;
  } cases[] = {
      {"", ""},
      {"a b:c/d?", "a_b:c/d.3F"},
      {"Größe (x)", "Gr.C3.B6.C3.9Fe_.28x.29"},
      {"-._09AZaz", "-._09AZaz"},
      {"\"<&>#%", ".22.3C.26.3E.23.25"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AnchorEncode(c.text), c.anchor) << c.text;
}

} // namespace
