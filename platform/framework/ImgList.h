// Image lists of the framework: images of one size, each with its transparency, added from
// bitmaps and drawn on canvases; an image list's handle is the window system's.
#pragma once

#include "platform/framework/Graphics.h"
#include "platform/win/ImageList.h"

class TCustomImageList : public TComponent {
public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  // Changing the size empties the list.
  void SetSize(int32_t width, int32_t height);
  int32_t GetCount() const;
  // Adds the images of image (side by side); mask's non-black pixels are transparent.
  // The index of the first, or -1.
  int32_t Add(TBitmap* image, TBitmap* mask);
  // The same with the pixels of maskColor transparent.
  int32_t AddMasked(TBitmap* image, TColor maskColor);
  void Delete(int32_t index);
  void Clear();
  // Draws image index; a disabled image is drawn grey.
  void Draw(TCanvas* canvas, int x, int y, int32_t index, bool enabled = true);
  // The image on the background colour of bitmap's canvas brush, resized to the image.
  void GetBitmap(int32_t index, TBitmap* image);
  HIMAGELIST GetHandle() const { return FHandle; }
  TNotifyEvent OnChange;

private:
  void Changed();
  HIMAGELIST FHandle = nullptr;
  int32_t FWidth = 16, FHeight = 16;
};

class TImageList : public TCustomImageList {
public:
  explicit TImageList(TComponent* owner) : TCustomImageList(owner) {}
};
