// Compares a window's pixels with a stored PNG file, read through Cairo, and writes pictures
// to look at.
#include "platform/win/tests/support/StoredPicture.h"

#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"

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
  // Being set is enough, whatever the value: nothing is compared then, and the check succeeds as
  // long as the file can be written.
  if (std::getenv("VELLUMOR_UPDATE_PICTURES")) {
    if (WinDriver::SavePixelsPng(now, w, h, stored)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot write " << stored;
  }
  // Cairo gives a surface even when the file cannot be read, so failure shows only in the
  // surface's status and the surface is destroyed either way.
  cairo_surface_t* png = cairo_image_surface_create_from_png(stored.c_str());
  // A lambda, so that each early return inside still passes through the destroy and the saving of
  // the picture below.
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
      // The stride counts bytes and may be more than 4 * w, so each row is found from it, while
      // the drawn pixels follow each other without gaps.
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < w; ++x)
        differing += (row[x] & 0xFFFFFF) != (now[size_t(y) * w + x] & 0xFFFFFF);
    }
    // The top byte is masked out above: 0xFF102030 and 0x00102030 count as equal.
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ from " << stored;
  }();
  cairo_surface_destroy(png);
  // Also reached when the stored file is missing or of another size. Only the stem is kept:
  // "pictures/menu.png" is saved under the name "menu".
  if (!result) SavePictureToLookAt(std::filesystem::path(stored).stem().string(), now, w, h);
  return result;
}

void SavePictureToLookAt(const std::string& name,
                         const std::function<void(const std::string& file)>& save) {
  if (const char* dir = std::getenv("VELLUMOR_PICTURE_DIR"))
    save((std::filesystem::path(dir) / (name + ".png")).string());
}

void SavePictureToLookAt(const std::string& name, HWND window) {
  SavePictureToLookAt(
      name, [window](const std::string& file) { WinDriver::SaveWindowPng(window, file); });
}

void SavePictureToLookAt(const std::string& name, const std::vector<uint32_t>& pixels, int width,
                         int height) {
  SavePictureToLookAt(name, [&](const std::string& file) {
    WinDriver::SavePixelsPng(pixels, width, height, file);
  });
}

void SavePictureToLookAt(const std::string& name, HDC dc, int width, int height) {
  SavePictureToLookAt(name, [&](const std::string& file) {
    // Inside the callback, so the slow reading of pixel after pixel is done only when the folder
    // is set.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // A COLORREF has red in its lowest byte, the picture has blue there: 0x00332211 becomes
        // 0x00112233.
        const COLORREF p = GetPixel(dc, x, y);
        pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
            (uint32_t(GetRValue(p)) << 16) | (uint32_t(GetGValue(p)) << 8) | GetBValue(p);
      }
    WinDriver::SavePixelsPng(pixels, width, height, file);
  });
}
