// The markup converter: wiki text against the expected tree in its compact text form,
// for blocks, inline text, tags and tables, and the fragment entry point.
#include "wiki/MediaWikiConv.h"
#include "wiki/mwWiki.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs wiki text through the converter and compares the resulting tree, flattened to a string,
// with the expected one. The table tests hand their cases to RunCases, which calls Convert for
// each; Convert parses with a fresh converter, checks the parent links, and frees the tree. The
// last two tests drive the converter directly because they need ParseFragment or the nodes
// themselves. Whoever receives a tree from the converter has to release it with mwFreeTree.
struct Case {
  const char* wiki;
  const char* tree; // the root's children, mwTreeToString
};

// Converts Text with a fresh converter over a wiki with the default namespaces and
// checks the parent links of the whole tree on the way.
std::string Convert(const std::string& text) {
  // Declared before the converter that points to it, so it is destroyed after the converter.
  TmwWiki wiki;
  TMediaWikiConverter conv;
  conv.Wiki = &wiki;
  mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
  // EXPECT is used because the ASSERT macros return without a value and cannot stand in a function
  // that returns a string.
  EXPECT_EQ(root->Kind, nkDocument);
  // Links are checked in both directions: a node needs a parent, and its children must name it as
  // theirs. The walk starts below the root, so the root's own children are only checked for having
  // some parent.
  for (mwTreeNodeRec* n = root->FirstChild; n; n = mwNextNode(n)) {
    EXPECT_NE(n->Parent, nullptr);
    for (mwTreeNodeRec* c = n->FirstChild; c; c = c->NextSibling)
      EXPECT_EQ(c->Parent, n);
  }
  // The string has to be built before the tree is freed.
  std::string out = mwTreeToString(root->FirstChild);
  mwFreeTree(root);
  return out;
}

void RunCases(const Case* begin, const Case* end) {
  // A mismatch does not stop the loop, so one run reports all failing cases. The wiki text is
  // printed because the cases carry no names.
  for (const Case* c = begin; c != end; ++c)
    EXPECT_EQ(Convert(c->wiki), c->tree) << c->wiki;
}

