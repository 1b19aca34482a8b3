// Parse tree operations and the tag table: text merging, linking, walks, freeing deep
// trees and the tag lookup.
#include "wiki/mwTags.h"
#include "wiki/mwTree.h"
#include "wiki/mwWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A source text the nodes point into.
const char kSrc[] = "abcdefghij  ";

// Two texts merge when the second starts in memory exactly where the first ends, because a node
// keeps a pointer and a length and not a copy. Growing is then a change of the length.
TEST(Tree, AppendTextMergesOnlyTouchingPageText) {
  mwTreeNodeRec* p = mwNewNode(nkParagraph);
  mwTreeNodeRec* t = mwAddText(p, kSrc, 1);
  EXPECT_EQ(mwAddText(p, kSrc + 1, 2), t); // touching: grows to "abc"
  EXPECT_EQ(t->Text.Len, 3u);
  // A separate array, so its address cannot continue the page text.
  static const char blank[] = " ";
  mwTreeNodeRec* b = mwAppendText(t, blank, 1); // a constant never merges
  EXPECT_NE(b, t);
  EXPECT_EQ(b->Parent, p);
  mwTreeNodeRec* g = mwAddText(p, kSrc + 3, 1); // not touching the blank
  EXPECT_NE(g, b);
  EXPECT_EQ(mwTreeToString(p), R"((p "abc" " " "d"))");
  mwFreeTree(p);
}

TEST(Tree, AppendSiblingsMergesFirstNodeAndKeepsTheRest) {
  mwTreeNodeRec* p = mwNewNode(nkParagraph);
  mwAddText(p, kSrc, 1);
  // The list starts with "bc", which touches the "a" already in the paragraph, and goes on with a
  // link, which cannot merge.
  mwTreeNodeRec* list = mwNewTextNode(kSrc + 1, 2);
  list->NextSibling = mwNewNodeText(nkLink, kSrc + 5, 1);
  // The first node of the list is absorbed into "a" and the rest is linked behind it, so `list`
  // must not be used after this call. The result is the last node of the chain, here the link.
  mwTreeNodeRec* last = mwAppendSiblings(p->FirstChild, list);
  EXPECT_EQ(last->Kind, nkLink);
  EXPECT_EQ(last->Parent, p);
  EXPECT_EQ(p->FirstChild->NextSibling, last);
  // Printing starts at the given node and goes on through its later siblings.
  EXPECT_EQ(mwTreeToString(p->FirstChild), R"("abc" (link:f))");
  mwFreeTree(p);
}

TEST(Tree, InsertChildrenAdoptsAndWalksInDocumentOrder) {
  mwTreeNodeRec* doc = mwNewNode(nkDocument);
  mwTreeNodeRec* img = mwNewNodeText(nkImage, kSrc, 1);
  mwTreeNodeRec* after = mwNewTextNode(kSrc + 9, 1);
  img->NextSibling = after;
  // Adopts the whole sibling chain, so both the image and the text after it get the document as
  // parent.
  mwAddChildren(doc, img);
  // Inserting nothing is allowed and leaves the image without children, as the result of the next
  // insertion shows.
  EXPECT_EQ(mwInsertChildren(img, nullptr), nullptr);
  mwTreeNodeRec* cap = mwNewTextNode(kSrc + 2, 1);
  cap->NextSibling = mwNewNodeText(nkLink, kSrc + 4, 1);
  cap->NextSibling->NextSibling = mwNewTextNode(kSrc + 6, 1);
  EXPECT_EQ(mwInsertChildren(img, cap), nullptr); // no children before
  std::string walk;
  for (mwTreeNodeRec* n = img; n; n = mwNextNode(n)) {
    EXPECT_EQ(n->Parent, n == img || n == after ? doc : img);
    walk += std::to_string(n->Kind) + ",";
  }
  // The numbers are node kinds: the image, its text, link and text, then the text that follows the
  // image. Renumbering the kinds changes this string.
  EXPECT_EQ(walk, "19,35,21,35,35,");
  EXPECT_EQ(mwNextNodeSkipChildren(img), after);
  // The last child has no next sibling, so the walk climbs to the image and takes the sibling of
  // that.
  EXPECT_EQ(mwNextNodeSkipChildren(cap->NextSibling->NextSibling), after);
  mwFreeTree(doc);
}

TEST(Tree, PrependAndTrim) {
  mwTreeNodeRec* t = mwNewTextNode(kSrc + 2, 2);
  EXPECT_EQ(mwPrependText(t, kSrc, 2), t); // grows backwards over "ab"
  EXPECT_EQ(t->Text.Text, kSrc);
  mwTreeNodeRec* n = mwPrependText(t, kSrc + 8, 1); // not touching: a new first node
  EXPECT_EQ(n->NextSibling, t);
  EXPECT_EQ(n->Parent, nullptr);
  // The new node is the head of the chain, so freeing from it releases both nodes.
  mwFreeTree(n);

  mwTreeNodeRec* blanks = mwNewTextNode(kSrc + 10, 2);
  mwTrimTrailingBlanks(blanks);
  // The text shrinks to length 0 but the node stays in place, so pointers to it remain valid.
  EXPECT_EQ(blanks->Text.Len, 0u);
  blanks->NextSibling = mwNewNodeText(nkLink, kSrc + 10, 2);
  mwTrimTrailingBlanks(blanks);
  // The last node is now a link, and its text keeps both blanks: trimming applies to text nodes.
  EXPECT_EQ(blanks->NextSibling->Text.Len, 2u);
  mwFreeTree(blanks);
}

