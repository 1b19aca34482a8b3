// The SDL2 backend without a display (SDL's off-screen video driver): SDL events become
// window messages with Windows' virtual keys, UTF-16 characters and client coordinates,
// and window titles reach the SDL window. Runs when VELLUMOR_BACKEND=sdl (a CTest test of
// its own sets it); skipped otherwise. The activation tests need SDL's X11 driver on a
// real X server (CTest runs them under Xvfb), where the server's focus changes arrive as
// SDL events.
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDriver.h"

#include "platform/rtl/SysUtils.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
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

std::vector<std::pair<HWND, UINT>> gStates;

LRESULT StateProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) gStates.emplace_back(wnd, 0x1000 + static_cast<UINT>(wp));
  if (msg == WM_ACTIVATE) gStates.emplace_back(wnd, 0x2000 + LOWORD(wp));
  if (msg == WM_KILLFOCUS || msg == WM_SETFOCUS || msg == WM_ACTIVATEAPP)
    gStates.emplace_back(wnd, msg);
  return DefWindowProcW(wnd, msg, wp, lp);
}

void PushWindowEvent(SDL_Window* w, Uint8 event) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(w);
  e.window.event = event;
  SDL_PushEvent(&e);
  WinDriver::ProcessMessages();
}

TEST(SdlBackend, WindowManagerStatesAndFocusBecomeMessagesAndActivationFollowsOwners) {
  if (std::string(WinDriver::BackendName()) != "sdl") GTEST_SKIP() << "needs VELLUMOR_BACKEND=sdl";
  WNDCLASSW c{};
  c.lpfnWndProc = StateProc;
  c.lpszClassName = u"SdlStates";
  RegisterClassW(&c);
  HWND top = CreateWindowExW(0, u"SdlStates", u"States", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
  SDL_Window* sw = SdlWindowTitled("States");
  ASSERT_NE(sw, nullptr);
  WinDriver::ProcessMessages();
  gStates.clear();
  // Minimize, maximize and restore arrive as WM_SIZE with the style following.
  PushWindowEvent(sw, SDL_WINDOWEVENT_MINIMIZED);
  EXPECT_TRUE(IsIconic(top));
  PushWindowEvent(sw, SDL_WINDOWEVENT_MAXIMIZED);
  EXPECT_TRUE(IsZoomed(top));
  PushWindowEvent(sw, SDL_WINDOWEVENT_RESTORED);
  EXPECT_FALSE(IsZoomed(top) || IsIconic(top));
  using V = std::vector<std::pair<HWND, UINT>>;
  EXPECT_EQ(gStates, (V{{top, 0x1000 + SIZE_MINIMIZED},
                        {top, 0x1000 + SIZE_MAXIMIZED},
                        {top, 0x1000 + SIZE_RESTORED}}));
  // The keyboard leaving for another program deactivates; coming back restores the focus.
  ASSERT_EQ(GetActiveWindow(), top);
  ASSERT_EQ(GetFocus(), top);
  gStates.clear();
  PushWindowEvent(sw, SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(gStates, (V{{top, WM_KILLFOCUS}, {top, 0x2000 + WA_INACTIVE}, {top, WM_ACTIVATEAPP}}));
  gStates.clear();
  PushWindowEvent(sw, SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(GetFocus(), top);
  EXPECT_EQ(gStates.front(), (std::pair<HWND, UINT>{top, WM_ACTIVATEAPP}));

  // A window shown without activation stays inactive when the window manager focuses it.
  HWND tip = CreateWindowExW(WS_EX_TOOLWINDOW, u"SdlStates", u"Tip", WS_POPUP, 50, 50, 80, 20, top,
                             nullptr, nullptr, nullptr);
  ShowWindow(tip, SW_SHOWNA);
  SDL_Window* tipSw = SdlWindowTitled("Tip");
  ASSERT_NE(tipSw, nullptr);
  EXPECT_TRUE(SDL_GetWindowFlags(tipSw) & SDL_WINDOW_POPUP_MENU);
  PushWindowEvent(tipSw, SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);

  // A modal window: focusing its disabled owner activates it; closed, it gives activation
  // and the focus back to its owner, not to the hint still shown.
  HWND modal = CreateWindowExW(0, u"SdlStates", u"Modal", WS_OVERLAPPEDWINDOW, 60, 60, 100, 80, top,
                               nullptr, nullptr, nullptr);
  EnableWindow(top, FALSE);
  ShowWindow(modal, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), modal);
  SetActiveWindow(tip);
  PushWindowEvent(sw, SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_EQ(GetActiveWindow(), modal);
  // The window manager's close button of the disabled owner closes nothing; the modal
  // window comes forward.
  SetActiveWindow(tip);
  PushWindowEvent(sw, SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(IsWindow(top));
  EXPECT_EQ(GetActiveWindow(), modal);
  EnableWindow(top, TRUE);
  DestroyWindow(modal);
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

void PushButton(Uint32 windowId, int x, int y, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = windowId;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

// Pumps for ms milliseconds, long enough for the X server's focus events to come back.
void PumpFor(int ms) {
  for (int t = 0; t < ms; t += 20) {
    WinDriver::ProcessMessages();
    SDL_Delay(20);
  }
  WinDriver::ProcessMessages();
}

bool OnX11() {
  if (std::string(WinDriver::BackendName()) != "sdl") return false; // starts the backend
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::string(driver) == "x11";
}

TEST(SdlX11, ADropDownListStaysOpenInactiveAndPicksAnItem) {
  if (!OnX11()) GTEST_SKIP() << "needs the SDL backend on an X server";
  RegisterStandardControls();
  WNDCLASSW c{};
  c.lpfnWndProc = DefWindowProcW;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  c.lpszClassName = u"SdlHost";
  RegisterClassW(&c);
  HWND top = CreateWindowExW(0, u"SdlHost", u"Combo host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10,
                               10, 150, 24, top, nullptr, nullptr, nullptr);
  for (const char16_t* item : {u"Red", u"Green", u"Blue"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SetFocus(combo);
  PumpFor(300);
  SDL_Window* main = SdlWindowTitled("Combo host");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(GetActiveWindow(), top);

  // Press on the arrow: the list drops and keeps open while the X server's focus moves.
  // SDL windows show the whole window: positions count from its top-left corner.
  RECT cr, tr;
  GetWindowRect(combo, &cr);
  GetWindowRect(top, &tr);
  int ax = cr.right - tr.left - 5, ay = cr.top - tr.top + 10;
  PushButton(SDL_GetWindowID(main), ax, ay, true);
  PushButton(SDL_GetWindowID(main), ax, ay, false);
  PumpFor(500);
  ASSERT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), TRUE);
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), combo);

  // The list is an SDL window of its own: a click on its third item picks it.
  SDL_Window* list = nullptr;
  for (Uint32 id = 1; id < 64; id++)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (w != main && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) list = w;
  ASSERT_NE(list, nullptr);
  // A pop-up the window manager leaves alone: no frame, no focus.
  EXPECT_TRUE(SDL_GetWindowFlags(list) & SDL_WINDOW_POPUP_MENU);
  int itemHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
  int iy = 1 + itemHeight * 2 + itemHeight / 2;
  PushButton(SDL_GetWindowID(list), 20, iy, true);
  PushButton(SDL_GetWindowID(list), 20, iy, false);
  PumpFor(500);
  EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0), FALSE);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), combo);
  DestroyWindow(top);
  WinDriver::ProcessMessages();
}

} // namespace