// In the expected strings a node is a parenthesis with its kind first and its children after it,
// and text stands in quotes. A line feed inside a paragraph appears as the separate text " ".
TEST(Converter, Blocks) {
  // A heading's level is the smaller number of "=" on its two sides, at most 6, and the surplus
  // stays in the text: "=== T ==" is an h2 with "= T", and seven on each side leave "=x=" in an
  // h6. In lists, "#a" followed by "*b" starts a new list, but "**b" after "#*a" continues the
  // inner one although its first marker differs.
  static const Case cases[] = {
      {"", ""},
      {"a\nb\n\nc", R"((p "a" " " "b") (p "c"))"},
      {"== T ==", R"((h2 "T"))"},
      {"=== T ==", R"((h2 "= T"))"},
      {"== T ===", R"((h2 "T ="))"},
      {"== T", R"((p "== T"))"},
      {"== ==", R"((p "== =="))"},
      {"=======x=======", R"((h6 "=x="))"},
      {"=x=", R"((h1 "x"))"},
      {"== T ==\ntext", R"((h2 "T") (p "text"))"},
      {"---- text", R"((hr) "text")"},
      {"----\n\na", R"((hr) (p "a"))"},
      {" a\n \n b", R"((pre "a" "\n" "\n" "b"))"},
      {" a\n b\nc", R"((pre "a" "\n" "b") (p "c"))"},
      {" <nowiki/>\n", R"((pre))"},
      {"#a\n#b", R"((ol (li "a") (li "b")))"},
      {"#a\n##b\n#c", R"((ol (li "a" (ol (li "b"))) (li "c")))"},
      {"#a\n*b", R"((ol (li "a")) (ul (li "b")))"},
      {"#*a\n**b", R"((ol (li (ul (li "a") (li "b")))))"},
      {";term:def", R"((dl (dt "term") (dd "def")))"},
      {";term\n:def", R"((dl (dt "term") (dd "def")))"},
      {"* a \n\nb", R"((ul (li "a")) (p "b"))"},
      {"__NOTOC__\na", R"((magic:NOTOC) (p "a"))"},
      {"__toc__", R"((magic:toc))"},
      {"x __init__ y", R"((p "x " (magic:init) " y"))"},
      {"a''", R"((p "a"))"},
      {"<div>a</div>\n\n<div>b</div>", R"((html:div "a") " " (html:div "b"))"},
      {"a\n\nb", R"((p "a") (p "b"))"},
      {"a\n<div>b</div>", R"((p "a") (html:div "b"))"},
      {"a\n----\nb", R"((p "a") (hr) (p "b"))"},
      {"a\n=h=\nb", R"((p "a") (h1 "h") (p "b"))"},
      {"a\n b", R"((p "a") (pre "b"))"},
      {"a\n#b", R"((p "a") (ol (li "b")))"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

// Four quotes count as one apostrophe and a bold mark. After five quotes the nesting depends on
// which mark closes first: closing bold first puts it inside the italics. A line feed ends open
// italics, and the mark left over on the next line vanishes.
TEST(Converter, QuotesAndLinks) {
  // A plain link ends at the first "]]", so "[[c" inside one is text, while an image caption may
  // hold a whole link. Of several image parts that are not options, the last becomes the caption.
  // A colon in front turns a category or language link into an ordinary one.
  static const Case cases[] = {
      {"''a''", R"((p (i "a")))"},
      {"'''a'''", R"((p (b "a")))"},
      {"'''''a'''''", R"((p (b (i "a"))))"},
      {"'''''a''' b''", R"((p (i (b "a") " b")))"},
      {"''''a''''", R"((p "'" (b "a'")))"},
      {"''a\nb''", R"((p (i "a") " " "b"))"},
      {"a''<!-- x -->''b", R"((p "a" (i "b")))"},
      {"'''a''b''c'''", R"((p (b "a" (i "b") "c")))"},
      {"''a'''b'''c''d", R"((p (i "a" (b "b") "c") "d"))"},
      {"'''a''b'''c''", R"((p (b "a" (i "b")) (i "c")))"},
      {"[[Page|text]]", R"((p (link:Page "text")))"},
      {"[[Page]]s", R"((p (link:Page) "s"))"},
      {"[[:Category:X]]", R"((p (link:Category:X)))"},
      {"[[Category:X|key]]", R"((p (cat:Category:X "key")))"},
      {"[[a|]]", R"((p "[[a|]]"))"},
      {"[[Image:a.png|thumb|A [[b]] c]]", R"((p (img:Image:a.png "A " (link:b) " c")))"},
      {"[[Image:a.png|left|one|two]]", R"((p (img:Image:a.png "two")))"},
      {"[[Image:a.png|100x20px|x200px]]", R"((p (img:Image:a.png "x200px")))"},
      {"[[Image:a.png||two]]", R"((p "[[Image:a.png||two]]"))"},
      {"[[a|b [[c]] d]]", R"((p (link:a "b [[c") " d]]"))"},
      {"[[a|b\nc]]", R"((p (link:a "b\nc")))"},
      {"[http://x.org a b] c", R"((p (url:http://x.org "a b") " c"))"},
      {"[http://x.org]", R"((p (url:http://x.org)))"},
      {"[http://x.org a\nb]", R"((p "[" (url:http://x.org "http://x.org") " a" " " "b]"))"},
      {"[http://x [[a]] y", R"((p "[" (url:http://x "http://x") " " (link:a) " y"))"},
      {"ahttp://x.org b", R"((p "ahttp://x.org b"))"},
      {"(http://x.org''y b", R"((p "(" (url:http://x.org "http://x.org") (i "y b")))"},
      {"mailto:a@b.c d", R"((p (url:mailto:a@b.c "mailto:a@b.c") " d"))"},
      {"http://a&lt;b", R"((p (url:http://a "http://a") "&lt;b"))"},
      {"ISBN 0-12-345678-X", R"((p (isbn:0-12-345678-X)))"},
      {"ISBN0123", R"((p "ISBN0123"))"},
      {"x RFC 1", R"((p "x " (rfc:1)))"},
      {"x ISBN 1", R"((p "x ISBN 1"))"},
      {"PMID <!--c--> 42", R"((p (pmid:42)))"},
      {"a &amp; b", R"((p "a &amp; b"))"},
      {"[[en:Foo]]", R"((p (lang:en:Foo)))"},
      {"[[:en:Foo]]", R"((p (link:en:Foo)))"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

// An empty element disappears unless it has attributes: "<b></b>" leaves nothing, while the same
// tag with a class is kept. An unclosed "<span>" still becomes an element and ends at the blank
// line, but an unclosed "<ref>" stays text. The content of math and nowiki is not parsed, and a
// tag such as "<a>" is written out as text.
TEST(Converter, HtmlAndExtensionTags) {
  static const Case cases[] = {
      {"<b>x</b>", R"((p (html:b "x")))"},
      {"<b></b>", ""},
      {"a<b/>c", R"((p "a" "c"))"},
      {"<b class=\"a\"></b>", R"((p (html:b @class="a")))"},
      {"<span>x\n\ny", R"((p (html:span "x") " " "y"))"},
      {"</span>", R"((p "</span>"))"},
      {"a<br>b<br/>c</br>d<br / >",
       R"((p "a" (html:br) "b" (html:br) "c" (html:br) "d" (html:br)))"},
      {"a<hr/>b", R"((p "a" (html:hr) "b"))"},
      {"<br/>x", R"((p (html:br) "x"))"},
      {"<div>a</div>", R"((html:div "a"))"},
      {"<div>\na\n</div>", R"((html:div (p "a")))"},
      {"<div></div>", ""},
      {"<div/>", ""},
      {"<div id=\"x\"/>", R"((html:div @id="x"))"},
      {"<p>a<p>b", R"((html:p "a") (html:p "b"))"},
      {"<ul><li>a<li>b</ul>", R"((html:ul (html:li "a") (html:li "b")))"},
      {"<nowiki>''a''</nowiki>", R"((p "" "''a''"))"},
      {"''a<nowiki/>''b", R"((p (i "a") "b"))"},
      {"<pre> a\n  b\n</pre>", R"((html:pre " a\n  b"))"},
      {"<ref name=\"x\">text</ref>", R"((xt:ref @name="x" "text"))"},
      {"a<ref name=\"x\"/>", R"((p "a" (xt:ref @name="x")))"},
      {"<ref>text", R"((p "<ref>text"))"},
      {"a<math>a<b</math>", R"((p "a" (xt:math "a<b")))"},
      {"<table><tr><td>x</td></tr></table>", R"((html:table (html:tr (html:td "x"))))"},
      {"<font color=red>x</font>", R"((p (html:font @color="red" "x")))"},
      {"<a href=\"x\">y</a>", R"((p "<a href=\"x\">y</a>"))"},
      {"<b\nclass='c' selected>x</b>", R"((p (html:b @class="c" @selected "x")))"},
      {"<blockquote>a\nb</blockquote>", R"((html:blockquote "a" " " "b"))"},
      {"x<!-- a -->y", R"((p "x" "y"))"},
      {"<!-- a", R"((p "<!-- a"))"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

// What stands before a single "|" in a cell is read as attributes, even a link, which gives @a and
// @b. Rows without cells, a second caption and text before the first cell are dropped. Without any
// cell "{|" remains text, but one cell is enough to make a table that is never closed. Only the
// first line of a cell stays outside a paragraph.
TEST(Converter, Tables) {
  static const Case cases[] = {
      {"{|\n|a\n|}", R"((table (tr (td "a"))))"},
      {"{| class=\"t\"\n|-\n! x !! y\n|-\n| 1 || 2\n|}",
       R"((table @class="t" (tr (th "x") (th "y")) (tr (td "1") (td "2"))))"},
      {"{|\n| style=\"c\" | text\n|}", R"((table (tr (td @style="c" "text"))))"},
      {"{|\n| [[a|b]] | c\n|}", R"((table (tr (td @a @b "c"))))"},
      {"{|\n! a !! b || c\n|}", R"((table (tr (th "a") (th "b") (th "c"))))"},
      {"{|\n|a\n|+ cap\n|+ other\n|}", R"((table (caption "cap") (tr (td "a"))))"},
      {"{|\n|-\n|-\n|a\n|}", R"((table (tr (td "a"))))"},
      {"{|\n|a\n|-\n|}", R"((table (tr (td "a"))))"},
      {"{|\nx\n|a\n|}", R"((table (tr (td "a"))))"},
      {"{|\n|a\nb\n\nc\n|}", R"((table (tr (td "a" (p "b") (p "c")))))"},
      {"{|", R"((p "{|"))"},
      {"{|\n|a", R"((table (tr (td "a"))))"},
      {"{|\nx", R"((p "{|" " " "x"))"},
      {"{|\n|a\n|} after", R"((table (tr (td "a"))) " after")"},
      {":{|\n|a\n|}", R"((dl (dd (table (tr (td "a"))))))"},
      {"{|\n|a\n{|\n|b\n|}\n|}", R"((table (tr (td "a" (table (tr (td "b")))))))"},
      {"{|\n|a\n|b\n|}", R"((table (tr (td "a") (td "b"))))"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(Converter, FragmentStopsAtBlocksAndNeverReadsBeforeItsText) {
  TmwWiki wiki;
  TMediaWikiConverter conv;
  conv.Wiki = &wiki;
  // The fragment starts right after a line feed that is not part of it: it still does not
  // start a line, so the "#" is text; the list on its second line is a list.
  const std::string page = "x\n#a ''b''\n#c";
  // Offset 2 is the "#" behind "x" and the line feed. The result is the first of a row of sibling
  // nodes with no document node above them, so it is printed and freed directly.
  mwTreeNodeRec* list =
      conv.ParseFragment({page.data() + 2, static_cast<uint32_t>(page.size() - 2)});
  EXPECT_EQ(mwTreeToString(list), R"("#a " (i "b") "\n" (ol (li "c")))");
  mwFreeTree(list);
  // An empty fragment gives no nodes at all, so there is nothing to free.
  EXPECT_EQ(conv.ParseFragment({page.data(), 0}), nullptr);
}

TEST(Converter, HeadingLevelAndConstantNodes) {
  TmwWiki wiki;
  TMediaWikiConverter conv;
  conv.Wiki = &wiki;
  const std::string text = "====== x ======\na\nb";
  mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
  mwTreeNodeRec* h = root->FirstChild;
  // ASSERT leaves the test here, before the level is read from a node of another kind.
  ASSERT_EQ(h->Kind, nkHeading);
  EXPECT_EQ(mwHeadingLevel(h), 6);
  // The heading's words are in its child nodes; its own text is empty.
  EXPECT_EQ(h->Text.Len, 0u);
  // The paragraph after the heading holds "a", the blank made from the line feed, and "b"; this
  // steps to the second of them.
  mwTreeNodeRec* blank = h->NextSibling->FirstChild->NextSibling;
  ASSERT_EQ(blank->Kind, nkText);
  // The blank's text lies outside the parsed buffer, so code must not turn a node's text pointer
  // into a source offset without checking that it lies inside.
  EXPECT_TRUE(blank->Text.Text < text.data() || blank->Text.Text >= text.data() + text.size());
  mwFreeTree(root);
}

} // namespace
