// Animated GIF images: decoding into a strip with frames, drawing a frame, stepping on
// timer ticks, and copies that share the strip.
#include "htmlview/GifAnimation.h"

#include "htmlview/Dither.h"
#include "htmlview/HtmlPlatform.h"

#include "platform/rtl/WinBase.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// ThtBitmap

void ThtBitmap::Draw(TCanvas* canvas, const RECT& r) {
  StretchDrawPart(canvas, r, RECT{0, 0, GetWidth(), GetHeight()});
}

// The palette, stretch mode and blit all act on the same device context, so the palette must be
// realized and the mode set before either blit runs. Only the palette is put back afterwards; the
// stretch mode stays changed.
void ThtBitmap::StretchDrawPart(TCanvas* canvas, const RECT& destRect, const RECT& sourceRect) {
  if (Empty()) return;
  HDC dc = canvas->GetHandle();
  HPALETTE oldPalette = nullptr;
  if (HPALETTE palette = GetPalette()) {
    oldPalette = SelectPalette(dc, palette, TRUE);
    RealizePalette(dc);
  }
  const TPixelFormat format = GetPixelFormat();
  const bool fewColours = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) <= 8;
  if (fewColours && (format == TPixelFormat::pf15bit || format == TPixelFormat::pf16bit ||
                     format == TPixelFormat::pf24bit || format == TPixelFormat::pf32bit)) {
    // HALFTONE blends source pixels through a brush pattern, so the brush origin has to be set
    // again after this mode is chosen, or the pattern can be misaligned.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
  } else if (format != TPixelFormat::pf1bit) {
    // Dropped rows and columns keep exact source colours. One-bit bitmaps skip this and use
    // whatever mode the context already has.
    SetStretchBltMode(dc, COLORONCOLOR);
  }
  const int w = destRect.right - destRect.left, h = destRect.bottom - destRect.top;
  const int sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
  HDC src = GetCanvas()->GetHandle();
  // The mask is read at the same source rectangle as the picture, so it must have the strip's
  // layout, cell for cell. The canvas's copy mode counts only in the unmasked branch.
  if (HasMask && MaskBitmap)
    TransparentStretchBlt(dc, destRect.left, destRect.top, w, h, src, sourceRect.left,
                          sourceRect.top, sw, sh, MaskBitmap->GetCanvas()->GetHandle(),
                          sourceRect.left, sourceRect.top);
  else
    StretchBlt(dc, destRect.left, destRect.top, w, h, src, sourceRect.left, sourceRect.top, sw, sh,
               canvas->CopyMode);
  if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
}

// ---------------------------------------------------------------------------
// TGIFImage

TGIFImage::TGIFImage() = default;
TGIFImage::~TGIFImage() = default;

