// The canvases the viewer's fuzz targets measure and paint with, made once per process so
// that each input pays for its own parsing, layout and painting only, not for setting up a
// screen DC and a bitmap.
#pragma once

#include "platform/framework/Graphics.h"
#include "platform/win/WinUser.h"

#include <cstdint>

// The canvas on a screen DC that layouts measure with, made on first use and kept for the
// life of the process (never freed, so that no exit-time order of destruction matters).
inline TCanvas& ScreenCanvas() {
  static TCanvas* const canvas = [] {
    auto* c = new TCanvas;
    c->SetHandle(GetDC(nullptr));
    return c;
  }();
  return *canvas;
}

// The canvas of a bitmap of Width by Height that documents are painted into, made on the
// first call and kept as the screen canvas is; later calls get the same bitmap.
inline TCanvas& PaintCanvas(int32_t width, int32_t height) {
  static TBitmap* const bitmap = [&] {
    auto* b = new TBitmap;
    b->SetSize(width, height);
    return b;
  }();
  return *bitmap->GetCanvas();
}
