// Drawing primitives: border styles against a stored picture, the exact pixels of the
// thin cases, frames, Darker, bitmap regions and buffers.
#include "htmlview/HtmlBase.h"

#include "htmlview/CssStyle.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const std::string kPicture = std::string(VELLUMOR_SOURCE_DIR) + "/htmlview/tests/data/borders.png";

std::unique_ptr<TBitmap> Canvas(int w, int h, uint32_t colour = 0xFFFFFF) {
  auto b = std::make_unique<TBitmap>();
  std::vector<uint32_t> px(static_cast<size_t>(w * h), colour);
  b->SetPixels(w, h, px.data());
  return b;
}

uint32_t At(TBitmap& b, int x, int y) {
  return b.ReadPixels()[static_cast<size_t>(y * b.GetWidth() + x)];
}

// Every border style, each in a box of its own, at widths 1, 2, 5 and 8; drawn through
// Clip when one is given.
std::unique_ptr<TBitmap> AllStyles(const RECT* clip = nullptr) {
  const uint8_t styles[] = {bssSolid, bssInset,  bssOutset, bssGroove,
                            bssRidge, bssDashed, bssDotted, bssDouble};
  const int widths[] = {1, 2, 5, 8};
  auto b = Canvas(8 * 70 + 10, 4 * 70 + 10);
  HRGN region = clip ? CreateRectRgnIndirect(clip) : nullptr;
  if (region) SelectClipRgn(b->GetCanvas()->GetHandle(), region);
  for (int s = 0; s < 8; ++s)
    for (int k = 0; k < 4; ++k) {
      const int w = widths[k];
      RECT outer{10 + s * 70, 10 + k * 70, 10 + s * 70 + 60, 10 + k * 70 + 60};
      RECT inner{outer.left + w, outer.top + w, outer.right - w, outer.bottom - w};
      DrawBorder(b->GetCanvas(), outer, inner, MakeColours(0x0000C0, 0x00A000, 0xC00000, 0x808000),
                 PackStyles(styles[s], styles[s], styles[s], styles[s]), 0xE0E0E0, false);
    }
  if (region) {
    SelectClipRgn(b->GetCanvas()->GetHandle(), nullptr);
    DeleteObject(region);
  }
  return b;
}

} // namespace

TEST(HtmlBaseDrawing, BorderStylesMatchTheStoredPicture) {
  auto drawn = AllStyles();
  EXPECT_TRUE(
      MatchesStoredPicture(drawn->ReadPixels(), drawn->GetWidth(), drawn->GetHeight(), kPicture));
}

TEST(HtmlBaseDrawing, BordersDrawnThroughSmallClipsPieceTogetherTheWhole) {
  // Clips of 53 x 31 pixels, which cut dashes, dots, corners and diagonals anywhere: the
  // pixels inside each are those of the whole drawing, and none outside is touched.
  const auto whole = AllStyles();
  const std::vector<uint32_t> want = whole->ReadPixels();
  const int w = whole->GetWidth(), h = whole->GetHeight();
  std::vector<uint32_t> pieced(want.size(), 0);
  for (int top = 0; top < h; top += 31)
    for (int left = 0; left < w; left += 53) {
      const RECT clip{left, top, std::min(left + 53, w), std::min(top + 31, h)};
      const std::vector<uint32_t> part = AllStyles(&clip)->ReadPixels();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t i = static_cast<size_t>(y * w + x);
          if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            pieced[i] = part[i];
          else
            ASSERT_EQ(part[i] & 0xFFFFFF, 0xFFFFFFu)
                << x << "," << y << " drawn outside " << left << "," << top;
        }
    }
  int differing = 0;
  for (size_t i = 0; i < want.size(); ++i)
    differing += (want[i] & 0xFFFFFF) != (pieced[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0);
}

