// The CSS parser: selectors to keys, declarations, shorthands, at-rules, comments, url()
// resolution, style attributes, the end of embedded sheets, and its cost on hostile text.
#include "htmlview/CssParser.h"

#include <gtest/gtest.h>

#include <array>

#include <string>
#include <vector>

namespace {

// A text handed out character by character, the way the tokenizer hands out a STYLE element.
struct Source {
  std::string text;
  size_t at = 0;
  // Once the text is used up this returns '\0' on each call and leaves the position alone, so the
  // position never passes the size of the text and the substr() in Parse stays in range.
  char Next() { return at < text.size() ? text[at++] : '\0'; }
  char Peek() const { return at < text.size() ? text[at] : '\0'; }
};

using Keys = std::vector<std::string>;

// Each test gets a fresh fixture and so starts with an empty rule list. The cases inside one test
// share that list, which is why their loops clear it before each parse; rules left by the case
// before would otherwise show up in the keys and values compared.
class CssSheet : public ::testing::Test {
protected:
  TStyleList styles{nullptr};

  // Parses Text (its first character taken by the caller, as the tokenizer does); answers
  // the character at which reading stopped and leaves the rest in Rest.
  char Parse(const std::string& text, bool linked = true, const std::string& base = "") {
    // The first character goes to the parser separately, so the source holds only what follows it;
    // otherwise that character would be read twice. An empty text becomes an empty source with
    // '\0' as the first character.
    Source source{text.empty() ? "" : text.substr(1)};
    char first = text.empty() ? '\0' : text[0];
    // The first character is passed in and comes back as the one reading stopped at. Both
    // callbacks refer to the same source, so its position afterwards tells how much was consumed.
    ParseStyleSheet(
        &styles, first, [&] { return source.Next(); }, linked, base, [&] { return source.Peek(); });
    // The stopping character has already been consumed, so it is not part of the remainder:
    // "></style>x" stops at "<" and leaves "/style>x".
    rest = source.text.substr(source.at);
    return first;
  }
  // The value text of Property in the first rule under Key; "(no rule)" without one.
  std::string Value(const std::string& key, const char* property) {
    int32_t i;
    if (!styles.Find(key, i)) return "(no rule)";
    int index = -1;
    EXPECT_TRUE(FindPropertyIndex(property, index)) << property;
    // Values are compared as text. A colour is stored as an integer with red in the lowest byte,
    // so it appears as a decimal number: red is 255, and rgb(1,2,3) is 1 + 2 * 256 + 3 * 65536 =
    // 197121.
    return styles.Rule(i)->values[index].ToText();
  }
  // The keys come in the order of the list, not of the sheet, so expected keys have to be written
  // in sorted order.
  std::vector<std::string> KeyList() {
    std::vector<std::string> keys;
    for (int32_t i = 0; i < styles.GetCount(); ++i)
      keys.push_back(styles.Get(i));
    return keys;
  }
  std::string rest;
};

TEST_F(CssSheet, SelectorsBecomeKeys) {
  struct Case {
    const char* sheet;
    Keys keys;
  };
  // A contextual selector is keyed by its last element, a blank, the number of ancestors, a
  // sequence number and the ancestors from the nearest outwards, each followed by a blank. "ul li
  // a" becomes "a 210li ul ": two ancestors, sequence 10, then li and ul. Simple selectors are
  // lower-cased and put in one fixed order, with classes sorted, then the id, then the
  // pseudo-class, so "P:HOVER#X.B.A" becomes "p.a.b#x:hover". A plain "a" also makes a "::link"
  // rule.
  const Case cases[] = {
      {"a {color: red} a:visited {color: blue}", {"::link", "a", "a:visited"}},
      {"h1, h2, h3 {margin-top: 0}", {"h1", "h2", "h3"}},
      {"div.floatleft, table.float-left {float: left}", {"div.floatleft", "table.float-left"}},
      {"table.wikitable th {padding: 0.2em}", {"th 110table.wikitable "}},
      {"ul li a {color: red}", {"a 210li ul "}},
      {"div > p {color: red} div>em {color: red}", {"em 111div> ", "p 110div> "}},
      {"P:HOVER#X.B.A, a#x:hover {color: red}", {"a#x:hover", "p.a.b#x:hover"}},
      {"* .note {color: red}", {".note"}},
      {"a[href], b + i {color: red}", {"::link", "a"}},
      {"{color: red} p {color: blue}", {"p"}},
  };
  for (const auto& c : cases) {
    // Besides dropping the rules, clearing has to restart the sequence numbers, since the
    // contextual keys expected in each case count from 10 again.
    styles.Clear();
    Parse(c.sheet);
    EXPECT_EQ(KeyList(), c.keys) << c.sheet;
  }
}

TEST_F(CssSheet, ASheetSortsItsRulesInAsOneInsertionEachWould) {
  // Rules already there, keys that differ in letter case only, a rule modified after
  // others were added, link colours and descendant keys.
  styles.LoadDefaults("Tahoma", "Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, true, 0, 5, 8);
  // The sheet mixes new selectors with repeated ones in an order far from sorted, so a rule has to
  // be found again both when it came with the defaults and when this same sheet added it shortly
  // before.
  const std::string sheet =
      "zed{color:red} DIV{margin-top:1px} div{margin-left:2px} .b{color:blue} a:link{color:#00aa00}"
      " p em{color:green} .a{color:#010203} div{margin-top:3px} ul li a{padding-top:4px}"
      " .B{padding-left:5px} p{color:black} zed{padding-top:6px}";
  Parse(sheet);
  // The same declarations handed to the list one by one, each rule sorted in as it comes.
  TStyleList sequential{nullptr};
  // The arguments must equal those of the first list, or the two would differ before any
  // declaration is added.
  sequential.LoadDefaults("Tahoma", "Courier New", 12, 0, 0xFF0000, 0x800080, 0x0000FF, true, 0, 5,
                          8);
  // The entries follow the order of the sheet. The initialisers run from left to right, so "p em"
  // draws its sequence number before "ul li a", as it does in the parse; swapping those two
  // entries would change both keys.
  const std::vector<std::array<std::string, 3>> declarations = {
      {"zed", "color", "red"},
      {"div", "margin-top", "1px"},
      {"div", "margin-left", "2px"},
      {".b", "color", "blue"},
      {"a:link", "color", "#00aa00"},
      {"em 1" + sequential.NextSequence() + "p ", "color", "green"},
      {".a", "color", "#010203"},
      {"div", "margin-top", "3px"},
      {"a 2" + sequential.NextSequence() + "li ul ", "padding-top", "4px"},
      {".B", "padding-left", "5px"},
      {"p", "color", "black"},
      {"zed", "padding-top", "6px"}};
  for (const auto& d : declarations)
    sequential.AddOrModify(d[0], d[1], d[2]);
  // This has to stop the test on failure, because the loop below uses one index for both lists.
  ASSERT_EQ(styles.GetCount(), sequential.GetCount());
  for (int32_t i = 0; i < styles.GetCount(); ++i) {
    EXPECT_EQ(styles.Get(i), sequential.Get(i)) << i;
    // Every property is compared, including those no declaration set, so a value written to the
    // wrong property or rule is noticed too.
    for (int v = 0; v < PropCount; ++v)
      EXPECT_EQ(styles.Rule(i)->values[v].ToText(), sequential.Rule(i)->values[v].ToText())
          << styles.Get(i) << " " << v;
  }
  // The div rule is set to 1px under "DIV" and later to 3px under "div"; both reach one rule and
  // the later value wins.
  EXPECT_EQ(Value("div", "margin-top"), "3px");
  EXPECT_EQ(Value(".b", "padding-left"), "5px");
}

TEST_F(CssSheet, DeclarationsAndShorthands) {
  struct Case {
    const char* sheet;
    std::vector<std::pair<const char*, const char*>> values; // property of rule p, value
  };
  // Only the listed properties are checked. Box shorthands fill top, right, bottom and left in
  // that order, and a missing side copies its opposite: "1em 2em 3em" gives left the 2em of right,
  // and "1px 2px" gives bottom the 1px of top. Position words are collected with a blank after
  // each, hence "left top ". The last cases show that "=" serves as ":", that "!important" is
  // dropped, and that an empty, malformed or unknown declaration does not take the following one
  // with it.
  const Case cases[] = {
      {"p{margin: .3em 0 0 1.5em}",
       {{"margin-top", ".3em"},
        {"margin-right", "0"},
        {"margin-bottom", "0"},
        {"margin-left", "1.5em"}}},
      {"p{margin: 0 .5em .5em 0}",
       {{"margin-top", "0"},
        {"margin-right", ".5em"},
        {"margin-bottom", ".5em"},
        {"margin-left", "0"}}},
      {"p{margin: 1em}",
       {{"margin-top", "1em"},
        {"margin-right", "1em"},
        {"margin-bottom", "1em"},
        {"margin-left", "1em"}}},
      {"p{margin: 1em 2em 3em}",
       {{"margin-top", "1em"},
        {"margin-right", "2em"},
        {"margin-bottom", "3em"},
        {"margin-left", "2em"}}},
      {"p{padding: 1px 2px}",
       {{"padding-top", "1px"},
        {"padding-right", "2px"},
        {"padding-bottom", "1px"},
        {"padding-left", "2px"}}},
      {"p{border-width: thin thick}",
       {{"border-top-width", "thin"}, {"border-left-width", "thick"}}},
      {"p{border-style: solid none}",
       {{"border-top-style", "solid"}, {"border-left-style", "none"}, {"border-style", "solid"}}},
      {"p{border-color: red}", {{"border-top-color", "255"}, {"border-left-color", "255"}}},
      {"p{border: 1px #aaa solid}",
       {{"border-color", "11184810"},
        {"border-style", "solid"},
        {"border-top-style", "solid"},
        {"border-top-width", "1px"},
        {"border-left-width", "1px"},
        {"border-bottom-width", "1px"},
        {"border-right-width", "1px"}}},
      {"p{border-left: thick double; border-top: none; border-right: silver}",
       {{"border-left-width", "thick"},
        {"border-left-style", "double"},
        {"border-top-style", "none"},
        {"border-style", "double"},
        {"border-right-color", "12632256"}}},
      {"p{border: 0}",
       {{"border-top-width", "0"},
        {"border-right-width", "0"},
        {"border-bottom-width", "0"},
        {"border-left-width", "0"}}},
      {"p{border-bottom: 2px dashed rgb(1,2,3)}",
       {{"border-bottom-color", "197121"},
        {"border-bottom-style", "dashed"},
        {"border-bottom-width", "2px"},
        {"border-style", "dashed"}}},
      {"p{background: #f9f9f9}", {{"background-color", "16382457"}}},
      {"p{background: none}", {{"background-image", "none"}, {"background-color", "536870911"}}},
      {"p{background: url(a.png) white no-repeat fixed left top}",
       {{"background-image", "url(a.png)"},
        {"background-color", "16777215"},
        {"background-repeat", "no-repeat"},
        {"background-attachment", "fixed"},
        {"background-position", "left top "}}},
      {"p{background: rgb(0,0,255) repeat-x 50%}",
       {{"background-color", "16711680"},
        {"background-repeat", "repeat-x"},
        {"background-position", "50% "}}},
      {"p{font: italic bold 12px/1.5 \"Times New Roman\", serif}",
       {{"font-style", "italic"},
        {"font-weight", "bold"},
        {"font-size", "12px"},
        {"line-height", "1.5"},
        {"font-family", "\"times new roman\",serif"}}},
      {"p{font: small-caps 700 x-large arial}",
       {{"font-variant", "small-caps"},
        {"font-weight", ""},
        {"font-size", "x-large"},
        {"font-family", "arial"}}},
      {"p{list-style: square inside url(Dot.GIF)}",
       {{"list-style-type", "inside"}, {"list-style-image", "url(Dot.GIF)"}}},
      {"p{font-family: 'Courier New'}", {{"font-family", "courier new"}}},
      {"P { COLOR : RED ; TEXT-ALIGN = CENTER }", {{"color", "255"}, {"text-align", "center"}}},
      {"p{color: red !important; margin-top: 2px ! important}",
       {{"color", "255"}, {"margin-top", "2px"}}},
      {"p{color;;: ;margin-top:1px; @@@ x ; text-align:center;;}",
       {{"margin-top", "1px"}, {"text-align", "center"}}},
      {"p{width:10px; nonsense-property: 3; height: 5px}", {{"width", "10px"}, {"height", "5px"}}},
  };
  for (const auto& c : cases) {
    styles.Clear();
    Parse(c.sheet);
    for (auto [property, value] : c.values)
      EXPECT_EQ(Value("p", property), value) << c.sheet << " / " << property;
  }
}

TEST_F(CssSheet, CommentsAndAtRules) {
  // The print block holds a nested "@page" block, so skipping it depends on counting braces;
  // stopping at the first "}" would leave the parser out of step for the rules after it. The em
  // rule is kept because its media list names Screen, in whatever letter case.
  Parse("/* p{color:red} */ @import url(x.css); @charset \"utf-8\";"
        "@media print { p { color: blue } @page { margin: 1in } }"
        "@MEDIA Screen, Print { em { color: green } }"
        "@font-face { font-family: x } @media all { b { color: red } }"
        "i /* between */ { color /* inside */ : olive }");
  EXPECT_EQ(KeyList(), (Keys{"em", "i"}));
  EXPECT_EQ(Value("em", "color"), "32768");
  EXPECT_EQ(Value("i", "color"), "32896");
  styles.Clear();
  // A comment without an end runs to the end of the text, so the second rule is never seen and the
  // colour stays red, 255.
  Parse("p{color:red} /* never closed p{color:blue}");
  EXPECT_EQ(Value("p", "color"), "255");
}

TEST_F(CssSheet, UrlsKeepTheirCaseAndAreResolved) {
  struct Case {
    const char* base;
    const char* value;
    const char* resolved;
  };
  const Case cases[] = {
      {"", "url(Images/Bg.PNG)", "url(Images/Bg.PNG)"},
      {"http://host/Dir/", "URL('Images/Bg.PNG')", "url(http://host/Dir/Images/Bg.PNG)"},
      {"http://host/Dir/", "url(/Top.png)", "url(http://host/Top.png)"},
      {"http://host/Dir/", "url(HTTP://Other/X.png)", "url(HTTP://Other/X.png)"},
      {"/srv/Pages/", "url(Sub/A%20B.png)", "url(/srv/Pages/Sub/A B.png)"},
      {"/srv/Pages/", "url(/abs/X.png)", "url(/abs/X.png)"},
      {"/srv/Pages/", "url(file:///abs/Y.png)", "url(/abs/Y.png)"},
  };
  for (const auto& c : cases) {
    styles.Clear();
    Parse(std::string("body{background-image:") + c.value + "}", true, c.base);
    EXPECT_EQ(Value("body", "background-image"), c.resolved) << c.base << " " << c.value;
  }
  styles.Clear();
  // Within one shorthand the address must keep its letter case while the keyword beside it is
  // lower-cased.
  Parse("body{background: URL(Pics/Sky.JPG) Repeat-Y}", true, "http://h/");
  EXPECT_EQ(Value("body", "background-image"), "url(http://h/Pics/Sky.JPG)");
  EXPECT_EQ(Value("body", "background-repeat"), "repeat-y");
}

TEST_F(CssSheet, EmbeddedSheetEndsAtItsEndTag) {
  struct Case {
    const char* text; // from the ">" of the STYLE tag on
    Keys keys;
    const char* rest; // what the tokenizer reads next, after the returned "<"
  };
  // The "<" of "<!--" does not end the sheet, but that of another tag does, even "<b>". A rule cut
  // off in the middle of its block still counts, as in the fourth text after the empty ones,
  // whereas one inside an unfinished print block does not.
  const Case cases[] = {
      {"></style>x", {}, "/style>x"},
      {">  </style>x", {}, "/style>x"},
      {"><!-- p{color:red} --></style>x", {"p"}, "/style>x"},
      {"> p{color:red}</style>x", {"p"}, "/style>x"},
      {"> p{color:red</style>x", {"p"}, "/style>x"},
      {"> @media print { p{color:red}</style>x", {}, "/style>x"},
      {"> p{color:red} <b>{color:red}", {"p"}, "b>{color:red}"},
  };
  for (const auto& c : cases) {
    styles.Clear();
    EXPECT_EQ(Parse(c.text, false), '<') << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
    EXPECT_EQ(KeyList(), c.keys) << c.text;
  }
  // A linked sheet reads on past "<" to the end; the returned character is upper-cased.
  styles.Clear();
  EXPECT_EQ(Parse("<!-- p{color:red} --> <x> em{color:red}", true), '\0');
  EXPECT_EQ(KeyList(), (Keys{"em", "p"}));
  styles.Clear();
  Source source{"{color:red}<b"};
  char first = 'i';
  // Here the first character belongs to the selector, so the sheet reads "i{color:red}<b"; losing
  // it would leave a block without a selector and no rule. The look-ahead callback is left out,
  // which callers may do.
  ParseStyleSheet(
      &styles, first, [&] { return source.Next(); }, false, "");
  EXPECT_EQ(first, '<');
  EXPECT_EQ(KeyList(), (Keys{"i"}));
}

TEST(CssStyleAttribute, DeclarationsGoToTheProperties) {
  TProperties p;
  // A style attribute has no selector or braces, and its values go straight into the properties.
  // Names and values are lower-cased except for the address in url().
  ParseStyleAttribute(
      "COLOR: Red; margin: 1px 2px;BACKGROUND-IMAGE:url(Pic.PNG); font: bold 10pt 'Arial'", &p);
  EXPECT_TRUE(p.values[piColor].IsInteger(0x0000FF));
  EXPECT_TRUE(p.values[piMarginTop].Is("1px"));
  EXPECT_TRUE(p.values[piMarginRight].Is("2px"));
  EXPECT_TRUE(p.values[piMarginBottom].Is("1px"));
  EXPECT_TRUE(p.values[piMarginLeft].Is("2px"));
  EXPECT_TRUE(p.values[piBackgroundImage].Is("url(Pic.PNG)"));
  EXPECT_TRUE(p.values[piFontWeight].Is("bold"));
  EXPECT_TRUE(p.values[piFontSize].Is("10pt"));
  EXPECT_TRUE(p.values[piFontFamily].Is("'arial'"));

  TProperties q;
  ParseStyleAttribute(";;: x; width = 5px ; color:'blue;height:3px", &q);
  EXPECT_TRUE(q.values[piWidth].Is("5px"));
  EXPECT_TRUE(q.values[piHeight].Is("3px")); // quotes do not protect a ";" here
  // The ";" cuts the value to "'blue", which is not a colour name because of its open quote; blue
  // itself would be 0xFF0000, with blue in the highest byte.
  EXPECT_FALSE(q.values[piColor].IsInteger(0xFF0000));
}

TEST(CssWords, SplitCssWords) {
  struct Case {
    const char* value;
    size_t limit;
    std::vector<std::string> words;
  };
  // A "/" starts a new word and stays at its front, which is how a line height is told from the
  // font size. Blanks after a comma are dropped, but a blank before one ends the word. The limit
  // counts words: with 4, "a b c 1/2" yields "1" as the last and "/2" is lost.
  const Case cases[] = {
      {"  a   b c ", 7, {"a", "b", "c"}},
      {"12px/1.5 x", 7, {"12px", "/1.5", "x"}},
      {"'a b' c", 7, {"'a b'", "c"}},
      {"x, y ,z", 7, {"x,y", ",z"}},
      {"a b c d e", 4, {"a", "b", "c", "d"}},
      {"a b c 1/2", 4, {"a", "b", "c", "1"}},
      {"/x", 7, {"/x"}},
      {"", 4, {}},
      {"\"unterminated b", 7, {"\"unterminated b"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitCssWords(c.value, c.limit), c.words) << c.value;
}

// Hostile sheets of a megabyte: the parse reads each character once, stores at most a
// bounded amount per character read, and twice the text costs about twice the work.
TEST(CssParserCost, HostileSheetsStayLinear) {
  struct Pattern {
    const char* name;
    const char* head;
    const char* unit;
    const char* middle;
    const char* unit2;
  };
  const Pattern patterns[] = {
      {"selector list and block", "", "a,", "{", "color:red;"},
      {"descendant selectors", "", "a b ", "{", "margin:1px 2px 3px 4px;"},
      {"open blocks", "", "{", "", ""},
      {"open media blocks", "", "@media screen{", "", ""},
      {"skipped media", "", "@media print{{", "", ""},
      {"unclosed comment", "p{}/*", "*", "", ""},
      {"functions", "p{background:", "url(rgb(", "", ""},
      {"quotes", "p{font:", "'\"", "", ""},
      {"compound selectors", "", "a.b.c#d:e.f ", "{", "border:1px solid red;"},
      {"shorthand words", "p{margin:", "1px ", "", ""},
  };
  // The head is written once, the unit repeated up to half the size, then the middle once and the
  // second unit up to the full size. With no second unit the first one goes on. The result may
  // exceed the size by part of a unit.
  auto build = [](const Pattern& p, size_t bytes) {
    std::string s = p.head;
    while (s.size() < bytes / 2)
      s += p.unit;
    s += p.middle;
    const char* second = *p.unit2 ? p.unit2 : p.unit;
    while (s.size() < bytes)
      s += second;
    return s;
  };
  for (const auto& p : patterns) {
    TCssParseStats costs[2];
    for (int k = 0; k < 2; ++k) {
      // The sizes are 512 KiB for k = 0 and 1 MiB for k = 1, so the second cost can be held
      // against twice the first.
      std::string text = build(p, size_t(512) << 10 << k);
      TStyleList styles(nullptr);
      Source source{text};
      char first = ' ';
      ParseStyleSheet(
          &styles, first, [&] { return source.Next(); }, true, "http://h/");
      // The figures describe the latest parse, so they are copied before the next round replaces
      // them.
      costs[k] = LastCssParseStats();
      EXPECT_LE(costs[k].charsRead, static_cast<int64_t>(text.size()) + 2) << p.name;
      EXPECT_LE(costs[k].storedBytes, 32 * costs[k].charsRead + 65536) << p.name;
      EXPECT_LE(styles.GetCount(), costs[k].charsRead / 32 + 4096) << p.name;
    }
    // Counted work is compared instead of time, so the result does not depend on the machine. The
    // added constant allows for costs that do not grow exactly with the text.
    EXPECT_LE(costs[1].storedBytes, 2 * costs[0].storedBytes + 65536) << p.name;
    EXPECT_LE(costs[1].declarations, 2 * costs[0].declarations + 4096) << p.name;
  }
  // A hundred thousand distinct selectors before one block: the first ones get their rule,
  // the number of rules stays within its budget.
  std::string text;
  // The names differ, so no two selectors can share a rule. A mebibyte holds about 145,000 of
  // them, far above the budget of roughly 1048576 / 32 + 4096 = 36864 rules, so the limit really
  // is reached.
  for (int i = 0; text.size() < (size_t(1) << 20); ++i)
    text += "s" + std::to_string(i) + ",";
  text += "{color:red}";
  TStyleList styles(nullptr);
  Source source{text};
  char first = ' ';
  ParseStyleSheet(
      &styles, first, [&] { return source.Next(); }, true, "");
  EXPECT_LE(styles.GetCount(), LastCssParseStats().charsRead / 32 + 4096);
  int32_t at;
  // Reaching the budget must not discard what came earlier: s0 and s1000 lie well inside it and
  // have to be found.
  EXPECT_TRUE(styles.Find("s0", at));
  EXPECT_TRUE(styles.Find("s1000", at));
}

} // namespace