TEST(Tree, AttributesAndFindAttr) {
  static const char src[] = "NAME names nam x";
  mwTreeNodeRec* n = mwNewNode(nkExtensionTag);
  mwTreeAttrRec* a[3];
  // Pairs of offset and length into src, selecting "nam", "names" and "NAME" in that order.
  const uint32_t at[3][2] = {{11, 3}, {5, 5}, {0, 4}};
  for (int i = 0; i < 3; ++i) {
    a[i] = mwNewAttr();
    a[i]->Name = {src + at[i][0], at[i][1]};
  }
  a[0]->Next = a[1];
  // A whole chain can be added at once, and the result is its last attribute.
  EXPECT_EQ(mwAddAttrs(n, a[0]), a[1]);
  EXPECT_EQ(mwFindAttr(n, "name"), nullptr); // prefix and extension do not match
  EXPECT_EQ(mwAddAttrs(n, a[2]), a[2]);
  // The name matches in any case but must have the same length, so "NAME" is found where "nam" and
  // "names" were passed over.
  EXPECT_EQ(mwFindAttr(n, "name"), a[2]);
  EXPECT_EQ(a[2]->Owner, n);
  mwFreeTree(n);
}

TEST(Tree, FreeAndPrintVeryDeepTreesWithoutRecursion) {
  mwTreeNodeRec* root = mwNewNode(nkDocument);
  mwTreeNodeRec* cur = root;
  // Every node becomes the child of the one before it, which gives a tree 200000 levels deep,
  // lists and items in turn.
  for (int i = 0; i < 200000; ++i) {
    mwTreeNodeRec* n = mwNewNode(i % 2 ? nkListItem : nkOrderedList);
    mwAddChildren(cur, n);
    cur = n;
  }
  std::string s = mwTreeToString(root);
  EXPECT_EQ(s.substr(0, 17), "(doc (ol (li (ol ");
  EXPECT_EQ(s.substr(s.size() - 8), "))))))))");
  EXPECT_EQ(s.size(), 4 + 200000 * 5 + 1); // "(doc", " (ol" and ")" per node, ")"
  mwFreeTree(root);
  // Freeing a null tree is allowed and does nothing.
  mwFreeTree(nullptr);
}

TEST(Tree, HeadingLevelInPlaceOfThePointer) {
  mwTreeNodeRec* h = mwNewNode(nkHeading);
  mwSetHeadingLevel(h, 6);
  EXPECT_EQ(mwHeadingLevel(h), 6);
  // The length stays 0 although a level is set, so the heading prints as "(h6)" without any text.
  EXPECT_EQ(h->Text.Len, 0u);
  EXPECT_EQ(mwTreeToString(h), "(h6)");
  mwFreeTree(h);
}

TEST(Tree, NodeTextIsWrittenOnlyForKindsThatCarryPageText) {
  static const char src[] = "a<b";
  // Runs through the kind numbers 1 to 37 and gives each node the same text, even where the kind
  // has no use for it. A kind added beyond 37 needs a higher bound here, and an entry below if it
  // carries page text.
  for (int kind = 1; kind <= 37; ++kind) {
    mwTreeNodeRec* n = mwNewNodeText(static_cast<uint8_t>(kind), src, 3);
    TmwWriter w;
    mwAddHtmlNodeText(w, n);
    bool carries = kind == nkExternalLink || kind == nkHtmlElement || kind == nkIsbn ||
                   kind == nkLink || kind == nkMagicWord || kind == nkPmid || kind == nkRfc ||
                   kind == nkTemplate || kind == nkText || kind == nkExtensionTag;
    EXPECT_EQ(w.GetAsString(), carries ? "a&lt;b" : "") << kind;
    mwFreeTree(n);
  }
  TmwWriter w;
  mwAddHtmlNodeText(w, nullptr);
  EXPECT_EQ(w.GetAsString(), "");
}

TEST(Tags, LookupAndOutputFlags) {
  // The index is a position in mwTagTable, so adding or removing a tag shifts the numbers after
  // it. "tab" and "tablex" make sure that neither a prefix nor an extension of "table" is
  // accepted, and -1 stands for not found.
  struct Case {
    const char* name;
    int32_t index;
  } cases[] = {{"TABLE", 40}, {"Br", 3},  {"tab", -1}, {"a", -1},     {"", -1},
               {"h1", 14},    {"hr", 20}, {"s", 32},   {"small", 33}, {"td", 41},
               {"var", 47},   {"b", 0},   {"pre", 29}, {"tablex", -1}};
  for (const Case& c : cases)
    EXPECT_EQ(mwTagIndex(c.name, static_cast<uint32_t>(std::string(c.name).size())), c.index)
        << c.name;
  // Every entry must find itself, which fails for a duplicate name or for an entry that the lookup
  // cannot reach.
  for (int32_t i = 0; i < mwTagCount; ++i)
    EXPECT_EQ(mwTagIndexOfSlice(mwTagTable[i].Name), i) << i;
  EXPECT_EQ(mwTagOutputFlags({"br", 2}), 1);
  EXPECT_EQ(mwTagOutputFlags({"span", 4}), 4);
  EXPECT_EQ(mwTagOutputFlags({"font", 4}), 0);
  EXPECT_EQ(mwTagOutputFlags({"blink", 5}), 0);
}

} // namespace
