// Image lists with the Windows names (images of one size in 32-bit pixels, each with a
// transparency mask), and DrawFrameControl's button frames.
#pragma once

#include "platform/win/WinGdi.h"

struct IMAGELIST_;
using HIMAGELIST = IMAGELIST_*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
// The image blended with the foreground colour, a quarter or a half of it: an item with
// the focus, or a selected one.
constexpr UINT ILD_BLEND25 = 0x0002;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_BLEND50 = 0x0004;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds the images of bitmap (as many as fit side by side); mask (may be null) marks with
// its non-black pixels what is transparent. The index of the first, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP bitmap, HBITMAP mask);
// The same with the pixels of colour mask transparent.
int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
BOOL ImageList_Remove(HIMAGELIST list, int index); // -1: all
// Draws image index at (x, y) (dx, dy 0: its own size). With ILD_NORMAL the transparent
// pixels get background (CLR_NONE leaves them out, as ILD_TRANSPARENT does). With
// ILD_BLEND25 or ILD_BLEND50 the image's pixels are blended with foreground (CLR_DEFAULT:
// the highlight colour; CLR_NONE: no blending).
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int dx, int dy,
                      COLORREF background, COLORREF foreground, UINT style);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONPUSH = 0x0010;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_ADJUSTRECT = 0x2000;
// Draws a push button's frame (raised, or sunken when pushed) on button face; with
// DFCS_ADJUSTRECT the rectangle shrinks to the inside. (DFC_CAPTION: WinMdi.h.)
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);
