// Animated GIF images: frames, timing and play counts on a virtual clock, copies that
// animate by themselves, the first-frame bitmap, and drawing through the mask.
#include "htmlview/GifAnimation.h"
#include "htmlview/tests/GifDecoderTestFiles.h"

#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace giftest;

namespace {

const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

Frame Solid(int w, int h, uint8_t colour, int delay = 0, int transparent = -1, int disposal = 0) {
  Frame f;
  f.width = w;
  f.height = h;
  f.pixels.assign(static_cast<size_t>(w * h), colour);
  f.hasControl = true;
  f.delay = delay;
  f.transparent = transparent;
  f.disposal = disposal;
  return f;
}

std::unique_ptr<TGIFImage> Decode(const std::string& bytes, bool& single) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return DecodeGifImage(single, &s);
}

std::unique_ptr<TGIFImage> Decode(const std::string& bytes) {
  bool single;
  return Decode(bytes, single);
}

// The window system's virtual clock (the tests run off-screen), started before use.
class Clock {
public:
  Clock() { WinDriver::ProcessMessages(); }
  void Advance(DWORD ms) { WinDriver::AdvanceClock(ms); }
};

std::string ThreeFrames(const std::string& netscape) {
  return Header(2, 2, kFour) + netscape + ImageBlock(Solid(2, 2, 0, 10)) +
         ImageBlock(Solid(2, 2, 1, 20)) + ImageBlock(Solid(2, 2, 2, 5)) + ";";
}

// Runs the animation with ticks every 10 ms until it stops (or 5 s pass); the frames
// shown after each change.
std::vector<int> Play(TGIFImage& image, Clock& clock) {
  std::vector<int> shown;
  image.SetRunning(true);
  for (int t = 0; t < 500 && image.GetRunning(); ++t) {
    clock.Advance(10);
    int before = image.GetFrameIndex();
    image.AdvanceOnTick(nullptr);
    if (image.GetFrameIndex() != before) shown.push_back(image.GetFrameIndex());
  }
  return shown;
}

} // namespace

TEST(GifAnimation, DecodesFramesAndTiming) {
  bool single = false;
  auto image = Decode(ThreeFrames(Netscape(2)), single);
  ASSERT_TRUE(image);
  EXPECT_FALSE(single);
  EXPECT_TRUE(image->IsAnimation);
  EXPECT_EQ(image->FrameCount, 3);
  EXPECT_EQ(image->CellWidth, 2);
  EXPECT_EQ(image->GetFrameIndex(), 1);
  EXPECT_EQ(image->GetFrameStrip()->GetWidth(), 6);
  EXPECT_FALSE(image->GetFrameStrip()->HasMask);

  // delays in hundredths of a second: 0, 1, 2 and 3 give 30 ms, 5 gives 50 ms
  struct Case {
    int hundredths, ms;
  };
  for (const Case& c :
       {Case{0, 30}, Case{1, 30}, Case{2, 30}, Case{3, 30}, Case{5, 50}, Case{12, 120}}) {
    auto one = Decode(Header(1, 1, kFour) + ImageBlock(Solid(1, 1, 0, c.hundredths)) + ";", single);
    ASSERT_TRUE(one);
    EXPECT_TRUE(single);
    EXPECT_EQ(one->Frames()[0].Delay, c.ms) << c.hundredths;
  }

  // play counts: without a repeat block once, 0 without end, n for n + 1 times
  struct Count {
    std::string block;
    int playCount;
  };
  for (const Count& c : {Count{"", 1}, Count{Netscape(0), 0}, Count{Netscape(2), 3}})
    EXPECT_EQ(Decode(ThreeFrames(c.block))->PlayCount, c.playCount);
}

TEST(GifAnimation, DamagedDataGivesNoImage) {
  bool single = false;
  EXPECT_EQ(Decode("GIF89a", single), nullptr);
  EXPECT_TRUE(single);
  EXPECT_EQ(Decode("not a gif at all"), nullptr);
  std::string tooLarge = Header(10000, 5000, kFour) + ImageBlock(Solid(1, 1, 0, 0, 0)) + ";";
  EXPECT_EQ(Decode(tooLarge), nullptr);
  EXPECT_EQ(LoadGifImageFile("/nonexistent/picture.gif", single), nullptr);
}

