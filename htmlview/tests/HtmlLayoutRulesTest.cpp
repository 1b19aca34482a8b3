// Horizontal rules and page-break markers: a rule's place beside floats, its pixels
// engraved, flat and coloured, its copies and its line break in a selection; a marker
// that ends a printed page only when it lies far enough below the page top.
#include "HtmlImageFixture.h"

#include "platform/framework/Graphics.h"

namespace {

using Rules = LayoutFixture;

TEST_F(Rules, RuleTakesTheRoomBesideFloats) {
  auto attributes = Attrs({{symSizeAttr, "5"}});
  THorzLine rule(doc.get(), Style("hr", {}), attributes.get());
  IndentManager indents;
  indents.Reset(10, 210);
  indents.RecordFloat(0, 60, akLeft, 30);
  indents.RecordFloat(0, 20, akRight, 30);
  struct Case {
    int32_t y;
    int32_t left, width;
  };
  const Case cases[] = {{0, 60, 130}, {29, 60, 130}, {30, 10, 200}};
  for (const Case& c : cases) {
    int32_t maxWidth = 0, cursor = 7;
    EXPECT_EQ(rule.Layout(&canvas, 10, c.y, 0, 0, 200, 0, 0, &indents, maxWidth, cursor), 5);
    EXPECT_EQ(rule.RuleLeft, c.left) << c.y;
    EXPECT_EQ(rule.RuleWidth, c.width) << c.y;
    EXPECT_EQ(maxWidth, c.width) << c.y;
    EXPECT_EQ(rule.FirstPos, 7);
    EXPECT_EQ(cursor, 7);
    EXPECT_EQ(rule.FlowBottom, c.y + 5);
  }
}

TEST_F(Rules, RulePixelsByKind) {
  const uint32_t shadow = ColorToRGB(clBtnShadow) & 0xFFFFFF;
  const uint32_t highlight = ColorToRGB(clBtnHighlight) & 0xFFFFFF;
  struct Case {
    const char* name;
    std::initializer_list<Attr> attributes;
    int32_t background;
    uint32_t top, bottom; // a pixel in the middle of the top and the bottom row
  };
  const Case cases[] = {
      {"engraved on white", {}, 0xFFFFFF, shadow, 0xC0C0C0},
      {"engraved on grey", {}, 0x808080, shadow, highlight},
      {"noshade", {{symNoshadeAttr, ""}}, 0xFFFFFF, 0x000000, 0x000000},
      {"coloured", {{symColorAttr, "#00FF00"}}, 0xFFFFFF, 0x00FF00, 0x00FF00},
  };
  for (const Case& c : cases) {
    doc->Clear();
    doc->BackgroundColor = c.background;
    auto attributes = Attrs(c.attributes);
    auto* rule = new THorzLine(doc.get(), Style("hr", {}), attributes.get());
    doc->AddSection(rule, 0);
    Layout(100);
    TBitmap bitmap;
    std::vector<uint32_t> px(100 * 6, 0xFFFFFF);
    bitmap.SetPixels(100, 6, px.data());
    doc->Draw(bitmap.GetCanvas(), RECT{0, 0, 100, 6}, 6000, 0, 0, 0, 0);
    const std::vector<uint32_t> out = bitmap.ReadPixels();
    EXPECT_EQ(out[50], c.top) << c.name;
    EXPECT_EQ(out[100 + 50], c.bottom) << c.name;
    EXPECT_EQ(out[200 + 50], 0xFFFFFFu) << c.name << ": two pixels thick";
  }
}

TEST_F(Rules, SizeOutOfRangeKeepsTheDefault) {
  const std::pair<const char*, int32_t> cases[] = {{"0", 2}, {"1", 1}, {"20", 20}, {"25", 2}};
  for (const auto& [size, height] : cases) {
    auto attributes = Attrs({{symSizeAttr, size}});
    THorzLine rule(doc.get(), Style("hr", {}), attributes.get());
    EXPECT_EQ(rule.RuleHeight, height) << size;
    std::unique_ptr<TSectionBase> copy(rule.Clone(doc.get()));
    EXPECT_EQ(static_cast<THorzLine*>(copy.get())->RuleHeight, height) << size;
  }
}

TEST_F(Rules, RuleAddsALineBreakToTheSelection) {
  auto attributes = Attrs({});
  THorzLine rule(doc.get(), Style("hr", {}), attributes.get());
  SelTextCount sink;
  doc->ClipSink = &sink;
  rule.CopySelection();
  doc->ClipSink = nullptr;
  EXPECT_EQ(sink.length, 2);
}

TEST_F(Rules, PageMarkerEndsThePrintedPageBelowItsTop) {
  struct Case {
    int32_t y;
    int32_t scrollY;
    int32_t cutBefore;
    int32_t cutAfter;
  };
  // clang-format off
  const Case cases[] = {
      {3, 0, 500, 500},  // within 5 pixels of the page top: no second cut
      {6, 0, 500, 6},
      {250, 0, 500, 250},
      {450, 0, 500, 500},  // below the page's clip rectangle
      {1003, 1000, 1080, 1080},
      {1100, 1000, 1080, 1080},  // below the cut already set
      {1050, 1000, 1080, 1050},
  };
  // clang-format on
  for (const Case& c : cases) {
    TPage marker(doc.get(), pdBlock);
    IndentManager indents;
    int32_t maxWidth = 0, cursor = 0;
    marker.Layout(&canvas, 0, c.y, 0, 0, 100, 0, 0, &indents, maxWidth, cursor);
    doc->ForPrinter = true;
    doc->ScrollY = c.scrollY;
    doc->PageCut = c.cutBefore;
    doc->PageBreakSet = false;
    marker.Draw(&canvas, RECT{0, 0, 100, 400}, &indents, 0, 0, 0);
    EXPECT_EQ(doc->PageCut, c.cutAfter) << c.y;
    EXPECT_EQ(doc->PageBreakSet, c.cutAfter != c.cutBefore) << c.y;
  }
  // On the screen a marker cuts nothing.
  doc->ForPrinter = false;
  doc->ScrollY = 0;
  doc->PageCut = 500;
  TPage marker(doc.get(), pdBlock);
  IndentManager indents;
  int32_t maxWidth = 0, cursor = 0;
  marker.Layout(&canvas, 0, 100, 0, 0, 100, 0, 0, &indents, maxWidth, cursor);
  marker.Draw(&canvas, RECT{0, 0, 100, 400}, &indents, 0, 0, 0);
  EXPECT_EQ(doc->PageCut, 500);
}

} // namespace