TEST(HtmlBaseDrawing, AVeryWideBorderMeetsItsNeighbourOnTheDiagonal) {
  // Sides 40,000 pixels wide: the left side red below the corner's diagonal, the top green
  // above it, as for a narrow border.
  auto b = Canvas(300, 200);
  DrawBorder(b->GetCanvas(), RECT{10, 10, 80060, 80060}, RECT{40010, 40010, 40060, 40060},
             MakeColours(clRed, clLime, clBlue, clYellow),
             PackStyles(bssSolid, bssSolid, bssSolid, bssSolid), clNone, false);
  EXPECT_EQ(At(*b, 5, 100), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 20, 150), 0xFF0000u);
  EXPECT_EQ(At(*b, 150, 20), 0x00FF00u);
  EXPECT_EQ(At(*b, 290, 190), 0x00FF00u);
  EXPECT_EQ(At(*b, 100, 190), 0xFF0000u);
}

TEST(HtmlBaseDrawing, ThinBordersAreExactLines) {
  const uint32_t R = 0xFF0000, W = 0xFFFFFF;
  // a 1-pixel solid left side: the outer left X from the outer top to the inner bottom
  auto b = Canvas(12, 12);
  DrawBorder(b->GetCanvas(), RECT{2, 2, 10, 10}, RECT{3, 2, 10, 10}, MakeColours(clRed, 0, 0, 0),
             PackStyles(bssSolid, bssNone, bssNone, bssNone), clNone, false);
  for (int y = 0; y < 12; ++y)
    EXPECT_EQ(At(*b, 2, y), y >= 2 && y < 10 ? R : W) << y;
  EXPECT_EQ(At(*b, 3, 5), W);

  // groove of width 2: two 1-pixel lines per side, the outer darker on left and top
  auto g = Canvas(12, 12);
  DrawBorder(g->GetCanvas(), RECT{1, 1, 11, 11}, RECT{3, 3, 9, 9},
             MakeColours(clWhite, clWhite, clWhite, clWhite),
             PackStyles(bssGroove, bssGroove, bssGroove, bssGroove), clNone, false);
  EXPECT_EQ(At(*g, 1, 5), 0xBFBFBFu);
  EXPECT_EQ(At(*g, 2, 5), W);
  EXPECT_EQ(At(*g, 9, 5), 0xBFBFBFu);
  EXPECT_EQ(At(*g, 10, 5), W);
  EXPECT_EQ(At(*g, 5, 1), 0xBFBFBFu);
  EXPECT_EQ(At(*g, 5, 9), 0xBFBFBFu);

  // double of width 5: thirds of 2, 1 and 2 pixels
  auto d = Canvas(20, 20);
  DrawBorder(d->GetCanvas(), RECT{0, 0, 20, 20}, RECT{5, 5, 15, 15}, MakeColours(0, 0, 0, 0),
             PackStyles(bssDouble, bssDouble, bssDouble, bssDouble), clNone, false);
  std::vector<uint32_t> row;
  for (int x = 0; x < 6; ++x)
    row.push_back(At(*d, x, 10));
  EXPECT_EQ(row, (std::vector<uint32_t>{0, 0, W, 0, 0, W}));
}

TEST(HtmlBaseDrawing, DarkerAndPacking) {
  EXPECT_EQ(Darker(clWhite), static_cast<TColor>(0xBFBFBF));
  EXPECT_EQ(Darker(0x02000000 | 0x000064), static_cast<TColor>(0x00004B));
  const COLORREF face = ColorToRGB(clBtnFace);
  EXPECT_EQ(Darker(clBtnFace),
            static_cast<TColor>(RGB(static_cast<int>(std::nearbyint(GetRValue(face) * 0.75)),
                                    static_cast<int>(std::nearbyint(GetGValue(face) * 0.75)),
                                    static_cast<int>(std::nearbyint(GetBValue(face) * 0.75)))));
  EXPECT_EQ(PackStyles(1, 2, 3, 4), 0x04030201u);
}