TEST(GifAnimation, PlaysItsRoundsOnTheClock) {
  Clock clock;
  // 3 frames of 100, 200 and 50 ms; without a repeat block: once, ending on frame 3
  auto once = Decode(ThreeFrames(""));
  EXPECT_EQ(Play(*once, clock), (std::vector<int>{2, 3}));
  EXPECT_EQ(once->GetFrameIndex(), 3);
  EXPECT_FALSE(once->GetRunning());

  auto thrice = Decode(ThreeFrames(Netscape(2)));
  EXPECT_EQ(Play(*thrice, clock), (std::vector<int>{2, 3, 1, 2, 3, 1, 2, 3}));

  // a frame changes only when its delay has passed
  auto timed = Decode(ThreeFrames(Netscape(0)));
  timed->SetRunning(true);
  clock.Advance(99);
  timed->AdvanceOnTick(nullptr);
  EXPECT_EQ(timed->GetFrameIndex(), 1);
  clock.Advance(1);
  timed->AdvanceOnTick(nullptr);
  EXPECT_EQ(timed->GetFrameIndex(), 2);
  EXPECT_EQ(timed->CurrentInterval, 200);
  // endless: still running after many rounds
  EXPECT_GT(Play(*timed, clock).size(), 30u);
  EXPECT_TRUE(timed->GetRunning());
  EXPECT_GT(timed->PlayRound, 10);
}

TEST(GifAnimation, CopiesAnimateByThemselvesAndShareTheStrip) {
  Clock clock;
  auto original = Decode(ThreeFrames(Netscape(0)));
  original->SetFrameIndex(3);
  auto copy = TGIFImage::Clone(*original);
  EXPECT_TRUE(copy->SharesStrip);
  EXPECT_EQ(copy->GetFrameStrip(), original->GetFrameStrip());
  EXPECT_EQ(copy->GetFrameIndex(), 1);
  EXPECT_TRUE(copy->Frames()[1].CopiedFrame);
  EXPECT_EQ(copy->Frames()[1].Delay, 200);
  copy->SetRunning(true);
  clock.Advance(100);
  copy->AdvanceOnTick(nullptr);
  EXPECT_EQ(copy->GetFrameIndex(), 2);
  EXPECT_EQ(original->GetFrameIndex(), 3);
  // the copy still draws after the original is gone
  original.reset();
  TBitmap target;
  std::vector<uint32_t> white(4, 0xFFFFFF);
  target.SetPixels(2, 2, white.data());
  copy->Draw(target.GetCanvas(), 0, 0, 2, 2);
  EXPECT_EQ(target.ReadPixels()[0], 0x00FF00u);
}

TEST(GifAnimation, FrameIndexWrapsAround) {
  auto image = Decode(ThreeFrames(""));
  struct Case {
    int value, expected;
  };
  for (const Case& c : {Case{2, 2}, Case{4, 1}, Case{0, 3}, Case{-5, 3}, Case{3, 3}}) {
    image->SetFrameIndex(c.value);
    EXPECT_EQ(image->GetFrameIndex(), c.expected) << c.value;
  }
}

TEST(GifAnimation, FirstFrameBitmapAndMask) {
  // frame 1: left half transparent; frame 2 blue
  Frame a;
  a.width = 2;
  a.height = 1;
  a.pixels = {3, 0};
  a.hasControl = true;
  a.transparent = 3;
  std::string file = Header(2, 1, kFour) + ImageBlock(a) + ImageBlock(Solid(2, 1, 2)) + ";";
  auto image = Decode(file);
  ASSERT_TRUE(image);
  TBitmap* first = image->GetFirstFrameBitmap();
  EXPECT_EQ(first, image->GetFirstFrameBitmap());
  EXPECT_EQ(first->GetWidth(), 2);
  EXPECT_EQ(first->ReadPixels(), (std::vector<uint32_t>{0, 0xFF0000}));
  EXPECT_FALSE(first->GetTransparent());
  TBitmap* mask = image->GetFirstFrameMask();
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->GetWidth(), 2);
  EXPECT_TRUE(mask->GetMonochrome());
  EXPECT_EQ(mask->ReadPixels(), (std::vector<uint32_t>{0xFFFFFF, 0}));

  auto opaque = Decode(ThreeFrames(""));
  EXPECT_EQ(opaque->GetFirstFrameMask(), nullptr);
}

