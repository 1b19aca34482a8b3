// Image lists over the window system's.
#include "platform/framework/ImgList.h"

#include "platform/rtl/SysUtils.h"

// The list starts at 16 by 16, the size FWidth and FHeight begin with. The three must stay in
// step, since Draw and GetBitmap size their bitmaps from the two fields.
TCustomImageList::TCustomImageList(TComponent* owner)
    : TComponent(owner), FHandle(ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 4, 4)) {}

TCustomImageList::~TCustomImageList() {
  ImageList_Destroy(FHandle);
}

void TCustomImageList::Changed() {
  if (OnChange) OnChange(this);
}

void TCustomImageList::SetSize(int32_t width, int32_t height) {
  if (width == FWidth && height == FHeight) return;
  // The new list is made before the old one is destroyed, so a refused size throws with the handle
  // and the fields still as they were.
  HIMAGELIST h = ImageList_Create(width, height, ILC_COLOR32 | ILC_MASK, 4, 4);
  if (!h) throw EInvalidOperation("Invalid image size");
  ImageList_Destroy(FHandle);
  FHandle = h;
  FWidth = width;
  FHeight = height;
  Changed();
}

int32_t TCustomImageList::GetCount() const {
  return ImageList_GetImageCount(FHandle);
}

int32_t TCustomImageList::Add(TBitmap* image, TBitmap* mask) {
  if (!image || image->Empty()) return -1;
  int32_t r = ImageList_Add(FHandle, image->GetHandle(),
                            mask && !mask->Empty() ? mask->GetHandle() : nullptr);
  Changed();
  return r;
}

int32_t TCustomImageList::AddMasked(TBitmap* image, TColor maskColor) {
  if (!image || image->Empty()) return -1;
  int32_t r = ImageList_AddMasked(FHandle, image->GetHandle(), ColorToRGB(maskColor));
  Changed();
  return r;
}

void TCustomImageList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) throw EInvalidOperation("Image list index out of bounds");
  ImageList_Remove(FHandle, index);
  Changed();
}

void TCustomImageList::Clear() {
  // An index of -1 removes all images; the handle itself stays valid.
  ImageList_Remove(FHandle, -1);
  Changed();
}

void TCustomImageList::Draw(TCanvas* canvas, int x, int y, int32_t index, bool enabled) {
  if (index < 0 || index >= GetCount()) return;
  HDC dc = canvas->GetHandle();
  if (enabled) {
    ImageList_DrawEx(FHandle, index, dc, x, y, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
    return;
  }
  // Disabled: the image's visible pixels in the shadow colour, over the highlight colour one
  // pixel down and right (embossed).
  TBitmap tmp;
  tmp.SetSize(FWidth, FHeight);
  HDC t = tmp.GetCanvas()->GetHandle();
  RECT all{0, 0, FWidth, FHeight};
  FillRect(t, &all, GetSysColorBrush(COLOR_WINDOW));
  // Drawn on pure magenta, so that afterwards a magenta pixel in t means transparent; an image
  // pixel of exactly that colour counts as transparent too.
  ImageList_DrawEx(FHandle, index, t, 0, 0, 0, 0, RGB(255, 0, 255), CLR_NONE, ILD_NORMAL);
  for (int row = 0; row < FHeight; ++row)
    for (int col = 0; col < FWidth; ++col)
      if (GetPixel(t, col, row) != RGB(255, 0, 255)) {
        // The highlight goes first: where pixel (1, 1) is visible as well, its shadow later covers
        // the highlight that pixel (0, 0) put there.
        SetPixel(dc, x + col + 1, y + row + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        SetPixel(dc, x + col, y + row, GetSysColor(COLOR_BTNSHADOW));
      }
}

void TCustomImageList::GetBitmap(int32_t index, TBitmap* image) {
  if (!image || index < 0 || index >= GetCount()) return;
  image->SetSize(FWidth, FHeight);
  TCanvas* c = image->GetCanvas();
  // The ILD_TRANSPARENT draw leaves transparent pixels alone, so the bitmap needs its background
  // before it.
  c->FillRect(RECT{0, 0, FWidth, FHeight});
  ImageList_DrawEx(FHandle, index, c->GetHandle(), 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
}