std::unique_ptr<TGIFImage> DecodeGifImage(bool& singleFrame, TStream* stream) {
  // Set before anything can fail, so a stream that cannot be read reports a single frame. If
  // BuildStrip fails later, the result is null but singleFrame already holds the real answer.
  singleFrame = true;
  try {
    TGif gif;
    gif.ReadStream(stream);
    auto image = std::make_unique<TGIFImage>();
    image->FrameCount = gif.CountImages();
    image->IsAnimation = image->FrameCount > 1;
    singleFrame = image->FrameCount < 2;
    image->CellWidth = gif.ScreenWidth();
    image->CellHeight = gif.ScreenHeight();
    const int32_t repeat = gif.RepeatCount();
    // Turns a count of repeats into a count of rounds: -1 (no repeat block) gives 1, 0 stays 0 for
    // endless, and 3 gives 4, the first showing plus three repeats.
    image->PlayCount = repeat < 0 ? 1 : repeat == 0 ? 0 : repeat + 1;
    image->HasTransparency = gif.HasTransparency();

    auto strip = std::make_shared<ThtBitmap>();
    gif.BuildStrip(strip.get(), &strip->MaskBitmap);
    strip->HasMask = strip->MaskBitmap != nullptr;
    // the strip draws with the viewer's palette (there is one on 8-bit screens only)
    strip->SetPalette(CopyPalette(ScreenPalette()));
    image->FFrameStrip = std::move(strip);

    for (int32_t i = 0; i < image->FrameCount; ++i) {
      TgfFrame f;
      f.Disposal = static_cast<uint8_t>(gif.FrameDisposal(i));
      f.Left = gif.FrameLeft(i);
      f.Top = gif.FrameTop(i);
      f.Width = gif.FrameWidth(i);
      f.Height = gif.FrameHeight(i);
      f.Delay = 10 * gif.FrameDelay(i);
      // Delays are multiples of 10 ms here, so this lifts 10 and 20 to 30 and leaves 30 and above
      // alone.
      if (f.Delay <= 28) f.Delay = 30;
      image->FFrameList.push_back(f);
    }
    return image;
  } catch (const Exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<TGIFImage> LoadGifImageFile(const std::string& fileName, bool& singleFrame) {
  try {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    return DecodeGifImage(singleFrame, &file);
  } catch (const Exception&) {
    return nullptr;
  }
}

// The running flag, last rectangle, timing and first-frame bitmaps are not taken over, so a copy
// stands still until SetRunning(true).
std::unique_ptr<TGIFImage> TGIFImage::Clone(const TGIFImage& source) {
  auto copy = std::make_unique<TGIFImage>();
  copy->IsAnimation = source.IsAnimation;
  copy->CellWidth = source.CellWidth;
  copy->CellHeight = source.CellHeight;
  copy->FrameCount = source.FrameCount;
  copy->PlayCount = source.PlayCount;
  copy->HasTransparency = source.HasTransparency;
  copy->DrawEnabled = source.DrawEnabled;
  copy->FFrameStrip = source.FFrameStrip;
  copy->SharesStrip = true;
  for (TgfFrame f : source.FFrameList) {
    f.CopiedFrame = true;
    copy->FFrameList.push_back(f);
  }
  copy->FFrameIndex = 1;
  copy->PlayRound = 1;
  return copy;
}

void TGIFImage::Draw(TCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height) {
  // Recorded even when nothing is drawn, because AdvanceOnTick invalidates this rectangle.
  LastRect = RECT{x, y, x + width, y + height};
  SetStretchBltMode(canvas->GetHandle(), COLORONCOLOR);
  if (!DrawEnabled || FrameCount <= 0 || !FFrameStrip) return;
  canvas->CopyMode = SRCCOPY;
  FFrameStrip->StretchDrawPart(
      canvas, LastRect,
      RECT{(FFrameIndex - 1) * CellWidth, 0, FFrameIndex * CellWidth, CellHeight});
}

void TGIFImage::AdvanceOnTick(TWinControl* control) {
  if (!FRunning) return;
  const uint32_t now = timeGetTime();
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // is 32 ms. A late tick still moves one frame only, and the next delay counts from now.
  if (now - LastChangeTime < static_cast<uint32_t>(std::max(0, CurrentInterval))) return;
  LastChangeTime = now;
  if (FFrameIndex == FrameCount) {
    // With PlayCount 2, the first pass ends with PlayRound 1 and goes on; the second ends with 2
    // and stops, leaving the last frame showing.
    if (PlayCount > 0 && PlayRound >= PlayCount) {
      FRunning = false;
      return;
    }
    ++PlayRound;
  }
  ++FFrameIndex;
  if (FFrameIndex > FrameCount || FFrameIndex <= 0) FFrameIndex = 1;
  // Erasing the background keeps the old frame from showing through the new one's transparent
  // pixels.
  if (control && control->HandleAllocated()) InvalidateRect(control->GetHandle(), &LastRect, TRUE);
  CurrentInterval = std::max(1, FFrameList[static_cast<size_t>(FFrameIndex - 1)].Delay);
}

void TGIFImage::SetRunning(bool value) {
  if (value == FRunning) return;
  FRunning = value;
  if (value && FrameCount > 1) {
    // The current frame gets its full delay again from this moment. Frame and round are kept, so a
    // stopped animation resumes where it stood.
    CurrentInterval = std::max(1, FFrameList[static_cast<size_t>(FFrameIndex - 1)].Delay);
    LastChangeTime = timeGetTime();
  }
}

// Leaves the timing alone: while running, the new frame lasts for what remains of the interval
// already under way.
void TGIFImage::SetFrameIndex(int32_t value) {
  if (value == FFrameIndex) return;
  if (value > FrameCount)
    value = 1;
  else if (value <= 0)
    value = FrameCount;
  FFrameIndex = value;
}

TBitmap* TGIFImage::GetFirstFrameBitmap() {
  if (!FFirstFrameBitmap && FFrameStrip) {
    FFirstFrameBitmap = std::make_unique<TBitmap>();
    FFirstFrameBitmap->Assign(FFrameStrip.get());
    // Frame 1 is the strip's leftmost cell, so narrowing the copy cuts off all later frames.
    FFirstFrameBitmap->SetWidth(CellWidth);
    if (FFrameStrip->HasMask && FFrameStrip->MaskBitmap) {
      FFirstFrameMask = std::make_unique<TBitmap>();
      FFirstFrameMask->Assign(FFrameStrip->MaskBitmap.get());
      FFirstFrameMask->SetWidth(CellWidth);
    }
    FFirstFrameBitmap->SetTransparent(false);
  }
  return FFirstFrameBitmap.get();
}

TBitmap* TGIFImage::GetFirstFrameMask() {
  if (!HasTransparency) return nullptr;
  // The mask is made together with the first-frame bitmap, so asking for that bitmap fills it in.
  if (!FFirstFrameMask) GetFirstFrameBitmap();
  return FFirstFrameMask.get();
}
