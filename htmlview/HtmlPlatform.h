// What the viewer needs to know about the screen and the system it runs on, settled once
// when first asked: the screen's colour depth, the viewer's own 256-colour palette on a
// palette-based screen, the flag that makes colours palette-relative, and whether the
// system is of the Windows 9x family. Painting selects the palette, colours given to
// drawing calls carry the flag, and decoded images are reduced onto the palette.
//
// The values are read through functions so that the screen is measured on first use, after
// the window system is running, never during static initialization. The palette, when one
// was made, is deleted when the program ends.
#pragma once

#include "platform/win/WinGdi.h"

#include <array>
#include <cstdint>

// The screen's colour depth: 4 for 4 or fewer bits per pixel (bits per pixel times
// planes), 8 for 5 to 8, 24 above 8.
uint8_t ScreenColorBits();
// The viewer's palette when ScreenColorBits() is 8, else nullptr.
HPALETTE ScreenPalette();
// 0x02000000 when ScreenColorBits() is 8 or less, else 0; OR-ed into colours given to
// drawing calls so that they take the nearest entry of the selected palette.
int32_t PaletteFlag();
// The system is of the Windows 95/98/Me family (platform id 1).
bool IsWindows9xFamily();
// That family with a minor version below 10 (Windows 95).
bool IsOldWindows9x();

// The colour depth for a device's bits per pixel times its planes, as ScreenColorBits.
uint8_t ColorBitsOfDepth(int bitsTimesPlanes);

// The entries of the viewer's palette, built over the system palette's entries: 0-9 and
// 246-255 keep the system's static colours; 10-224 hold a 6x6x6 colour cube of the levels
// 55, 115, 165, 205, 235, 255 without white (red running fastest, then green, then blue);
// 225-244 twenty greys 5n + 130 (n = 1..23 without 7, 15, 21, which the cube holds);
// 245 is (255, 255, 254).
using TPaletteEntries = std::array<PALETTEENTRY, 256>;
TPaletteEntries MakeViewerPaletteEntries(const TPaletteEntries& systemEntries);
