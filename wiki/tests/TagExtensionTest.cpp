// The tag extensions as the reader uses them: reference marks, the reference list and
// its placement, formulas, program text and the placeholders, against the exact HTML;
// the reference records; and the tag names each extension takes.
#include "wiki/tests/HtmlTestPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The HTML of Text with the reader's extensions; the page drops language links.
std::string Page(const std::string& text) {
  TmwWiki wiki;
  TmwPageExtensions ext;
  return RenderPage(wiki, text, rfNoLanguageLinks, ext.All);
}

// One reference list item of an unnamed reference used once.
std::string Note(int index, const std::string& text) {
  const std::string i = std::to_string(index);
  return "<li id=\"cite_note-" + i + "\"><a href=\"#cite_ref-" + i + "\">\u2191</a> " + text +
         "</li>";
}

std::string Mark(const std::string& id, const std::string& note, int number) {
  return "<sup id=\"cite_ref-" + id + "\" class=\"reference\"><a href=\"#cite_note-" + note +
         "\">[" + std::to_string(number) + "]</a></sup>";
}

TEST(TagExtension, References) {
  const struct {
    std::string wiki, html;
  } cases[] = {
      {"a<ref>x</ref> b<ref>y</ref>", "<p>a" + Mark("0", "0", 1) + " b" + Mark("1", "1", 2) +
                                          "</p><ol class=\"references\">" + Note(0, "x") +
                                          Note(1, "y") + "</ol>"},
      // Uses of one name share a number and are listed once, with a back-link per use.
      {"a<ref name=\"n\">x</ref>b<ref>u</ref>c<ref name=\"n\"/>",
       "<p>a" + Mark("n_0", "n", 1) + "b" + Mark("1", "1", 2) + "c" + Mark("n_1", "n", 1) +
           "</p><ol class=\"references\"><li id=\"cite_note-n\">\u2191 "
           "<sup><a href=\"#cite_ref-n_0\">1.0</a></sup> <sup><a "
           "href=\"#cite_ref-n_1\">1.1</a></sup> x</li>" +
           Note(1, "u") + "</ol>"},
      // An empty first use takes the text of a later one; names are anchor-encoded.
      {"a<ref name=\"a ü\"/>b<ref name=\"a ü\">x</ref>",
       "<p>a" + Mark("a_.C3.BC_0", "a_.C3.BC", 1) + "b" + Mark("a_.C3.BC_1", "a_.C3.BC", 1) +
           "</p><ol class=\"references\"><li id=\"cite_note-a_.C3.BC\">\u2191 "
           "<sup><a href=\"#cite_ref-a_.C3.BC_0\">1.0</a></sup> "
           "<sup><a href=\"#cite_ref-a_.C3.BC_1\">1.1</a></sup> x</li></ol>"},
      // Names differing in case are different references.
      {"a<ref name=\"N\">x</ref>b<ref name=\"n\">y</ref>",
       "<p>a" + Mark("N_0", "N", 1) + "b" + Mark("n_0", "n", 2) +
           "</p><ol class=\"references\"><li id=\"cite_note-N\"><a "
           "href=\"#cite_ref-N_0\">\u2191</a> x</li>"
           "<li id=\"cite_note-n\"><a href=\"#cite_ref-n_0\">\u2191</a> y</li></ol>"},
      // A references tag before any reference writes nothing; the list follows the page.
      {"<references/>\na<ref>x</ref>",
       "<p>a" + Mark("0", "0", 1) + "</p><ol class=\"references\">" + Note(0, "x") + "</ol>"},
      // Where it follows the references it writes the list in place; a second tag lists
      // only the references no list listed yet (none here, so it writes nothing), and
      // the end of the page lists the ones still unlisted, keeping their numbers.
      {"a<ref>x</ref>\n<references/>\n<references/>\nb<ref>y</ref>",
       "<p>a" + Mark("0", "0", 1) + " <ol class=\"references\">" + Note(0, "x") + "</ol>  b" +
           Mark("1", "1", 2) + "</p><ol class=\"references\">" + Note(1, "y") + "</ol>"},
      // A notes list and a references list: each reference is listed once, in the first
      // list after it.
      {"a<ref>x</ref>\n<references/>\nb<ref>y</ref>\n<references/>",
       "<p>a" + Mark("0", "0", 1) + " <ol class=\"references\">" + Note(0, "x") + "</ol> b" +
           Mark("1", "1", 2) + " <ol class=\"references\">" + Note(1, "y") + "</ol></p>"},
      // A name listed while it had no text yet is not listed again by a later list.
      {"a<ref name=\"n\"/><references/>b<ref name=\"n\">x</ref><references/>",
       "<p>a" + Mark("n_0", "n", 1) +
           "<ol class=\"references\"><li id=\"cite_note-n\"><a href=\"#cite_ref-n_0\">\u2191</a> "
           "</li></ol>b" +
           Mark("n_1", "n", 1) + "</p>"},
      // A reference's text is converted and written on its own: leading blanks dropped,
      // links numbered from 1, no extensions inside.
      {"[http://a]<ref> \t[http://b] ''i'' <math>q</math></ref>",
       "<p><a href=\"http://a\">[1]</a>" + Mark("0", "0", 1) + "</p><ol class=\"references\">" +
           Note(0, "<a href=\"http://b\">[1]</a> <i>i</i> &lt;math&gt;q&lt;/math&gt;") + "</ol>"},
      // A reference is written without flags: its language links stay links.
      {"[[de:X]]a<ref>[[de:Y]]</ref>", "<p>a" + Mark("0", "0", 1) +
                                           "</p><ol class=\"references\">" +
                                           Note(0, "<a href=\"de:/wiki/Y\">de:Y</a>") + "</ol>"},
      {"a<ref></ref>",
       "<p>a" + Mark("0", "0", 1) + "</p><ol class=\"references\">" + Note(0, "") + "</ol>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Page(c.wiki), c.html) << c.wiki;
}

TEST(TagExtension, ReferencesAreKeptPerPage) {
  // The list is the page's own: a second page lists only its references, and a
  // reference's text outlives the page text it came from until the list is written.
  TmwWiki wiki;
  TmwPageExtensions ext;
  EXPECT_EQ(RenderPage(wiki, "a<ref>x</ref>", 0, ext.All),
            "<p>a" + Mark("0", "0", 1) + "</p><ol class=\"references\">" + Note(0, "x") + "</ol>");
  EXPECT_EQ(ext.Cite.GetReferences(), nullptr);
  EXPECT_EQ(RenderPage(wiki, "b<ref>y</ref>", 0, ext.All),
            "<p>b" + Mark("0", "0", 1) + "</p><ol class=\"references\">" + Note(0, "y") + "</ol>");

  TmwTagExtension_Cite cite;
  uint32_t uses = 0;
  std::string text = "first";
  EXPECT_EQ(cite.AddReference(mwMakeSlice("n"), {}, uses), 0u);
  EXPECT_EQ(uses, 1u);
  EXPECT_EQ(cite.AddReference({}, mwMakeSlice(text), uses), 1u);
  EXPECT_EQ(cite.AddReference(mwMakeSlice("n"), mwMakeSlice(text), uses), 0u);
  EXPECT_EQ(uses, 2u);
  EXPECT_EQ(cite.AddReference({}, mwMakeSlice(text), uses), 2u);
  EXPECT_EQ(uses, 1u);
  text.assign(text.size(), '#');
  TmwWriter writer;
  cite.WriteReferences(wiki, writer);
  EXPECT_NE(writer.GetAsString().find("</sup> first</li>"), std::string::npos)
      << writer.GetAsString();
}

TEST(TagExtension, FormulasProgramTextAndPlaceholders) {
  const struct {
    const char* wiki;
    const char* html;
  } cases[] = {
      {"<math>a+b</math>", R"(<img alt="a+b" class="tex" src="/math/a%2Bb">)"},
      {"<MATH> x&lt;\"y\" ~_-.</MATH>",
       R"(<img alt=" x&lt;&quot;y&quot; ~_-." class="tex" src="/math/%20x%26lt%3B%22y%22%20~_-.">)"},
      {"<math>\xC3\xA4</math>", R"(<img alt="ä" class="tex" src="/math/%C3%A4">)"},
      {"<math></math>", ""},
      {"<source lang=\"c\">  x&lt;1\n  </source>", "<pre>x&lt;1</pre>"},
      {"<source>a<b>\"</source>", "<pre>a&lt;b&gt;&quot;</pre>"},
      {"<source> \t\n </source>", ""},
      {"<imagemap>Image:a.png|x\nrect 0 0 1 1 [[b]]</imagemap>", "[ImageMap]"},
      {"<inputbox>type=search</inputbox>", "[InputBox]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Page(c.wiki), c.html) << c.wiki;
}

TEST(TagExtension, HandlesTag) {
  TmwPageExtensions ext;
  const struct {
    const TmwTagExtension* extension;
    const char* yes[3];
    const char* no[3];
  } cases[] = {
      {&ext.Cite, {"ref", "REFERENCES", "Ref"}, {"reference", "re", "math"}},
      {&ext.ImageMap, {"imagemap", "ImageMap", "IMAGEMAP"}, {"image", "inputbox", ""}},
      {&ext.InputBox, {"inputbox", "InputBox", "INPUTBOX"}, {"input", "imagemap", ""}},
      {&ext.Source, {"source", "Source", "SOURCE"}, {"sources", "pre", ""}},
      {&ext.Math, {"math", "Math", "MATH"}, {"mat", "maths", ""}},
  };
  for (const auto& c : cases) {
    for (const char* name : c.yes)
      EXPECT_TRUE(c.extension->HandlesTag(mwMakeSlice(name))) << name;
    for (const char* name : c.no)
      EXPECT_FALSE(c.extension->HandlesTag(mwMakeSlice(name))) << name;
  }
}

} // namespace
