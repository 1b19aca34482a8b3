// Driving the window system from tests, tools and benchmarks: the backend in use, the
// off-screen backend's virtual clock, message pumping, injected input and pictures of
// windows.
//
// The backend is chosen on first use: VELLUMOR_BACKEND=offscreen forces the off-screen
// backend, VELLUMOR_BACKEND=sdl asks for SDL2; without the variable SDL2 is used when a
// display is available (DISPLAY or WAYLAND_DISPLAY) and can be opened, else off-screen.
// A program a person starts needs a display instead (platform/win/WindowProgramStart.h).
#pragma once

#include "platform/win/WinUser.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace WinDriver {

// "offscreen" or "sdl".
const char* BackendName();

// Dispatches every message that is waiting (PeekMessage, TranslateMessage,
// DispatchMessage), paint and due timers included; returns how many were dispatched.
int ProcessMessages();

// Off-screen backend: moves the virtual clock on by ms milliseconds, stopping at each due
// timer to deliver it, so that a timer of period p fires ms / p times.
void AdvanceClock(DWORD ms);

// Input. Coordinates are relative to the client area of wnd; the input goes where Windows
// would send it (the window under the point, or the capture window).
void MouseMove(HWND wnd, int x, int y);
void MouseButton(HWND wnd, int x, int y, int button, bool down); // 0 left, 1 right, 2 middle
void Click(HWND wnd, int x, int y);                              // left down and up
void MouseWheel(HWND wnd, int x, int y, int delta);
void Key(WORD vk, bool down);          // to the focus window
void Text(const std::u16string& text); // typed characters (UTF-16 units); with Alt, system ones

// The number of text units (UTF-16) measured or drawn so far, by every thread: the work
// of text layout, for tests that check it grows with the text and not faster.
uint64_t MeasuredTextUnits();

// Frees the realised fonts that no font object uses any more, with the advances measured in
// them and the text engine's caches of fonts, so that a run (a fuzz input, a test) that
// realised fonts ends holding no more memory for them than it began with. Fonts in use stay
// as they are; a freed font is realised again when next asked for.
void ReleaseUnusedFonts();

// The cursor the backend shows now: a standard cursor (LoadCursorW(nullptr, IDC_...)), a
// cursor made of an image, or nullptr when none shows.
HCURSOR ShownCursor();

// The identifier the display gives the top-level window of wnd (on an X server, its X
// window id); 0 off-screen or while the window does not show.
uintptr_t NativeWindow(HWND wnd);

// The pixels of a window as shown (its whole window rectangle), 0x00RRGGBB, row by row.
std::vector<uint32_t> Capture(HWND wnd, int& width, int& height);
// The first and the last column of captured pixels (width per row) in rows y0 to y1 - 1
// that hold dark ink (red, green and blue each below 0x40), or -1 and -1.
std::pair<int, int> DarkColumns(const std::vector<uint32_t>& pixels, int width, int y0, int y1);
// Writes the window's pixels as a PNG file; false when it cannot.
bool SaveWindowPng(HWND wnd, const std::string& fileName);
// Writes Width x Height pixels (0x00RRGGBB, row by row) as a PNG file; false when it cannot.
bool SavePixelsPng(const std::vector<uint32_t>& pixels, int width, int height,
                   const std::string& fileName);

} // namespace WinDriver