TEST(GifAnimation, DrawsFramesThroughTheMask) {
  // 8 x 8 screen: frame 1 a red ring with a transparent middle (disposal 2), frame 2 a
  // green square in the middle; the second frame shows the first one's area as
  // transparent and only the green square
  Frame ring;
  ring.width = ring.height = 8;
  ring.hasControl = true;
  ring.transparent = 3;
  ring.disposal = 2;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      ring.pixels.push_back(x < 2 || x > 5 || y < 2 || y > 5 ? 0 : 3);
  Frame square = Solid(4, 4, 1);
  square.left = square.top = 2;
  auto image = Decode(Header(8, 8, kFour) + ImageBlock(ring) + ImageBlock(square) + ";");
  ASSERT_TRUE(image);
  ASSERT_TRUE(image->GetFrameStrip()->HasMask);

  TBitmap target;
  std::vector<uint32_t> grey(48 * 24, 0xC0C0C0);
  target.SetPixels(48, 24, grey.data());
  image->Draw(target.GetCanvas(), 0, 0, 24, 24);
  image->SetFrameIndex(2);
  image->Draw(target.GetCanvas(), 24, 0, 24, 24);
  EXPECT_EQ(image->LastRect.left, 24);
  EXPECT_EQ(image->LastRect.right, 48);
  const std::vector<uint32_t> drawn = target.ReadPixels();
  SavePictureToLookAt("gif_animation_frames", drawn, 48, 24);
  auto at = [&](int x, int y) { return drawn[static_cast<size_t>(y * 48 + x)]; };
  EXPECT_EQ(at(1, 1), 0xFF0000u);   // ring
  EXPECT_EQ(at(12, 12), 0xC0C0C0u); // hole: background shows
  EXPECT_EQ(at(25, 1), 0xC0C0C0u);  // frame 2: the ring's area is transparent
  EXPECT_EQ(at(36, 12), 0x00FF00u); // the square

  image->DrawEnabled = false;
  std::vector<uint32_t> white(4, 0xFFFFFF);
  TBitmap other;
  other.SetPixels(2, 2, white.data());
  image->Draw(other.GetCanvas(), 0, 0, 2, 2);
  EXPECT_EQ(other.ReadPixels()[0], 0xFFFFFFu);
}

TEST(GifAnimation, MaskedBitmapDrawnThroughTheCanvasKeepsTheBackgroundWhereTransparent) {
  // A 4 x 2 bitmap, red on the left half and blue on the right; its mask makes the top
  // row's middle two pixels and the bottom-left pixel transparent (white).
  ThtBitmap bitmap;
  const std::vector<uint32_t> colours = {0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF,
                                         0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
  bitmap.SetPixels(4, 2, colours.data());
  bitmap.MaskBitmap = std::make_unique<TBitmap>();
  const std::vector<uint32_t> mask = {0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0};
  bitmap.MaskBitmap->SetPixels(4, 2, mask.data());
  bitmap.MaskBitmap->SetMonochrome(true);
  bitmap.HasMask = true;

  // The framework's canvas draws any graphic through the graphic's own Draw: at its own
  // size at (1, 1), and stretched to twice its size at (10, 0).
  TBitmap target;
  std::vector<uint32_t> green(20 * 6, 0x00A000);
  target.SetPixels(20, 6, green.data());
  target.GetCanvas()->Draw(1, 1, &bitmap);
  target.GetCanvas()->StretchDraw(RECT{10, 0, 18, 4}, &bitmap);
  const std::vector<uint32_t> drawn = target.ReadPixels();
  SavePictureToLookAt("masked_bitmap_drawn", drawn, 20, 6);
  auto at = [&](int x, int y) { return drawn[static_cast<size_t>(y * 20 + x)]; };
  const uint32_t r = 0xFF0000, b = 0x0000FF, g = 0x00A000;
  const std::vector<uint32_t> row1 = {g, r, g, g, b, g}, row2 = {g, g, r, b, b, g};
  for (int x = 0; x < 6; ++x) {
    EXPECT_EQ(at(x, 0), g) << x;
    EXPECT_EQ(at(x, 1), row1[static_cast<size_t>(x)]) << x;
    EXPECT_EQ(at(x, 2), row2[static_cast<size_t>(x)]) << x;
    EXPECT_EQ(at(x, 3), g) << x;
  }
  // Stretched, each source pixel covers 2 x 2.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const size_t i = static_cast<size_t>((y / 2) * 4 + x / 2);
      EXPECT_EQ(at(10 + x, y), mask[i] ? g : colours[i]) << x << "," << y;
    }
  EXPECT_EQ(at(18, 0), g);

  // Without its mask the whole bitmap is copied.
  bitmap.HasMask = false;
  target.GetCanvas()->Draw(1, 3, &bitmap);
  EXPECT_EQ(target.GetCanvas()->GetPixel(2, 3), static_cast<TColor>(RGB(255, 0, 0)));
  EXPECT_EQ(target.GetCanvas()->GetPixel(1, 4), static_cast<TColor>(RGB(255, 0, 0)));
}
