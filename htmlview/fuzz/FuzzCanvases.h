// The canvases the viewer's fuzz targets measure and paint with, made once per process so
// that each input pays for its own parsing, layout and painting only, not for setting up a
// screen DC and a bitmap; and the end of an input, which frees what the viewer and the
// window system keep for later documents.
#pragma once

#include "htmlview/HtmlParser.h"
#include "platform/framework/Graphics.h"
#include "platform/win/WinDriver.h"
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

// Ends an input: the styles, box values and fonts the viewer remembers for later documents,
// and the fonts realised for them, are freed. An input then ends with as many blocks freed
// as it allocated, so libFuzzer's leak check (run after any input that ends with more
// allocations than frees) stays quiet and costs nothing.
inline void EndInput() {
  ForgetViewerMemos();
  WinDriver::ReleaseUnusedFonts();
}
