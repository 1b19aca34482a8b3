// The SDL2 backend without a display (SDL's off-screen video driver): SDL events become
// window messages with Windows' virtual keys, UTF-16 characters and client coordinates,
// and window titles reach the SDL window. Runs when VELLUMOR_BACKEND=sdl (a CTest test of
// its own sets it); skipped otherwise.
#include "platform/win/WinDriver.h"

#include "platform/rtl/SysUtils.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<MSG> gSeen;

LRESULT RecordProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_LBUTTONDOWN || msg == WM_MOUSEWHEEL)
    gSeen.push_back(MSG{wnd, msg, wp, lp, 0, {}});
  return DefWindowProcW(wnd, msg, wp, lp);
}

SDL_Window* SdlWindowTitled(const char* title) {
  for (Uint32 id = 1; id < 64; id++)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (std::strcmp(SDL_GetWindowTitle(w), title) == 0) return w;
  return nullptr;
}

TEST(SdlBackend, EventsBecomeWindowMessages) {
  if (std::string(WinDriver::BackendName()) != "sdl") GTEST_SKIP() << "needs VELLUMOR_BACKEND=sdl";
  WNDCLASSW c{};
  c.lpfnWndProc = RecordProc;
  c.lpszClassName = u"SdlRecord";
  ASSERT_NE(RegisterClassW(&c), 0);
  HWND wnd = CreateWindowExW(0, u"SdlRecord", u"Caf\u00E9", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10,
                             10, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  SetFocus(wnd);
  SDL_Window* sw = SdlWindowTitled("Caf\xC3\xA9");
  ASSERT_NE(sw, nullptr);
  SetWindowTextW(wnd, u"\u0416 title");
  EXPECT_STREQ(SDL_GetWindowTitle(sw), "\xD0\x96 title");
  Uint32 id = SDL_GetWindowID(sw);

  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_a;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  std::strcpy(e.text.text, "\xC3\xA9");
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 30;
  e.button.y = 40;
  SDL_PushEvent(&e);
  WinDriver::ProcessMessages(); // PeekMessage takes the backend's events in
  // Typed text arrives as VK_PACKET key messages that TranslateMessage turns into WM_CHAR.
  ASSERT_EQ(gSeen.size(), 4u);
  EXPECT_EQ(gSeen[0].message, WM_KEYDOWN);
  EXPECT_EQ(gSeen[0].wParam, static_cast<WPARAM>('A'));
  EXPECT_EQ(gSeen[1].message, WM_KEYDOWN);
  EXPECT_EQ(gSeen[1].wParam, VK_PACKET);
  EXPECT_EQ(gSeen[2].message, WM_CHAR);
  EXPECT_EQ(gSeen[2].wParam, 0xE9u);
  EXPECT_EQ(gSeen[3].message, WM_LBUTTONDOWN);
  EXPECT_EQ(GET_X_LPARAM(gSeen[3].lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(gSeen[3].lParam), 40);
  DestroyWindow(wnd);
  EXPECT_EQ(SdlWindowTitled("\xD0\x96 title"), nullptr);
}

} // namespace
