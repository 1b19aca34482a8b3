// Compares a window's pixels with a stored PNG file, read through Cairo.
#include "platform/win/tests/support/StoredPicture.h"

#include "platform/win/WinDriver.h"

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

::testing::AssertionResult MatchesStoredPicture(HWND window, const std::string& stored) {
  int w = 0, h = 0;
  const std::vector<uint32_t> now = WinDriver::Capture(window, w, h);
  return MatchesStoredPicture(now, w, h, stored);
}

::testing::AssertionResult MatchesStoredPicture(const std::vector<uint32_t>& now, int w, int h,
                                                const std::string& stored) {
  if (std::getenv("VELLUMOR_UPDATE_PICTURES")) {
    if (WinDriver::SavePixelsPng(now, w, h, stored)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot write " << stored;
  }
  cairo_surface_t* png = cairo_image_surface_create_from_png(stored.c_str());
  const auto result = [&]() -> ::testing::AssertionResult {
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS)
      return ::testing::AssertionFailure() << "cannot read " << stored;
    const int pw = cairo_image_surface_get_width(png), ph = cairo_image_surface_get_height(png);
    if (pw != w || ph != h)
      return ::testing::AssertionFailure()
             << stored << " is " << pw << "x" << ph << ", the picture drawn " << w << "x" << h;
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    int differing = 0;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x)
        differing += (row[x] & 0xFFFFFF) != (now[size_t(y) * w + x] & 0xFFFFFF);
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from " << stored;
  }();
  cairo_surface_destroy(png);
  if (!result)
    if (const char* dir = std::getenv("VELLUMOR_PICTURE_DIR"))
      WinDriver::SavePixelsPng(
          now, w, h,
          (std::filesystem::path(dir) / std::filesystem::path(stored).filename()).string());
  return result;
}
