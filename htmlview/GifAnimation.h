// Animated GIF images as the viewer draws them: all frames side by side in one strip
// bitmap with an optional transparency mask, the timing of each frame, and the stepping
// through the frames on the ticks of the document's animation timer. A GIF with one
// frame is used by the image loader only for its first-frame bitmap and mask.
#pragma once

#include "htmlview/GifDecoder.h"

#include "platform/framework/Controls.h"
#include "platform/framework/Graphics.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A bitmap with a transparency mask (white = transparent, black = opaque).
class ThtBitmap : public TBitmap {
public:
  // Draws the whole bitmap stretched into r.
  void Draw(TCanvas* canvas, const RECT& r) override;
  // Draws sourceRect of the bitmap stretched into destRect, through the mask when it has
  // one, else with the canvas's copy mode.
  void StretchDrawPart(TCanvas* canvas, const RECT& destRect, const RECT& sourceRect);

  std::unique_ptr<TBitmap> MaskBitmap;
  bool HasMask = false;
};

// One frame: its rectangle on the logical screen, delay in milliseconds and disposal.
struct TgfFrame {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t Delay = 0;
  uint8_t Disposal = 0;
  bool CopiedFrame = false;
};

class TGIFImage : public TPersistent {
public:
  TGIFImage();
  ~TGIFImage() override;

  // A copy that shares Source's strip and starts at frame 1 of round 1, so that every
  // image element that shows the same GIF animates by itself.
  static std::unique_ptr<TGIFImage> Clone(const TGIFImage& source);

  // Draws the current frame stretched into (x, y, x + width, y + height).
  void Draw(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height);
  // One tick of the animation timer: moves to the next frame when the current one has
  // had its time, and invalidates where the image was last drawn in control's window.
  void AdvanceOnTick(TWinControl* control);
  bool GetRunning() const { return FRunning; }
  void SetRunning(bool value);
  int32_t GetFrameIndex() const { return FFrameIndex; }
  // Above FrameCount gives 1; 0 or below gives FrameCount.
  void SetFrameIndex(int32_t value);
  // The first frame as a plain bitmap (made once, owned by the image).
  TBitmap* GetFirstFrameBitmap();
  // The first frame's mask, or null without transparency.
  TBitmap* GetFirstFrameMask();

  int32_t GetWidth() const { return CellWidth; }
  int32_t GetHeight() const { return CellHeight; }
  ThtBitmap* GetFrameStrip() const { return FFrameStrip.get(); }
  const std::vector<TgfFrame>& Frames() const { return FFrameList; }

  bool IsAnimation = false;
  int32_t CellWidth = 0, CellHeight = 0;
  int32_t FrameCount = 0;
  int32_t PlayCount = 0; // 0: without end
  int32_t PlayRound = 1;
  bool HasTransparency = false;
  bool DrawEnabled = true;
  bool Shown = false;
  bool SharesStrip = false;
  RECT LastRect{0, 0, 0, 0};
  uint32_t LastChangeTime = 0;
  int32_t CurrentInterval = 0;

private:
  friend std::unique_ptr<TGIFImage> DecodeGifImage(bool& singleFrame, TStream* stream);

  int32_t FFrameIndex = 1;
  bool FRunning = false;
  // The strip is shared by an image and its copies and freed with the last of them.
  std::shared_ptr<ThtBitmap> FFrameStrip;
  std::vector<TgfFrame> FFrameList;
  std::unique_ptr<TBitmap> FFirstFrameBitmap;
  std::unique_ptr<TBitmap> FFirstFrameMask;
};

// Decodes a GIF stream; null on any failure (nothing is raised). SingleFrame is set to
// whether the GIF has fewer than two frames.
std::unique_ptr<TGIFImage> DecodeGifImage(bool& singleFrame, TStream* stream);
// The same for a file opened for reading; null when it cannot be opened or decoded.
std::unique_ptr<TGIFImage> LoadGifImageFile(const std::string& fileName, bool& singleFrame);
