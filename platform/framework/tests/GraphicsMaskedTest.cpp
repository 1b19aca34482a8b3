// The transparent stretch copy: mask-white pixels leave the destination, mask-black
// pixels show the picture, stretched, and the source picture stays as it was.
#include "platform/framework/GraphicsMasked.h"
#include "platform/framework/Graphics.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> Pixels(TBitmap& b) {
  std::vector<uint32_t> v;
  for (int y = 0; y < b.GetHeight(); ++y) v.insert(v.end(), b.GetScanLine(y), b.GetScanLine(y) + b.GetWidth());
  return v;
}

} // namespace

TEST(GraphicsMasked, TransparentStretchBlt) {
  const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0;
  // a 3 x 1 source of which the part from x 1 on is drawn: G opaque, B transparent
  TBitmap picture, mask, dest;
  const uint32_t pic[] = {R, G, B};
  const uint32_t msk[] = {K, K, W};
  picture.SetPixels(3, 1, pic);
  mask.SetPixels(3, 1, msk);
  std::vector<uint32_t> grey(4 * 2, 0x808080);
  dest.SetPixels(4, 2, grey.data());
  ASSERT_TRUE(TransparentStretchBlt(dest.GetCanvas()->GetHandle(), 0, 0, 4, 2,
                                    picture.GetCanvas()->GetHandle(), 1, 0, 2, 1,
                                    mask.GetCanvas()->GetHandle(), 1, 0));
  EXPECT_EQ(Pixels(dest), (std::vector<uint32_t>{G, G, 0x808080, 0x808080, G, G, 0x808080, 0x808080}));
  EXPECT_EQ(Pixels(picture), (std::vector<uint32_t>{R, G, B}));
}
