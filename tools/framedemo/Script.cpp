// The scripted run: the demo drives itself through SDL events as a user would, checks the
// controls' state after each step and hands a checkpoint to the checking script, which
// compares the X server's screen with the window's own drawing.
#include "tools/framedemo/Script.h"

#include "platform/win/CommCtrl.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "platform/win/WinGdi.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string gDir;
int gFailures = 0;

void Fail(const std::string& what) {
  std::printf("script: %s\n", what.c_str());
  gFailures++;
}

void PumpFor(int ms) {
  for (int t = 0; t < ms; t += 20) {
    WinDriver::ProcessMessages();
    SDL_Delay(20);
  }
  WinDriver::ProcessMessages();
}

// The SDL window that shows a top-level window (SDL windows carry its title).
SDL_Window* SdlWindowOf(HWND top) {
  char16_t title[256] = {};
  GetWindowTextW(top, title, 256);
  std::string want;
  for (char16_t* c = title; *c; ++c)
    want += static_cast<char>(*c); // the demo's titles are ASCII
  for (Uint32 id = 1; id < 64; id++)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (want == SDL_GetWindowTitle(w) && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) return w;
  return nullptr;
}

// A left click at a point of a child window, sent to the SDL window of its top-level
// window (SDL windows show the whole window: positions count from its top-left corner).
void ClickAt(HWND top, HWND child, int x, int y) {
  SDL_Window* sw = SdlWindowOf(top);
  if (!sw) {
    Fail("no SDL window for a top-level window");
    return;
  }
  POINT p{x, y};
  ClientToScreen(child, &p);
  RECT tr;
  GetWindowRect(top, &tr);
  for (bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(sw);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = p.x - tr.left;
    e.button.y = p.y - tr.top;
    SDL_PushEvent(&e);
  }
  PumpFor(400);
}

// Writes the checkpoint's picture and rectangle and waits (bounded) for the checker.
std::vector<uint32_t> Checkpoint(const char* name, HWND top) {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels = WinDriver::Capture(top, w, h);
  std::string base = gDir + "/" + name;
  if (!WinDriver::SaveWindowPng(top, base + ".png")) Fail(std::string("cannot write ") + name);
  RECT r;
  GetWindowRect(top, &r);
  {
    std::ofstream ready(base + ".ready.tmp");
    ready << r.left << ' ' << r.top << ' ' << w << ' ' << h << '\n';
  }
  std::rename((base + ".ready.tmp").c_str(), (base + ".ready").c_str());
  for (int t = 0; t < 15000; t += 50) {
    if (std::ifstream(base + ".done")) return pixels;
    PumpFor(50);
  }
  Fail(std::string("no answer from the checker at ") + name);
  return pixels;
}

HWND gForm = nullptr;
HWND gBox = nullptr;

// The information icon drawn on the message box's face, as the box draws it at (12, 12).
bool ShowsInformationIcon(HWND box, const std::vector<uint32_t>& shown) {
  RECT wr;
  GetWindowRect(box, &wr);
  POINT origin{12, 12};
  ClientToScreen(box, &origin);
  int ox = origin.x - wr.left, oy = origin.y - wr.top, width = wr.right - wr.left;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 32, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 32, 32};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  DrawIcon(dc, 0, 0, LoadIconW(nullptr, IDI_ASTERISK));
  bool same = true;
  for (int y = 0; y < 32 && same; y++)
    for (int x = 0; x < 32 && same; x++) {
      COLORREF c = GetPixel(dc, x, y);
      uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
      size_t at = static_cast<size_t>((oy + y) * width + ox + x);
      same = at < shown.size() && (shown[at] & 0xFFFFFF) == want;
    }
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  return same;
}

// Runs inside the message box's modal loop: checks the box and presses its OK button.
void InMessageBox(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  gBox = FindWindowW(nullptr, u"Message");
  if (!gBox || !IsWindowVisible(gBox)) {
    Fail("the message box did not open");
    return;
  }
  std::vector<uint32_t> shown = Checkpoint("message", gBox);
  if (!ShowsInformationIcon(gBox, shown)) Fail("the message box does not show its icon");
  if (HWND ok = GetDlgItem(gBox, IDOK))
    ClickAt(gBox, ok, 10, 10);
  else
    Fail("the message box has no OK button");
}

} // namespace

int RunScript(const char* dir, HWND form, HWND pages, HWND combo, HWND messageButton) {
  gDir = dir;
  gForm = form;
  PumpFor(600);
  if (!SdlWindowOf(form)) {
    std::printf("script: the form has no SDL window (backend %s)\n", WinDriver::BackendName());
    return 1;
  }
  auto tabCentre = [&](int index) {
    RECT r{};
    SendMessageW(pages, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // Pages back and forth: each shows its own controls, and the first page comes back whole.
  std::vector<uint32_t> controls = Checkpoint("controls", form);
  POINT more = tabCentre(1), first = tabCentre(0);
  ClickAt(form, pages, more.x, more.y);
  if (SendMessageW(pages, TCM_GETCURSEL, 0, 0) != 1) Fail("the second page was not selected");
  if (IsWindowVisible(combo)) Fail("the first page's combo box shows on the second page");
  std::vector<uint32_t> second = Checkpoint("more", form);
  if (second == controls) Fail("the second page looks like the first");
  ClickAt(form, pages, first.x, first.y);
  if (SendMessageW(pages, TCM_GETCURSEL, 0, 0) != 0) Fail("the first page was not selected");
  if (Checkpoint("back", form) != controls) Fail("the first page does not come back as it was");

  // The combo box drops down on a click on its arrow; a click on "Blue" lands in its edit.
  RECT cr;
  GetClientRect(combo, &cr);
  ClickAt(form, combo, cr.right - 5, cr.bottom / 2);
  if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != TRUE) Fail("the combo box did not drop");
  SDL_Window* list = nullptr;
  for (Uint32 id = 1; id < 64 && !list; id++)
    if (SDL_Window* w = SDL_GetWindowFromID(id))
      if (w != SdlWindowOf(form) && (SDL_GetWindowFlags(w) & SDL_WINDOW_SHOWN)) list = w;
  if (list) {
    // The list's own window: the one at its SDL window's position.
    int lx = 0, ly = 0;
    SDL_GetWindowPosition(list, &lx, &ly);
    HWND listWindow = GetAncestor(WindowFromPoint(POINT{lx + 2, ly + 2}), GA_ROOT);
    if (listWindow && listWindow != form)
      Checkpoint("dropped", listWindow);
    else
      Fail("the drop-down list's window is not where SDL shows it");
    int itemHeight = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = SDL_GetWindowID(list);
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = 20;
      e.button.y = 1 + itemHeight * 2 + itemHeight / 2;
      SDL_PushEvent(&e);
    }
    PumpFor(400);
  } else {
    Fail("the drop-down list has no window of its own");
  }
  char16_t text[64] = {};
  GetWindowTextW(combo, text, 64);
  if (std::u16string(text) != u"Blue") Fail("the pick did not land in the combo box");
  if (SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE) Fail("the list stayed open");
  Checkpoint("picked", form);

  // The message box shows its icon; the timer runs inside its modal loop.
  SetTimer(nullptr, 0, 500, InMessageBox);
  ClickAt(form, messageButton, 10, 10);
  PumpFor(300);
  if (!gBox) Fail("the message box never opened");
  if (gBox && IsWindow(gBox)) Fail("the message box did not close on OK");
  std::printf("script: %s\n", gFailures ? "failed" : "every step showed what it should");
  return gFailures ? 1 : 0;
}
