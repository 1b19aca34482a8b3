// The converter's work grows linearly with its text and its nesting is bounded, on texts
// built to provoke re-reading: unclosed links, comments, tags and tables, long runs of
// blanks, deep nesting. Work is counted in the converter's steps, not in time.
#include "wiki/MediaWikiConv.h"
#include "wiki/mwWiki.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Hostile {
  const char* name;
  const char* head; // once at the start
  const char* unit; // repeated
  const char* tail; // once at the end
};

const Hostile kHostile[] = {
    {"link text", "", "[[a|", ""},
    {"link text closed at the end", "", "[[a|", "x]]"},
    {"link text and external links", "", "[[a|[http://x.org ", ""},
    {"link texts on lines", "", "[[a|b\n", "]]"},
    {"external links", "", "[http://x.org a ", ""},
    {"images", "", "[[Image:a.png|", "]]"},
    {"image captions", "", "[[Image:a.png|c|", ""},
    {"one long caption", "[[File:a.png|", "caption words ", "]]"},
    {"one long cell", "{|\n| ", "cell words ", "\n|}"},
    {"comments", "", "<!--", ""},
    {"comments and blanks", "x", "<!---->   ", "y"},
    {"refs", "", "<ref>", ""},
    {"pre", "", "<pre>", ""},
    {"nowiki", "", "<nowiki>a", ""},
    {"tables", "", "{|\n", ""},
    {"tables with rows", "", "{|\n|-\n", ""},
    {"blanks", "a", " ", "b"},
    {"blank lines", "", " \n", "x"},
    {"blanks in a heading", "== a", " ", "=="},
    {"open tags", "", "<span>", ""},
    {"close tags", "", "</span>", ""},
    {"block tags", "", "<div>", ""},
    {"tag attributes", "<b ", "x ", ""},
    {"tag names", "", "<b", ""},
    {"quotes", "", "''a'''b", ""},
    {"lists", "", "#", "x"},
    {"list lines", "", "#*:;\n", ""},
    {"headings", "", "=", "x"},
    {"cells", "{|\n", "|a||b\n", ""},
    {"nested cells", "", "{|\n|", ""},
    {"cells starting in links", "{|\n|", "||[[x", ""},
    {"header cells starting in links", "{|\n!", "!![[x", ""},
    {"magic words", "", "__a", ""},
    {"urls", "", "http://", ""},
};

std::string Build(const Hostile& h, size_t size) {
  std::string text = h.head;
  std::string unit = h.unit;
  while (text.size() < size)
    text += unit;
  text += h.tail;
  return text;
}

uint64_t Steps(const std::string& text) {
  TmwWiki wiki;
  TMediaWikiConverter conv;
  conv.Wiki = &wiki;
  mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
  mwFreeTree(root);
  return conv.GetSteps();
}

TEST(ConverterComplexity, DoublingTheTextAtMostDoublesTheWork) {
  for (const Hostile& h : kHostile) {
    uint64_t small = Steps(Build(h, 40000));
    uint64_t large = Steps(Build(h, 80000));
    EXPECT_LE(large, small * 5 / 2) << h.name << ": " << small << " -> " << large;
  }
}

// Texts the fuzzer found: links and external links that never close, inside inline
// elements that contain block elements; headings that never close, each holding a
// block element whose content holds the next one; all nested many levels deep.
std::string FuzzerFind(const char* name) {
  std::ifstream in(std::string(VELLUMOR_SOURCE_DIR "/wiki/fuzz/converter_corpus/") + name,
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ConverterComplexity, WorkStaysWithinItsBudgetOnRepeatedFuzzerFinds) {
  for (const char* name : {"nested-links-in-elements.txt", "headings-in-nested-elements.txt"}) {
    const std::string unit = FuzzerFind(name);
    ASSERT_GT(unit.size(), 1000u) << name;
    uint64_t limit = mwStepsBase + (mwStepsPerByte + 2 * mwMaxStopDepth) * unit.size();
    EXPECT_LT(Steps(unit), limit) << name;
    std::string text;
    for (size_t size : {40000, 80000, 160000}) {
      while (text.size() < size)
        text += unit;
      limit = mwStepsBase + (mwStepsPerByte + 2 * mwMaxStopDepth) * text.size();
      EXPECT_LT(Steps(text), limit) << name << " " << size;
    }
  }
}

TEST(ConverterComplexity, AMegabyteOfEachFinishes) {
  for (const Hostile& h : kHostile) {
    std::string text = Build(h, 1 << 20);
    uint64_t limit = mwStepsBase + (mwStepsPerByte + 2 * mwMaxStopDepth) * text.size();
    EXPECT_LT(Steps(text), limit) << h.name;
  }
}

// The depth of the deepest node below Root.
int TreeDepth(const mwTreeNodeRec* root) {
  int deepest = 0;
  for (const mwTreeNodeRec* n = root; n; n = mwNextNode(n)) {
    int d = 0;
    for (const mwTreeNodeRec* p = n; p != root; p = p->Parent)
      ++d;
    deepest = std::max(deepest, d);
  }
  return deepest;
}

TEST(ConverterComplexity, NestingIsCappedAndDeeperMarkupIsText) {
  struct Case {
    const char* unit;
    int maxDepth;
  } cases[] = {
      {"<div>", 2 * mwMaxStopDepth + 2}, {"<span>", 2 * mwMaxStopDepth + 2},
      {"[[a|", 2 * mwMaxStopDepth + 2},  {"{|\n|", 4 * mwMaxStopDepth + 2},
      {"#", 2 * mwMaxListDepth + 2},     {"*:", 2 * mwMaxListDepth + 2},
  };
  for (const Case& c : cases) {
    std::string text;
    while (text.size() < 200000)
      text += c.unit;
    text += "x";
    TmwWiki wiki;
    TMediaWikiConverter conv;
    conv.Wiki = &wiki;
    mwTreeNodeRec* root = conv.Parse(text.data(), static_cast<int32_t>(text.size()));
    EXPECT_LE(TreeDepth(root), c.maxDepth) << c.unit;
    // The text beyond the nesting limit is kept as text, not dropped.
    const mwTreeNodeRec* last = root;
    for (const mwTreeNodeRec* n = root; n; n = mwNextNode(n))
      last = n;
    ASSERT_EQ(last->Kind, nkText) << c.unit;
    EXPECT_EQ(last->Text.Text[last->Text.Len - 1], 'x') << c.unit;
    mwFreeTree(root);
  }
}

} // namespace
