// windemo: opens a window with text and shapes. With --png it draws the window off-screen
// and writes it as a PNG file; otherwise it shows it through the SDL2 backend, at --x/--y,
// for --seconds seconds (until closed without the option); --ready names a file it creates
// once the window is shown.
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"
#include "tools/windemo/DemoOptions.h"

#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Shows one popup window with sample text and shapes, plus an empty scrolling pane as its child.
// The program registers both window classes, creates the windows and has them painted, then either
// saves a picture and ends or enters the message loop. Painting and shutdown both go through
// DemoProc. The loop ends by a chain: the quit timer or the user destroys the window, WM_DESTROY
// posts the quit message, and GetMessageW then returns 0.
constexpr UINT_PTR kQuitTimer = 1;

void Paint(HWND wnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT client;
  GetClientRect(wnd, &client);
  // A negative height asks for the character height; a positive one would mean the whole cell with
  // its internal leading.
  HFONT title = CreateFontW(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  HFONT body = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           u"Times New Roman");
  // The first SelectObject returns the context's own font. It goes back in before the demo's fonts
  // are deleted, because an object must not be deleted while selected.
  HGDIOBJ oldFont = SelectObject(dc, title);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(10, 36, 106));
  TextOutW(dc, 16, 12, u"Vellumor", 8);
  SelectObject(dc, body);
  SetTextColor(dc, RGB(0, 0, 0));
  const std::u16string line =
      u"Text and shapes: \u00E9t\u00E9, \u0416\u0438\u0437\u043D\u044C, \u03A9";
  TextOutW(dc, 16, 48, line.c_str(), static_cast<int>(line.size()));
  RECT box{16, 76, client.right - 16, 130};
  DrawTextW(dc, u"A word-wrapped paragraph drawn with DrawText inside a rectangle of the window.",
            -1, &box, DT_WORDBREAK);
  HBRUSH blue = CreateSolidBrush(RGB(30, 120, 200));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 60, 40));
  HPEN thick = CreatePen(PS_SOLID, 3, RGB(0, 100, 0));
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  Rectangle(dc, 16, 140, 96, 200);
  SelectObject(dc, hatch);
  Ellipse(dc, 110, 140, 200, 200);
  HGDIOBJ oldPen = SelectObject(dc, thick);
  // The points follow a pentagram's stroke order, so the edges cross. WINDING fills the middle as
  // well, where the default alternate mode would leave it empty.
  POINT star[5] = {{250, 140}, {270, 200}, {220, 162}, {280, 162}, {230, 200}};
  SetPolyFillMode(dc, WINDING);
  SelectObject(dc, blue);
  Polygon(dc, star, 5);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  // The client area is 480 wide, so this frame spans 300 to 464 and surrounds the child pane at
  // 320 to 460.
  RECT frame{300, 140, client.right - 16, 200};
  DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
  SelectObject(dc, oldFont);
  DeleteObject(thick);
  DeleteObject(hatch);
  DeleteObject(blue);
  DeleteObject(body);
  DeleteObject(title);
  EndPaint(wnd, &ps);
}

LRESULT DemoProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
  case WM_PAINT:
    Paint(wnd);
    return 0;
  case WM_TIMER:
    if (wp == kQuitTimer) DestroyWindow(wnd);
    return 0;
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcW(wnd, msg, wp, lp);
  }
}

} // namespace

int main(int argc, char** argv) {
  TDemoOptions options;
  // The defaults must be set before parsing, which overwrites only the options that were given.
  options.x = 100;
  options.y = 100;
  if (!ParseDemoOptions(argc, argv, 1,
                        "windemo [--png file] [--x n --y n] [--seconds n] [--ready file]", options))
    return 2;
  const std::string& png = options.png;
  const std::string& ready = options.ready;
  const int x = options.x, y = options.y, seconds = options.seconds;
  WNDCLASSW wc{};
  wc.lpfnWndProc = DemoProc;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = u"VellumorDemo";
  RegisterClassW(&wc);
  // The pane reuses the cursor and background but not DemoProc, so its destruction posts no quit
  // message.
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"VellumorDemoPane";
  RegisterClassW(&wc);
  HWND wnd = CreateWindowExW(0, u"VellumorDemo", u"Vellumor window demo", WS_POPUP, x, y, 480, 220,
                             nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(WS_EX_CLIENTEDGE, u"VellumorDemoPane", u"",
                               WS_CHILD | WS_VISIBLE | WS_VSCROLL, 320, 150, 140, 40, wnd, nullptr,
                               nullptr, nullptr);
  // With the range 0 to 99 and a page of 25, the highest position is 75; the thumb stands at 30.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 25, 30, 0};
  SetScrollInfo(child, SB_VERT, &si, TRUE);
  ShowWindow(wnd, SW_SHOW);
  UpdateWindow(wnd);
  if (!png.empty()) {
    WinDriver::ProcessMessages();
    bool ok = WinDriver::SaveWindowPng(wnd, png);
    DestroyWindow(wnd);
    return ok ? 0 : 1;
  }
  std::printf("windemo: %s backend\n", WinDriver::BackendName());
  // Output to a pipe is buffered, so without the flush the line could stay unseen while the loop
  // runs.
  std::fflush(stdout);
  if (seconds > 0) SetTimer(wnd, kQuitTimer, static_cast<UINT>(seconds) * 1000, nullptr);
  if (!ready.empty()) {
    WinDriver::ProcessMessages();
    if (FILE* f = std::fopen(ready.c_str(), "w")) std::fclose(f);
  }
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
  return 0;
}