TEST(HtmlBaseDrawing, FramesAndFills) {
  auto b = Canvas(20, 20);
  TCanvas* c = b->GetCanvas();
  FillRectangle(c, 2, 2, 6, 6, clRed);
  EXPECT_EQ(At(*b, 2, 2), 0xFF0000u);
  EXPECT_EQ(At(*b, 6, 6), 0xFFFFFFu);
  EXPECT_EQ(c->GetBrush()->GetColor(), clWhite);

  auto f = Canvas(20, 20);
  ThinFrame(f->GetCanvas(), 2, 2, 10, 10, clRed, clBlue, true);
  EXPECT_EQ(At(*f, 2, 5), 0xFF0000u);  // left in colour A
  EXPECT_EQ(At(*f, 5, 2), 0xFF0000u);  // top
  EXPECT_EQ(At(*f, 10, 5), 0x0000FFu); // right in colour B
  EXPECT_EQ(At(*f, 5, 10), 0x0000FFu); // bottom

  auto three = Canvas(20, 20);
  Draw3DFrame(three->GetCanvas(), 5, 5, 14, 14, clWhite, clBlack, false, 3);
  EXPECT_EQ(At(*three, 3, 8), 0u); // sunken: left dark, 3 pixels from X 3
  EXPECT_EQ(At(*three, 5, 8), 0u);
  EXPECT_EQ(At(*three, 6, 8), 0xFFFFFFu); // inside
  EXPECT_EQ(At(*three, 16, 8), 0xFFFFFFu);

  auto control = Canvas(20, 20, 0x123456);
  FormControlFrame(control->GetCanvas(), 2, 2, 12, 12, true, false, false, clYellow);
  EXPECT_EQ(At(*control, 6, 6), 0xFFFF00u);
  EXPECT_EQ(At(*control, 2, 6), 0xC0C0C0u);
}

TEST(HtmlBaseDrawing, ClipRectangle) {
  auto b = Canvas(20, 20);
  TCanvas* c = b->GetCanvas();
  HRGN oldRegion = nullptr, newRegion = nullptr;
  SetClipRect(c, RECT{5, 5, 10, 10}, false, oldRegion, newRegion);
  EXPECT_EQ(oldRegion, nullptr);
  FillRectangle(c, 0, 0, 20, 20, clRed);
  EXPECT_EQ(At(*b, 4, 4), 0xFFFFFFu);
  EXPECT_EQ(At(*b, 5, 5), 0xFF0000u);
  // a second clip is cut to the first
  HRGN old2 = nullptr, new2 = nullptr;
  SetClipRect(c, RECT{8, 0, 20, 20}, false, old2, new2);
  ASSERT_NE(old2, nullptr);
  FillRectangle(c, 0, 0, 20, 20, clBlue);
  EXPECT_EQ(At(*b, 8, 8), 0x0000FFu);
  EXPECT_EQ(At(*b, 12, 12), 0xFFFFFFu);
  SelectClipRgn(c->GetHandle(), old2);
  DeleteObject(old2);
  DeleteObject(new2);
  SelectClipRgn(c->GetHandle(), nullptr);
  DeleteObject(newRegion);
}

TEST(HtmlBaseDrawing, RegionFromBitmap) {
  auto b = Canvas(6, 3);
  XFORM identity{1, 0, 0, 1, 0, 0};
  EXPECT_EQ(RegionFromBitmap(b.get(), identity, clWhite), nullptr);
  FillRectangle(b->GetCanvas(), 1, 1, 4, 2, clRed);
  HRGN r = RegionFromBitmap(b.get(), identity, clWhite);
  ASSERT_NE(r, nullptr);
  RECT box{};
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 1);
  EXPECT_EQ(box.right, 4);
  EXPECT_EQ(box.bottom, 2);
  DeleteObject(r);
  XFORM twice{2, 0, 0, 2, 10, 0};
  r = RegionFromBitmap(b.get(), twice, clWhite);
  GetRgnBox(r, &box);
  EXPECT_EQ(box.left, 12);
  EXPECT_EQ(box.right, 18);
  DeleteObject(r);
  // more than one batch of rectangles: a checkerboard of 100 x 60
  std::vector<uint32_t> px(100 * 60);
  for (int i = 0; i < 6000; ++i)
    px[static_cast<size_t>(i)] = ((i % 100) + (i / 100)) % 2 ? 0xFFFFFF : 0;
  TBitmap checker;
  checker.SetPixels(100, 60, px.data());
  r = RegionFromBitmap(&checker, identity, clWhite);
  EXPECT_TRUE(PtInRegion(r, 0, 0));
  EXPECT_FALSE(PtInRegion(r, 1, 0));
  EXPECT_TRUE(PtInRegion(r, 99, 59));
  DeleteObject(r);
}

