// The framework's transparent stretch copy: a picture drawn through a mask, the mask's
// white pixels leaving the destination as it is and its black pixels showing the
// picture, both stretched from a source rectangle into a destination rectangle.
#pragma once

#include "platform/win/WinGdi.h"

// Draws the source rectangle (xSrc, ySrc, srcWidth, srcHeight) of src stretched into
// (x, y, width, height) of dst where the same rectangle of mask (a black and white
// bitmap of the source's size, selected into maskDc) is black. The source picture is not
// changed. Answers false when a temporary bitmap could not be made.
bool TransparentStretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int xSrc,
                           int ySrc, int srcWidth, int srcHeight, HDC maskDc, int xMask, int yMask);
