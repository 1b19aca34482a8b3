// Benchmark of the window system's drawing: text measurement of a typical word (the cached
// path of simple characters and the shaping path), and a full repaint of a 1280 x 1024
// window with text, shapes and a raster operation, off-screen, and text typed into an
// edit control at two lengths (the time per character stays the same when typing takes
// time proportional to the text). Prints one line per figure.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Wall time on the steady clock, which a change of the system time does not disturb. Time spent
// waiting counts too, unlike CPU time.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns calls per second, so runs with different numbers of rounds can be compared. The widths
// are summed into checksum, which main prints last, so the loop has a result that is used.
double MeasureRate(HDC dc, const std::u16string& word, int rounds, long& checksum) {
  SIZE sz;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; i++) {
    GetTextExtentPoint32W(dc, word.c_str(), static_cast<int>(word.size()), &sz);
    checksum += sz.cx;
  }
  return rounds / Seconds(start);
}

// Draws the whole page on WM_PAINT and leaves other messages to the default procedure. The font
// and the brush are made and deleted in each paint, so their cost is part of the repaint figure.
LRESULT PageProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_PAINT) return DefWindowProcW(wnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                        u"Times New Roman");
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  const std::u16string line =
      u"The quick brown fox jumps over the lazy dog; an article line of a page.";
  // With a client height of 1024, y runs 0, 19, ... 1007, which gives the 54 lines named in the
  // printed text.
  for (int y = 0; y < r.bottom; y += 19)
    TextOutW(dc, 8, y, line.c_str(), static_cast<int>(line.size()));
  HBRUSH b = CreateSolidBrush(RGB(220, 230, 245));
  HGDIOBJ ob = SelectObject(dc, b);
  // Eight columns by five rows: i = 39 lands in column 7, row 4, from (1190, 800) to (1250, 860).
  for (int i = 0; i < 40; i++)
    Rectangle(dc, 700 + (i % 8) * 70, (i / 8) * 200, 760 + (i % 8) * 70, (i / 8) * 200 + 60);
  // Combines the brush still selected in dc with the right half of the page by XOR, so it must
  // come before the old brush is put back.
  PatBlt(dc, 640, 0, 640, r.bottom, PATINVERT);
  // Both old objects go back first, because a brush or font must not be deleted while a device
  // context has it selected.
  SelectObject(dc, ob);
  SelectObject(dc, old);
  DeleteObject(b);
  DeleteObject(f);
  EndPaint(wnd, &ps);
  return 0;
}

// Types count characters into a new edit control, shown after every 50; the microseconds
// per character.
double TypingMicroseconds(size_t count) {
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_POPUP | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 300,
                              24, nullptr, nullptr, nullptr, nullptr);
  SetFocus(edit);
  WinDriver::ProcessMessages();
  auto start = std::chrono::steady_clock::now();
  std::u16string piece;
  for (size_t i = 0; i < count; ++i) {
    // Every seventh character is a space, so the text has words of six letters: i = 0 to 5 give
    // "abcdef", i = 6 the space, i = 7 "h".
    piece += static_cast<char16_t>(i % 7 == 6 ? u' ' : u'a' + i % 26);
    // The second condition sends the last piece when count is not a multiple of 50; without it
    // those characters would be counted but never typed.
    if (piece.size() == 50 || i + 1 == count) {
      WinDriver::Text(piece);
      // Inside the timed stretch, so the handling of the queued messages is measured along with
      // the typing.
      WinDriver::ProcessMessages();
      piece.clear();
    }
  }
  const double seconds = Seconds(start);
  DestroyWindow(edit);
  WinDriver::ProcessMessages();
  return seconds * 1e6 / static_cast<double>(count);
}

} // namespace

int main() {
  // Stands before the first window-system call of the program. The final 1 replaces a value
  // already set in the environment.
  setenv("VELLUMOR_BACKEND", "offscreen", 1);
  long checksum = 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT f = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  SelectObject(dc, f);
  std::printf("text measurement, word \"encyclopedia\" (cached characters): %.0f calls/s\n",
              MeasureRate(dc, u"encyclopedia", 2000000, checksum));
  std::printf("text measurement, word \"\u0915\u093F\u0924\u093E\u092C\" (shaped): %.0f calls/s\n",
              MeasureRate(dc, u"\u0915\u093F\u0924\u093E\u092C", 20000, checksum));
  // Selecting a stock font releases f from dc, so that it can be deleted.
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  DeleteObject(f);
  DeleteDC(dc);

  WNDCLASSW wc{};
  wc.lpfnWndProc = PageProc;
  wc.lpszClassName = u"BenchPage";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, u"BenchPage", u"", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 1280, 1024,
                             nullptr, nullptr, nullptr, nullptr);
  // Handles the messages of the new window before the clock starts, so they stay out of the
  // repaint figure.
  WinDriver::ProcessMessages();
  const int repaints = 50;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repaints; i++) {
    // UpdateWindow paints at once, but only when part of the window is invalid; without this call
    // the later passes would draw nothing.
    InvalidateRect(wnd, nullptr, FALSE);
    UpdateWindow(wnd);
  }
  std::printf(
      "full repaint of a 1280x1024 window (54 text lines, 40 rectangles, PATINVERT): %.2f ms\n",
      Seconds(start) * 1000 / repaints);
  HDC screen = GetDC(wnd);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 1280, 1024);
  SelectObject(mem, bmp);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < repaints; i++)
    BitBlt(screen, 0, 0, 1280, 1024, mem, 0, 0, SRCCOPY);
  std::printf("BitBlt SRCCOPY 1280x1024: %.2f ms\n", Seconds(start) * 1000 / repaints);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < repaints; i++)
    BitBlt(screen, 0, 0, 1280, 1024, mem, 0, 0, MAKEROP3(0xB8));
  std::printf("BitBlt general ternary operation 1280x1024: %.2f ms\n",
              Seconds(start) * 1000 / repaints);
  // Goes before the bitmap's deletion, since bmp is still selected in mem.
  DeleteDC(mem);
  DeleteObject(bmp);
  ReleaseDC(wnd, screen);
  DestroyWindow(wnd);
  RegisterStandardControls();
  // The second count is four times the first: linear work gives about equal figures, quadratic
  // work about four times the time per character.
  for (size_t count : {30000u, 120000u})
    std::printf("typing %zu characters into an edit control: %.2f us per character\n", count,
                TypingMicroseconds(count));
  std::printf("checksum %ld\n", checksum);
  return 0;
}
