// Pages parsed, laid out and painted onto off-screen bitmaps, with the comparison of a
// painted page against a stored picture.
#pragma once

#include "HtmlParserFixture.h"

#include "platform/win/tests/support/StoredPicture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

inline const std::string kDataDir = std::string(VELLUMOR_SOURCE_DIR) + "/htmlview/tests/data/";

// The head of a page written in UTF-8.
inline constexpr char kUtf8Head[] =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

class DrawFixture : public ParserFixture {
protected:
  // Parses Html, lays it out at Width and paints it onto a bitmap of Width by Height
  // that starts in the page background colour, scrolled to ScrollY.
  std::unique_ptr<TBitmap> Render(const std::string& html, int32_t width, int32_t height,
                                  int32_t scrollY = 0) {
    Parse(html);
    auto bitmap = std::make_unique<TBitmap>();
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height),
                                 static_cast<uint32_t>(ColorToRGB(doc->BackgroundColor)));
    bitmap->SetPixels(width, height, pixels.data());
    TCanvas* canvas = bitmap->GetCanvas();
    int32_t maxWidth = 0, cursor = 0;
    doc->Layout(canvas, 0, width, height, 0, maxWidth, cursor);
    Paint(bitmap.get(), scrollY);
    return bitmap;
  }

  // Paints the laid-out document again onto Bitmap, scrolled to ScrollY.
  void Paint(TBitmap* bitmap, int32_t scrollY) {
    doc->SetScrollY(scrollY);
    doc->Draw(bitmap->GetCanvas(), RECT{0, 0, bitmap->GetWidth(), bitmap->GetHeight()}, 6000, 0, 0,
              0, 0);
  }

  // The document's read-only copy made for printing, laid out at Width and painted from
  // its top onto a white bitmap of Width by Height; PageCut takes where the page ended.
  std::unique_ptr<TBitmap> RenderPrintCopy(int32_t width, int32_t height, int32_t& pageCut) {
    TSectionList copy(*doc);
    auto printed = std::make_unique<TBitmap>();
    std::vector<uint32_t> white(static_cast<size_t>(width * height), 0xFFFFFF);
    printed->SetPixels(width, height, white.data());
    int32_t maxWidth = 0, cursor = 0;
    copy.Layout(printed->GetCanvas(), 0, width, height, 0, maxWidth, cursor);
    copy.SetScrollY(0);
    copy.Draw(printed->GetCanvas(), RECT{0, 0, width, height}, 6000, 0, 0, 0, 0);
    pageCut = copy.PageCut;
    return printed;
  }

  // A canvas to measure text with, as layout and drawing do.
  TCanvas* Measure() {
    if (!FMeasure) {
      FMeasure = std::make_unique<TBitmap>();
      FMeasure->SetSize(1, 1);
    }
    return FMeasure->GetCanvas();
  }

  // True when Bitmap matches the stored picture Name (in htmlview/tests/data), as
  // MatchesStoredPicture compares them.
  static ::testing::AssertionResult MatchesPicture(TBitmap* bitmap, const std::string& name) {
    return MatchesStoredPicture(bitmap->ReadPixels(), bitmap->GetWidth(), bitmap->GetHeight(),
                                kDataDir + name);
  }

private:
  std::unique_ptr<TBitmap> FMeasure;
};

// A page painted at Width by Height and the stored picture Name it must match.
struct PictureCase {
  const char* name;
  int32_t width;
  int32_t height;
  const char* html;
};

class PictureFixture : public DrawFixture, public ::testing::WithParamInterface<PictureCase> {
protected:
  // Paints the case's page and compares it with its stored picture.
  void CheckPicture() {
    const PictureCase& c = GetParam();
    auto bitmap = Render(c.html, c.width, c.height);
    EXPECT_TRUE(MatchesPicture(bitmap.get(), c.name));
  }
};
