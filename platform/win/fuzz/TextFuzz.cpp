// Fuzz target of text measurement and output: any UTF-16 text (lone surrogates, marks,
// mixed scripts, controls) is measured, drawn with and without per-character advances, in
// either reading order, and laid out by DrawText; extents must be non-decreasing and end at the
// whole width.
#include "platform/win/WinGdi.h"

#include <cstdlib>
#include <string>
#include <vector>

// Fontconfig and Pango keep their configuration and font caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libpango\nleak:libharfbuzz\nleak:libglib\nleak:libgobject\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    SelectObject(d, CreateCompatibleBitmap(screen, 64, 32));
    ReleaseDC(nullptr, screen);
    SelectObject(
        d, CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma"));
    return d;
  }();
  // The first byte picks a justification and the reading order; the rest are UTF-16 units.
  std::u16string text;
  for (size_t i = 1; i + 1 < size && text.size() < 512; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  int n = static_cast<int>(text.size());
  SetTextJustification(dc, data[0] % 16, data[0] % 3);
  std::vector<int> dx(text.size());
  SIZE sz{};
  int fit = 0;
  GetTextExtentExPointW(dc, text.c_str(), n, 40, &fit, dx.data(), &sz);
  for (int i = 1; i < n; i++)
    if (dx[static_cast<size_t>(i)] < dx[static_cast<size_t>(i) - 1]) std::abort();
  if (n > 0 && dx.back() != sz.cx) std::abort();
  if (fit < 0 || fit > n) std::abort();
  TextOutW(dc, 0, 0, text.c_str(), n);
  std::vector<int> adv(text.size());
  for (int i = 0; i < n; i++)
    adv[static_cast<size_t>(i)] =
        dx[static_cast<size_t>(i)] - (i ? dx[static_cast<size_t>(i) - 1] : 0);
  ExtTextOutW(dc, 2, 2, ETO_CLIPPED | (data[0] & 2 ? ETO_RTLREADING : 0), nullptr, text.c_str(),
              static_cast<UINT>(n), adv.data());
  RECT r{0, 0, 60, 30};
  DrawTextW(dc, text.c_str(), n, &r,
            DT_WORDBREAK | DT_END_ELLIPSIS | (data[0] & 1 ? DT_CALCRECT : 0) |
                (data[0] & 4 ? DT_RTLREADING : 0));
  return 0;
}
