// The colours of an X screen of 8 bits or fewer per pixel, whose pixels are indices into a
// colour map (PseudoColor, StaticColor and the grey classes): the window system draws in
// true colour, and each pixel it shows becomes the index of the nearest of the colours
// taken from the screen's shared colour map.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vwin {

class TScreenColormap {
public:
  // The colours of the default screen of the display (which the object uses until it goes):
  // nullptr when that screen has more than 8 bits per pixel, or its pixels are not indices
  // into a colour map, or no colour could be taken.
  static std::unique_ptr<TScreenColormap> Open(Display* display);
  ~TScreenColormap();
  TScreenColormap(const TScreenColormap&) = delete;
  TScreenColormap& operator=(const TScreenColormap&) = delete;

  // The screen's bits per pixel.
  int Depth() const { return FDepth; }
  // The shared colour map, which the windows shown take in place of one of their own, and
  // the screen's own visual, which is the map's (SDL would otherwise choose one of true
  // colour, whose colour map the X server does not show while the shared one is in force).
  Colormap Map() const { return FMap; }
  VisualID VisualId() const { return FVisual; }
  // Width x Height pixels of 0x00RRGGBB (rows SourceStride bytes apart) as indices of one
  // byte each (rows DestPitch bytes apart).
  void Convert(const unsigned char* source, int sourceStride, unsigned char* dest, int destPitch,
               int width, int height) const;

private:
  TScreenColormap(Display* display, int depth, Colormap map, VisualID visual);
  // Takes the colours (the static colours and a colour cube with greys) from the map and
  // fills the table of the nearest for every colour; false when none was taken.
  bool TakeColours();

  Display* FDisplay;
  int FDepth;
  Colormap FMap;
  VisualID FVisual;
  // The pixel values taken from the map (freed with the object).
  unsigned long FTaken[256];
  int FTakenCount = 0;
  // The index shown for each colour of 5 bits per component (red, green, blue).
  static constexpr size_t kTableSize = 1 << 15;
  unsigned char FNearest[kTableSize];
};

} // namespace vwin
