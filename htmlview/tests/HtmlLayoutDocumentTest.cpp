// The document root: the layout pass over its sections, positions, anchors, document
// positions of source positions, inline boxes and link hovering.
#include "HtmlLayoutFixture.h"

namespace {

using DocumentLayout = LayoutFixture;

TEST_F(DocumentLayout, EmptyPage) {
  EXPECT_EQ(Layout(500), 0);
  EXPECT_EQ(doc->Positions.GetCount(), 0);
  int32_t top = -1, index = -1;
  EXPECT_EQ(doc->FindSectionAtY(0, top, index), nullptr);
  const RECT clip{0, 0, 500, 500};
  EXPECT_EQ(doc->Draw(&canvas, clip, 6000, 0, 17, 0, 0), 17);
}

TEST_F(DocumentLayout, SectionsFollowEachOtherAndFillPositions) {
  const int32_t h = LineH();
  TSection* a = Para(u"first");
  TBlock* b = Block(Style("div", {{"margin-top", "10px"}, {"padding-top", "5px"}}));
  TSection* inside = Para(u"second", nullptr, b->ContentCell.get());
  TSection* c = Para(u"third");
  int32_t maxW = 0, cursor = 0;
  const int32_t height = doc->Layout(&canvas, 0, 500, 600, 0, maxW, cursor);
  EXPECT_EQ(a->TopY, 0);
  EXPECT_EQ(inside->TopY, h + 15);
  EXPECT_EQ(c->TopY, 2 * h + 15);
  EXPECT_EQ(height, 3 * h + 15);
  // Document positions run on over the paragraphs, each ending in its space.
  EXPECT_EQ(inside->FirstPos, 6);
  EXPECT_EQ(c->FirstPos, 13);
  EXPECT_EQ(cursor, 19);
  EXPECT_EQ(doc->CharCount, 19);
  ASSERT_EQ(doc->Positions.GetCount(), 3);
  int32_t top, index;
  EXPECT_EQ(doc->FindSectionAtY(h + 20, top, index), inside);
  EXPECT_EQ(top, h + 15);
  EXPECT_EQ(index, 1);
  // A second layout at another width keeps Positions as it is.
  Layout(300);
  EXPECT_EQ(doc->Positions.GetCount(), 3);
}

TEST_F(DocumentLayout, FloatTallerThanTheTextExtendsTheDocument) {
  Block(Style("div", {{"float", "left"}, {"width", "50px"}, {"height", "300px"}}));
  Para(u"short");
  EXPECT_EQ(Layout(500), 300);
}

TEST_F(DocumentLayout, AnchorsScrollToTheirY) {
  const int32_t h = LineH();
  TAttributeList attributes;
  attributes.Add(new TAttribute(symIdAttr, 0, "ID", "Target", 0));
  Para(u"one");
  auto* block = new TBlock(doc.get(), &attributes, doc.get(), Style("div", {{"margin-top", "7px"}}));
  doc->AddSection(block, 0);
  Para(u"two", nullptr, block->ContentCell.get());
  // A named anchor at source position 2 of a three-line paragraph: the word "cc".
  TSection* lines = Para(u"aa bb cc", nullptr, block->ContentCell.get());
  doc->IDNames->AddChPosObject("words", 1000 + 6);
  for (auto& run : lines->SourceRuns) run.SourceIdx += 1000;
  Layout(W(u"aa") + 1);
  int32_t index = doc->IDNames->IndexOf("target");
  ASSERT_GE(index, 0);
  EXPECT_EQ(static_cast<TIDObject*>(doc->IDNames->GetObject(index))->YOfObject(), h + 7);
  index = doc->IDNames->IndexOf("WORDS");
  ASSERT_GE(index, 0);
  EXPECT_EQ(static_cast<TIDObject*>(doc->IDNames->GetObject(index))->YOfObject(), h + 7 + 3 * h);
}

TEST_F(DocumentLayout, SourceAndDocumentPositions) {
  Para(u"ab  cd");  // one doubled space removed: "ab cd "
  Layout(500);
  const std::pair<int32_t, int32_t> cases[] = {{0, 0}, {2, 2}, {4, 3}, {5, 4}};
  for (auto [source, pos] : cases) EXPECT_EQ(doc->DocPosOfSource(source, false), pos) << source;
  EXPECT_EQ(doc->DocPosOfSource(999, false), doc->CharCount);
  EXPECT_EQ(doc->SourceOfDocPos(3), 4);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(doc->PointOfPosition(&canvas, 3, x, y));
  EXPECT_EQ(x, W(u"ab "));
  ASSERT_TRUE(doc->PointOfPosition(&canvas, 99, x, y));
  int32_t lastX;
  doc->PointOfPosition(&canvas, doc->CharCount - 1, lastX, y);
  EXPECT_EQ(x, lastX + 15);
}

TEST_F(DocumentLayout, InlineBoxesConvertToDocumentPositions) {
  Para(u"ab cd ef");
  TProperties* span = Style("span", {{"padding-left", "4px"}, {"border-style", "solid"},
                                     {"border-left-width", "2px"}});
  doc->TrackInline(3, span, true);
  doc->TrackInline(5, span, false);
  Layout(500);
  EXPECT_EQ(doc->Inlines->GetFirstDocPos(0), 3);
  EXPECT_EQ(doc->Inlines->GetEndDocPos(0), 5);
  EXPECT_EQ(doc->Inlines->GetEndDocPos(1), 99999999);
  EXPECT_EQ(doc->Inlines->Items[0].MargArray[piPaddingLeft], 4);
  EXPECT_EQ(doc->Inlines->Items[0].MargArray[piBorderLeftWidth], 2);
}

TEST_F(DocumentLayout, SelectionOfNothing) {
  Para(u"abc");
  Layout(500);
  doc->SelStart = doc->SelEnd = 2;
  EXPECT_EQ(doc->SelectionLength(), 0);
  char16_t buffer[8] = {u'x'};
  EXPECT_EQ(doc->SelectionText(buffer, 8), 0);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(DocumentLayout, BodyBackgroundGoesToTheDocument) {
  int changes = 0;
  doc->OnBackgroundChange = [&changes] { ++changes; };
  auto* body = new TBodyBlock(doc.get(), nullptr, doc.get(),
                              Style("body", {{"background-color", "#ff0000"},
                                             {"background-image", "url(paper.gif)"}}));
  doc->AddSection(body, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(doc->BackgroundColor & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(doc->BgImageName, "paper.gif");
}

TEST_F(DocumentLayout, BodyMarginsAndWidth) {
  auto* body = new TBodyBlock(doc.get(), nullptr, doc.get(),
                              Style("body", {{"margin-left", "auto"}, {"margin-right", "10px"},
                                             {"margin-top", "6px"}}));
  doc->AddSection(body, 0);
  TSection* s = Para(u"text", nullptr, body->ContentCell.get());
  const int32_t height = Layout(400);
  EXPECT_EQ(body->ContentWidth, 390);
  EXPECT_EQ(body->ContentLeft, 0);
  EXPECT_EQ(s->TopY, 6);
  EXPECT_EQ(height, 6 + LineH());
}

}  // namespace