TEST(HtmlBaseDrawing, BuffersAndMaskedDrawing) {
  for (int32_t size : {0, 65279, 65280, 1 << 20}) {
    AllocRec* rec = AllocateBuffer(size);
    EXPECT_EQ(rec->size, size);
    FreeBuffer(rec);
  }
  auto target = Canvas(4, 2, 0x808080);
  auto image = Canvas(2, 1, 0xFF0000);
  std::vector<uint32_t> m = {0, 0xFFFFFF};
  TBitmap mask;
  mask.SetPixels(2, 1, m.data());
  StretchDrawMasked(target->GetCanvas()->GetHandle(), image.get(), &mask, 0, 0, 4, 2);
  EXPECT_EQ(target->ReadPixels(), (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x808080, 0x808080,
                                                         0xFF0000, 0xFF0000, 0x808080, 0x808080}));
}

TEST(HtmlBaseDrawing, PrintsPlainAndMaskedBitmaps) {
  const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0, P = 0x808080;
  // a 2 x 2 picture; its mask leaves out the top-right and bottom-left pixels
  TBitmap image, mask;
  const uint32_t px[] = {R, G, B, R};
  const uint32_t mk[] = {K, W, W, K};
  image.SetPixels(2, 2, px);
  mask.SetPixels(2, 2, mk);

  auto page = Canvas(8, 4, P);
  PrintBitmap(page->GetCanvas(), 0, 0, 4, 4, image.GetHandle());
  EXPECT_EQ(At(*page, 0, 0), R);
  EXPECT_EQ(At(*page, 3, 0), G);
  EXPECT_EQ(At(*page, 0, 3), B);
  EXPECT_EQ(At(*page, 4, 0), P);

  // the whole picture through its mask, and its second row alone as a band
  auto masked = Canvas(8, 4, P);
  PrintMaskedBitmap(masked->GetCanvas(), 0, 0, 4, 4, &image, &mask, 0, 2);
  PrintMaskedBitmap(masked->GetCanvas(), 4, 0, 4, 2, &image, &mask, 1, 1);
  EXPECT_EQ(At(*masked, 1, 1), R);
  EXPECT_EQ(At(*masked, 3, 0), P); // left out
  EXPECT_EQ(At(*masked, 0, 3), P); // left out
  EXPECT_EQ(At(*masked, 3, 3), R);
  EXPECT_EQ(At(*masked, 4, 0), P); // the band's first pixel is left out
  EXPECT_EQ(At(*masked, 7, 1), R);
  EXPECT_EQ(At(*masked, 5, 3), P); // below the band nothing is drawn
  // the clipping is restored afterwards
  FillRectangle(masked->GetCanvas(), 0, 0, 8, 4, clBlack);
  EXPECT_EQ(At(*masked, 3, 0), K);

  // nothing without rows
  auto untouched = Canvas(4, 4, P);
  PrintMaskedBitmap(untouched->GetCanvas(), 0, 0, 4, 4, &image, &mask, 0, 0);
  PrintBitmap(untouched->GetCanvas(), 0, 0, 4, 4, nullptr);
  EXPECT_EQ(untouched->ReadPixels(), std::vector<uint32_t>(16, P));
}
