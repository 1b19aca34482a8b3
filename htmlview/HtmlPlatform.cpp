// Measures the screen once and keeps the viewer's palette for the program's lifetime.
#include "htmlview/HtmlPlatform.h"

#include "platform/rtl/WinBase.h"

#include <memory>
#include <vector>

namespace {

// Screen depth, palette and Windows family are probed together in one constructor, and the
// accessors at the end of the file read the stored results. The first accessor call triggers the
// probe, so a later display mode change goes unnoticed. A palette is built only when the depth
// class is exactly 8, and the destructor deletes it at program exit.
struct PlatformValues {
  uint8_t colorBits = 24;
  HPALETTE palette = nullptr;
  int32_t paletteFlag = 0;
  bool windows9x = false;
  bool oldWindows9x = false;

  PlatformValues();
  ~PlatformValues() {
    if (palette) DeleteObject(palette);
  }
  PlatformValues(const PlatformValues&) = delete;
  PlatformValues& operator=(const PlatformValues&) = delete;
};

HPALETTE CreateViewerPalette(HDC dc) {
  TPaletteEntries system{};
  GetSystemPaletteEntries(dc, 0, 256, system.data());
  TPaletteEntries entries = MakeViewerPaletteEntries(system);
  // LOGPALETTE ends in a one-entry array: the record is allocated with room for 256.
  std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  auto* logPalette = reinterpret_cast<LOGPALETTE*>(buffer.data());
  logPalette->palVersion = 0x300;
  logPalette->palNumEntries = 256;
  for (size_t i = 0; i < entries.size(); ++i)
    logPalette->palPalEntry[i] = entries[i];
  return CreatePalette(logPalette);
}

PlatformValues::PlatformValues() {
  HDC dc = GetDC(nullptr);
  if (dc) {
    // Planar modes spread a pixel over planes, hence the product: 1 bit on 4 planes gives 4, while
    // 32 bits on 1 plane is reported as 24.
    colorBits = ColorBitsOfDepth(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
    if (colorBits == 8) palette = CreateViewerPalette(dc);
    ReleaseDC(nullptr, dc);
  }
  // Also set for the 4-bit class, where palette stays null.
  paletteFlag = colorBits <= 8 ? 0x02000000 : 0;
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (GetVersionExA(&info)) {
    windows9x = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    // Windows 95 reports minor version 0 and Windows 98 reports 10.
    oldWindows9x = windows9x && info.dwMinorVersion < 10;
  }
}

const PlatformValues& Values() {
  static const PlatformValues values;
  return values;
}

} // namespace

uint8_t ColorBitsOfDepth(int bitsTimesPlanes) {
  if (bitsTimesPlanes <= 4) return 4;
  if (bitsTimesPlanes <= 8) return 8;
  return 24;
}

TPaletteEntries MakeViewerPaletteEntries(const TPaletteEntries& systemEntries) {
  static constexpr uint8_t kLevels[6] = {55, 115, 165, 205, 235, 255};
  TPaletteEntries entries = systemEntries;
  // Slots 0-9 and 246-255 keep the system's colours.
  size_t n = 10;
  for (uint8_t blue : kLevels)
    for (uint8_t green : kLevels)
      for (uint8_t red : kLevels) {
        // White is skipped, so the cube fills 215 slots, 10 to 224.
        if (red == 255 && green == 255 && blue == 255) continue;
        entries[n++] = PALETTEENTRY{red, green, blue, 0};
      }
  for (int i = 1; i <= 23; ++i) {
    // These steps would give 165, 205 and 235, greys already in the cube; the other 20 fill slots
    // 225 to 244.
    if (i == 7 || i == 15 || i == 21) continue;
    auto grey = static_cast<uint8_t>(5 * i + 130);
    entries[n++] = PALETTEENTRY{grey, grey, grey, 0};
  }
  // Here n is 245.
  entries[n] = PALETTEENTRY{255, 255, 254, 0};
  return entries;
}

uint8_t ScreenColorBits() {
  return Values().colorBits;
}
// Null unless the depth class is 8; the handle stays owned by the static values, so callers must
// not delete it.
HPALETTE ScreenPalette() {
  return Values().palette;
}
int32_t PaletteFlag() {
  return Values().paletteFlag;
}
bool IsWindows9xFamily() {
  return Values().windows9x;
}
bool IsOldWindows9x() {
  return Values().oldWindows9x;
}
