// The SDL2 backend: each shown top-level window is an SDL window that shows its surface;
// SDL events become window input (virtual-key codes, UTF-16 text), and titles, cursors
// and the clipboard go through SDL.
#include "platform/win/DisplayLost.h"
#include "platform/win/GdiInternal.h"
#include "platform/win/ScreenColormap.h"

#include "platform/rtl/AbruptEnd.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace vwin {
namespace {

// The core protocol's SetInputFocus request (X11/Xproto.h, whose types clash with the
// window system's, names it X_SetInputFocus).
constexpr unsigned char kXSetInputFocus = 42;

// The X error handler in force before the program's own (SDL's, or Xlib's default, which
// ends the process).
std::atomic<XErrorHandler> gPreviousXErrorHandler{nullptr};

// Whether an X error is one that a window which has just gone meets: SDL talks to the X
// server on two connections (its wake-up of a waiting event loop is a client message sent
// on the second one to the window it last made) and the window manager destroys its frames
// on its own, so a request may reach the server after the window it names was destroyed,
// and focus may be asked for a window that was just hidden. Nothing is lost when such a
// request fails.
bool IsErrorOfGoneWindow(const XErrorEvent& e) {
  if (e.error_code == BadWindow || e.error_code == BadDrawable) return true;
  return e.error_code == BadMatch && e.request_code == kXSetInputFocus;
}

// The program's X error handler, for every connection of the process (Xlib has one for
// all): errors of windows that have gone are ignored, every other goes on to the handler
// in force before.
int HandleXError(Display* display, XErrorEvent* e) {
  if (IsErrorOfGoneWindow(*e)) return 0;
  const XErrorHandler previous = gPreviousXErrorHandler.load();
  return previous ? previous(display, e) : 0;
}

// Set once a connection to the X server has broken: nothing talks to the display any more.
std::atomic<bool> gDisplayLost{false};
// Which thread ends the program after the loss: none yet, the user-interface thread, or
// another (the user-interface thread did not come).
enum TEnding : int { NotEnding, EndingOnUiThread, EndingElsewhere };
std::atomic<int> gEnding{NotEnding};
// Set on the thread that ends the program when it is not the user-interface thread.
thread_local bool tEndingHere = false;
// How long the program's threads are given to end after the loss, and how long a thread
// other than the user-interface thread that met the loss waits for that thread to take
// over the end (it meets the loss itself as soon as it reads its events).
constexpr int kLostThreadsMs = 10000;
constexpr int kLostHandOverMs = 5000;
// How long the user-interface thread is held back after it met the loss (see
// DisplayLost.h); read once when the backend starts, before any thread can meet the loss.
int gLostHoldMs = 0;

// What the program writes when its display is lost (see DisplayLost.h). The lock is held
// only while the functions are set or copied.
std::mutex gSaverMutex;
std::function<void()> gSaver;
std::function<void()> gSaverElsewhere;

// Never returns: the thread waits until the program's end, which another thread brings.
[[noreturn]] void WaitForTheEnd() {
  for (;;)
    pause();
}

// Writes the line naming the display on standard error, with write (which neither locks
// nor buffers: the thread may have met the loss inside any library call).
void TellDisplayLost(Display* display) {
  const char* name = display ? DisplayString(display) : nullptr;
  const std::string line = std::string(program_invocation_short_name) +
                           ": lost the connection to the X display " + (name ? name : "") + "\n";
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Runs a saver's function; what it raises is lost with the display.
void RunSaver(const std::function<void()>& save) {
  if (!save) return;
  try {
    save();
  } catch (...) {
  }
}

// The user-interface thread ends the program after the loss: the threads end (the
// synchronised calls they wait for fail, as at the program's end), the files of work that
// did not end in time are removed, the program saves what needs no display, and the process
// ends without its exit handlers, whose teardown of SDL and Xlib would talk to the dead
// connection.
[[noreturn]] void EndAfterLoss() {
  EndThreads(kLostThreadsMs);
  RemoveAbruptEndFiles();
  std::function<void()> save;
  {
    std::lock_guard lock(gSaverMutex);
    save = gSaver;
  }
  RunSaver(save);
  _exit(DisplayLostExitCode);
}

// Another thread ends the program after the loss, since the user-interface thread did not
// come: it may stand anywhere, holding any lock, and the other threads go on. What needs
// no lock of theirs is done: the files of work under way are removed (an import's work
// file, which its thread may still be writing) and the program writes what it recorded for
// this end; the saver's lock is held by the user-interface thread only for a moment, so it
// is waited for a little at most.
[[noreturn]] void EndElsewhereAfterLoss() {
  tEndingHere = true;
  RemoveAbruptEndFiles();
  std::function<void()> save;
  std::unique_lock lock(gSaverMutex, std::defer_lock);
  for (int tries = 0; tries < 100 && !lock.try_lock(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (lock.owns_lock()) {
    save = gSaverElsewhere;
    lock.unlock();
  }
  RunSaver(save);
  _exit(DisplayLostExitCode);
}

// A thread other than the user-interface thread met the loss: it waits for the
// user-interface thread to take over the end, and ends the program itself when that thread
// does not come in time. Returns once the user-interface thread ends the program (the
// calling thread may then go on to its own end, which that thread waits for a while).
void AwaitTheHandOver() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLostHandOverMs);
  while (gEnding.load() == NotEnding && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int expected = NotEnding;
  if (gEnding.compare_exchange_strong(expected, EndingElsewhere)) EndElsewhereAfterLoss();
  if (expected == EndingElsewhere) {
    // Met again while this thread ends the program (its saver reached the display): the
    // end comes at once; else yet another thread ends it.
    if (tEndingHere) _exit(DisplayLostExitCode);
    WaitForTheEnd();
  }
}

// From the moment the loss is first met, a thread of its own watches the hand-over: the
// thread that met it may be the user-interface thread itself, held back before it could end
// the program, while the other threads wait for it in synchronised calls that never wake it
// again; without the watch nothing would end the program then. The watch ends the program
// as any other thread would that waited for the user-interface thread in vain, and goes
// away once that thread takes the end over.
void WatchTheHandOver() {
  try {
    std::thread([] { AwaitTheHandOver(); }).detach();
  } catch (...) {
    // No thread could be made: the threads that meet the loss themselves still watch.
  }
}

// The program's X I/O error handler: Xlib calls it, on the thread whose request or read
// found the connection broken, and ends the process when it returns, through exit. It never
// returns. The first thread to meet the loss tells it; the user-interface thread ends the
// program (EndAfterLoss); another thread waits for that (AwaitTheHandOver), here for good.
int HandleXIOError(Display* display) {
  if (!gDisplayLost.exchange(true)) {
    TellDisplayLost(display);
    WatchTheHandOver();
  }
  if (!IsMainThread()) {
    AwaitTheHandOver();
    WaitForTheEnd();
  }
  if (gLostHoldMs > 0 && gEnding.load() == NotEnding)
    std::this_thread::sleep_for(std::chrono::milliseconds(gLostHoldMs));
  int expected = NotEnding;
  if (gEnding.compare_exchange_strong(expected, EndingOnUiThread)) EndAfterLoss();
  // Met again while ending (the saver reached the display): the end comes at once.
  if (expected == EndingOnUiThread) _exit(DisplayLostExitCode);
  // Another thread ends the program.
  WaitForTheEnd();
}

WORD VirtualKeyOf(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<WORD>('A' + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<WORD>('0' + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<WORD>(VK_F1 + (k - SDLK_F1));
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<WORD>(VK_NUMPAD0 + 1 + (k - SDLK_KP_1));
  switch (k) {
  case SDLK_KP_0:
    return VK_NUMPAD0;
  case SDLK_BACKSPACE:
    return VK_BACK;
  case SDLK_TAB:
    return VK_TAB;
  case SDLK_RETURN:
  case SDLK_KP_ENTER:
    return VK_RETURN;
  case SDLK_ESCAPE:
    return VK_ESCAPE;
  case SDLK_SPACE:
    return VK_SPACE;
  case SDLK_PAGEUP:
    return VK_PRIOR;
  case SDLK_PAGEDOWN:
    return VK_NEXT;
  case SDLK_END:
    return VK_END;
  case SDLK_HOME:
    return VK_HOME;
  case SDLK_LEFT:
    return VK_LEFT;
  case SDLK_UP:
    return VK_UP;
  case SDLK_RIGHT:
    return VK_RIGHT;
  case SDLK_DOWN:
    return VK_DOWN;
  case SDLK_INSERT:
    return VK_INSERT;
  case SDLK_DELETE:
    return VK_DELETE;
  case SDLK_LSHIFT:
    return VK_LSHIFT;
  case SDLK_RSHIFT:
    return VK_RSHIFT;
  case SDLK_LCTRL:
    return VK_LCONTROL;
  case SDLK_RCTRL:
    return VK_RCONTROL;
  case SDLK_LALT:
    return VK_LMENU;
  case SDLK_RALT:
    return VK_RMENU;
  case SDLK_CAPSLOCK:
    return VK_CAPITAL;
  case SDLK_APPLICATION:
    return VK_APPS;
  case SDLK_SEMICOLON:
    return VK_OEM_1;
  case SDLK_EQUALS:
    return VK_OEM_PLUS;
  case SDLK_COMMA:
    return VK_OEM_COMMA;
  case SDLK_MINUS:
    return VK_OEM_MINUS;
  case SDLK_PERIOD:
    return VK_OEM_PERIOD;
  case SDLK_SLASH:
    return VK_OEM_2;
  case SDLK_BACKQUOTE:
    return VK_OEM_3;
  case SDLK_LEFTBRACKET:
    return VK_OEM_4;
  case SDLK_BACKSLASH:
    return VK_OEM_5;
  case SDLK_RIGHTBRACKET:
    return VK_OEM_6;
  case SDLK_QUOTE:
    return VK_OEM_7;
  case SDLK_KP_MULTIPLY:
    return VK_MULTIPLY;
  case SDLK_KP_PLUS:
    return VK_ADD;
  case SDLK_KP_MINUS:
    return VK_SUBTRACT;
  case SDLK_KP_PERIOD:
    return VK_DECIMAL;
  case SDLK_KP_DIVIDE:
    return VK_DIVIDE;
  default:
    return 0;
  }
}

class SdlBackend : public Backend {
public:
  SdlBackend() {
    SDL_StartTextInput();
    FWakeEvent = SDL_RegisterEvents(1);
    // SDL's own default leaves the display's cursor (on X, the root window's); windows show
    // the arrow until a window asks for another cursor.
    SetCursorShape(IDC_ARROW);
    // On an X screen of 8 bits or fewer per pixel the windows show colours taken from the
    // screen's shared colour map, through a connection of the backend's own.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
      FColourDisplay = XOpenDisplay(nullptr);
      if (FColourDisplay) FColourMap = TScreenColormap::Open(FColourDisplay);
      if (FColourDisplay && !FColourMap) {
        XCloseDisplay(FColourDisplay);
        FColourDisplay = nullptr;
      }
      if (FColourMap)
        SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID,
                    std::to_string(FColourMap->VisualId()).c_str());
    }
  }
  ~SdlBackend() override {
    FColourMap.reset();
    if (FColourDisplay) XCloseDisplay(FColourDisplay);
    if (FPointerCatcher) XDestroyWindow(FDisplay, FPointerCatcher);
    for (auto& [id, c] : FCursors)
      SDL_FreeCursor(c);
    for (auto& [rec, c] : FImageCursors)
      if (c) SDL_FreeCursor(c);
    SDL_Quit();
  }
  const char* Name() const override { return "sdl"; }
  bool VirtualClock() const override { return false; }
  SIZE ScreenSize() const override {
    SDL_DisplayMode m;
    if (SDL_GetCurrentDisplayMode(0, &m) != 0) return SIZE{1280, 1024};
    return SIZE{m.w, m.h};
  }
  int ScreenBitsPerPixel() const override { return FColourMap ? FColourMap->Depth() : 32; }
  RECT WorkArea() const override {
    // The frame of a window there shows whole.
    const SIZE s = ScreenSize();
    RECT f{};
    for (const RECT& k : FFrame) {
      f.left = std::max(f.left, k.left);
      f.top = std::max(f.top, k.top);
      f.right = std::max(f.right, k.right);
      f.bottom = std::max(f.bottom, k.bottom);
    }
    return RECT{f.left, f.top, s.cx - f.right, s.cy - f.bottom};
  }
  void TopShown(Window* top) override {
    if (top->messageOnly) return;
    auto* win = static_cast<SDL_Window*>(top->backendData);
    // WS_CAPTION is WS_BORDER with WS_DLGFRAME: a window with a mere border (a menu, a hint,
    // a drop-down list) has no title bar.
    const bool captioned = (top->style & WS_CAPTION) == WS_CAPTION;
    SDL_Window* owner = OwnerWindowOf(top);
    if (!win) {
      Uint32 flags = SDL_WINDOW_SHOWN | ((top->style & WS_THICKFRAME) ? SDL_WINDOW_RESIZABLE : 0);
      if (!captioned) flags |= SDL_WINDOW_BORDERLESS;
      // Pop-ups shown without activation (menus, drop-down lists, hints) are windows the
      // window manager neither decorates, nor moves, nor focuses; they show above the others.
      if (top->noActivate && !captioned) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
      SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, top->noActivate ? "1" : "0");
      // Captioned windows of an owner shown on the screen (dialogs) are dialogs to the window
      // manager: it keeps them above their owner.
      const bool dialog = captioned && owner;
      SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "");
      // The window manager puts the frame where the window is created: the frame's size,
      // once known, sets it off so that the client area lands in its place.
      const RECT frame = captioned ? FFrame[FrameKind(flags)] : RECT{};
      const std::string title = TitleOf(top);
      win = SDL_CreateWindow(title.c_str(), top->rect.left - frame.left, top->rect.top - frame.top,
                             std::max<int>(1, top->rect.right - top->rect.left),
                             std::max<int>(1, top->rect.bottom - top->rect.top), flags);
      SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "");
      if (!win) return;
      top->backendData = win;
      FWindows[SDL_GetWindowID(win)] = top->handle;
      // SDL gives a window on a screen of colour indices a colour map of its own, with no
      // colour in it (all black): the window takes the screen's, which holds the colours
      // its pixels index.
      SDL_SysWMinfo info;
      if (FColourMap && X11Info(win, info))
        XSetWindowColormap(info.info.x11.display, info.info.x11.window, FColourMap->Map());
      TellTitle(win, title);
      // Until the frame's size is known, the client area (what the window system calls the
      // window) lands further right and down; the first place the window manager reports
      // is put right (see Handle).
      if (!(flags & SDL_WINDOW_POPUP_MENU))
        FPlacing[SDL_GetWindowID(win)] =
            TPlacing{POINT{top->rect.left, top->rect.top}, SDL_GetTicks() + kPlacingMs};
      SDL_SetCursor(nullptr); // the new window shows the cursor in use, too
    } else {
      SDL_ShowWindow(win);
    }
    if (owner && captioned) SDL_SetWindowModalFor(win, owner);
    // Without a window manager SDL gives a pop-up menu the keyboard: it stays with the
    // active window.
    Window* active = FindWindowRec(GetActiveWindow());
    if (top->noActivate && active && active != top && active->backendData)
      SDL_SetWindowInputFocus(static_cast<SDL_Window*>(active->backendData));
    Present(top, RECT{0, 0, top->rect.right - top->rect.left, top->rect.bottom - top->rect.top});
    if (top->layeredFlags) TopLayered(top);
  }
  // The opacity goes to SDL (a compositing window manager shows it); the colour key cuts
  // the key's pixels out of the window's X shape, so what lies below shows through and
  // the pointer reaches it.
  void TopLayered(Window* top) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win) return; // applied when the window is made
    SDL_SetWindowOpacity(win, (top->layeredFlags & LWA_ALPHA) ? top->layeredAlpha / 255.0f : 1.0f);
    ShapeByColorKey(top);
  }
  void TopHidden(Window* top) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win) return;
    bool hadKeyboard = SDL_GetKeyboardFocus() == win;
    SDL_HideWindow(win);
    // Without a window manager the keyboard stays nowhere: it goes back to the active
    // window.
    Window* active = FindWindowRec(GetActiveWindow());
    if (hadKeyboard && active && active != top)
      if (auto* aw = static_cast<SDL_Window*>(active->backendData)) SDL_SetWindowInputFocus(aw);
  }
  void TopActivated(Window* top) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win || FFromEvent || top->noActivate) return;
    SDL_RaiseWindow(win);
    SDL_SetWindowInputFocus(win);
  }
  void CaptureChanged() override { FollowDragGrab(); }
  bool TopState(Window* top) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win || !WindowManaged(win)) return false;
    // A window still being put in its place gets its state once it is there, so that the
    // window manager restores it to that place.
    if (auto placing = FPlacing.find(SDL_GetWindowID(win)); placing != FPlacing.end())
      placing->second.StatePending = true;
    else
      ApplyState(top, win);
    return true;
  }
  void TopMoved(Window* top) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win || FFromEvent) return;
    if (auto placing = FPlacing.find(SDL_GetWindowID(win)); placing != FPlacing.end())
      placing->second.Asked = POINT{top->rect.left, top->rect.top};
    SDL_SetWindowPosition(win, top->rect.left, top->rect.top);
    SDL_SetWindowSize(win, top->rect.right - top->rect.left, top->rect.bottom - top->rect.top);
  }
  void TopDestroyed(Window* top) override {
    if (FMoving == top->handle) EndMove();
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win) return;
    FWindows.erase(SDL_GetWindowID(win));
    FPlacing.erase(SDL_GetWindowID(win));
    SDL_DestroyWindow(win);
    top->backendData = nullptr;
  }
  void HoldPointer(Window* top) override {
    FHolder = top ? top->handle : nullptr;
    if (!top) {
      if (FPointerCatcher) XUngrabPointer(FDisplay, CurrentTime);
      SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
      SDL_ResetHint(SDL_HINT_MOUSE_AUTO_CAPTURE);
      return;
    }
    // SDL grabs the pointer for its own window while a button is down, and lets go of every
    // grab once the button is up: the menu's hold would end with the first click into it.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // The X events of presses elsewhere come as they are.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    GrabPointer();
  }
  // The pointer's confinement: a window that takes no input, at the area inside the
  // program's X window, to which an active grab of the pointer confines it. The X server
  // then keeps every motion inside, the person's and XTEST's alike (a pointer barrier would
  // hold back relative motion only). The grab reports the pointer's events to the program's
  // window as before (SDL keeps handling them), and the confining window, its child, leaves
  // SDL's idea of the window under the pointer alone.
  void ConfinePointer(Window* top, const RECT* area) override {
    if (FConfiner) {
      XUngrabPointer(FConfinerDisplay, CurrentTime);
      XDestroyWindow(FConfinerDisplay, FConfiner);
      XFlush(FConfinerDisplay);
      FConfiner = 0;
    }
    SDL_SysWMinfo info;
    if (!top || !area || IsRectEmpty(area) ||
        !X11Info(static_cast<SDL_Window*>(top->backendData), info))
      return;
    FConfinerDisplay = info.info.x11.display;
    XSetWindowAttributes a{};
    FConfiner = XCreateWindow(FConfinerDisplay, info.info.x11.window, area->left, area->top,
                              static_cast<unsigned>(area->right - area->left),
                              static_cast<unsigned>(area->bottom - area->top), 0, 0, InputOnly,
                              CopyFromParent, 0, &a);
    XMapWindow(FConfinerDisplay, FConfiner);
    XGrabPointer(FConfinerDisplay, info.info.x11.window, False,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, FConfiner, None, CurrentTime);
    XFlush(FConfinerDisplay);
  }
  uintptr_t NativeWindow(Window* top) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    SDL_SysWMinfo info;
    if (!X11Info(win, info)) return 0;
    return static_cast<uintptr_t>(info.info.x11.window);
  }
  void TopTitle(Window* top) override {
    if (auto* win = static_cast<SDL_Window*>(top->backendData)) {
      const std::string title = TitleOf(top);
      SDL_SetWindowTitle(win, title.c_str());
      TellTitle(win, title);
    }
  }
  void Present(Window* top, const RECT& rect) override {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    if (!win || !top->surface) return;
    SDL_Surface* ws = SDL_GetWindowSurface(win);
    if (!ws) return;
    cairo_surface_flush(top->surface);
    int sw = cairo_image_surface_get_width(top->surface),
        sh = cairo_image_surface_get_height(top->surface);
    SDL_Rect r{std::max<int>(0, rect.left), std::max<int>(0, rect.top), 0, 0};
    r.w = std::min({static_cast<int>(rect.right), sw, ws->w}) - r.x;
    r.h = std::min({static_cast<int>(rect.bottom), sh, ws->h}) - r.y;
    if (r.w <= 0 || r.h <= 0) return;
    const auto* src = cairo_image_surface_get_data(top->surface);
    int ss = cairo_image_surface_get_stride(top->surface);
    SDL_LockSurface(ws);
    auto* dst = static_cast<unsigned char*>(ws->pixels) + static_cast<size_t>(r.y) * ws->pitch +
                static_cast<size_t>(r.x) * ws->format->BytesPerPixel;
    const unsigned char* from = src + static_cast<size_t>(r.y) * ss + r.x * 4;
    // The surface of a window on a screen of colour indices holds indices into the screen's
    // colour map, which SDL knows nothing of: the colours are mapped here.
    if (FColourMap && SDL_ISPIXELFORMAT_INDEXED(ws->format->format))
      FColourMap->Convert(from, ss, dst, ws->pitch, r.w, r.h);
    else
      SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, from, ss, ws->format->format, dst,
                        ws->pitch);
    SDL_UnlockSurface(ws);
    SDL_UpdateWindowSurfaceRects(win, &r, 1);
    if (top->layeredFlags & LWA_COLORKEY) ShapeByColorKey(top);
  }
  void Pump(int timeoutMs) override {
    SDL_Event e;
    if (timeoutMs != 0 && !WaitForEvent(timeoutMs < 0 ? 1000 : timeoutMs)) return;
    while (SDL_PollEvent(&e))
      Handle(e);
    for (auto it = FPlacing.begin(); it != FPlacing.end();) {
      const Uint32 id = (it++)->first;
      Place(id);
    }
    // The menu's hold on the pointer is taken again: another program (the window manager)
    // may have held the pointer when the menu asked for it, and SDL lets go of every grab
    // as the keyboard moves or its windows come and go.
    if (FHolder) GrabPointer();
    // Focus that left one of the windows and reached none of them went to another program.
    if (FFocusLost && !SDL_GetKeyboardFocus()) InputDeactivateApp();
    FFocusLost = false;
    if (SDL_TICKS_PASSED(SDL_GetTicks(), FNextWatch)) WatchMoves();
  }
  void Wake() override {
    // SDL wakes its waiting event loop through the X server: not once the connection broke.
    // Another thread that wants the user-interface thread then (a synchronised call, a
    // posted message) meets the loss as if in a call of its own to the X server: it goes on
    // once the user-interface thread ends the program (its synchronised call then fails),
    // and ends the program itself when that thread does not come.
    if (gDisplayLost) {
      if (!IsMainThread()) AwaitTheHandOver();
      return;
    }
    SDL_Event e{};
    e.type = FWakeEvent;
    SDL_PushEvent(&e);
  }
  void SetCursorShape(LPCWSTR id) override {
    if (IconRec* r = FindIcon(reinterpret_cast<HCURSOR>(const_cast<char16_t*>(id)))) {
      if (r->standard) {
        SetCursorShape(r->standard);
        return;
      }
      // A cursor of the program's own: SDL shows its image.
      FShown = id;
      SDL_ShowCursor(SDL_ENABLE);
      auto it = FImageCursors.find(r);
      if (it == FImageCursors.end()) {
        cairo_surface_flush(r->image);
        SDL_Surface* img = SDL_CreateRGBSurfaceWithFormatFrom(
            cairo_image_surface_get_data(r->image), r->width, r->height, 32,
            cairo_image_surface_get_stride(r->image), SDL_PIXELFORMAT_ARGB8888);
        SDL_Cursor* c = img ? SDL_CreateColorCursor(img, r->hotspot.x, r->hotspot.y) : nullptr;
        if (img) SDL_FreeSurface(img);
        it = FImageCursors.emplace(r, c).first;
      }
      if (it->second) SDL_SetCursor(it->second);
      FShownSdl = it->second;
      return;
    }
    FShown = id;
    auto v = reinterpret_cast<uintptr_t>(id);
    SDL_SystemCursor c = SDL_SYSTEM_CURSOR_ARROW;
    if (id == IDC_IBEAM)
      c = SDL_SYSTEM_CURSOR_IBEAM;
    else if (id == IDC_WAIT)
      c = SDL_SYSTEM_CURSOR_WAIT;
    else if (id == IDC_CROSS)
      c = SDL_SYSTEM_CURSOR_CROSSHAIR;
    else if (id == IDC_APPSTARTING)
      c = SDL_SYSTEM_CURSOR_WAITARROW;
    else if (id == IDC_SIZENWSE)
      c = SDL_SYSTEM_CURSOR_SIZENWSE;
    else if (id == IDC_SIZENESW)
      c = SDL_SYSTEM_CURSOR_SIZENESW;
    else if (id == IDC_SIZEWE)
      c = SDL_SYSTEM_CURSOR_SIZEWE;
    else if (id == IDC_SIZENS)
      c = SDL_SYSTEM_CURSOR_SIZENS;
    else if (id == IDC_SIZEALL)
      c = SDL_SYSTEM_CURSOR_SIZEALL;
    else if (id == IDC_NO)
      c = SDL_SYSTEM_CURSOR_NO;
    else if (id == IDC_HAND)
      c = SDL_SYSTEM_CURSOR_HAND;
    if (!v) {
      SDL_ShowCursor(SDL_DISABLE);
      return;
    }
    SDL_ShowCursor(SDL_ENABLE);
    auto it = FCursors.find(c);
    if (it == FCursors.end()) it = FCursors.emplace(c, SDL_CreateSystemCursor(c)).first;
    if (it->second) SDL_SetCursor(it->second);
    FShownSdl = it->second;
  }
  LPCWSTR ShownCursor() const override {
    if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) return nullptr;
    // What SDL shows is what was set last, unless SDL could not make that cursor.
    return FShownSdl && SDL_GetCursor() == FShownSdl ? FShown : IDC_ARROW;
  }
  void CursorDestroyed(HCURSOR cursor) override {
    auto it = FImageCursors.find(reinterpret_cast<IconRec*>(cursor));
    if (it == FImageCursors.end()) return;
    if (SDL_GetCursor() == it->second) SDL_SetCursor(SDL_GetDefaultCursor());
    if (FShownSdl == it->second) FShownSdl = nullptr;
    if (it->second) SDL_FreeCursor(it->second);
    FImageCursors.erase(it);
  }
  bool GetClipboardText(std::u16string& text) override {
    char* t = SDL_GetClipboardText();
    if (!t) return false;
    text = UTF8Decode(t);
    SDL_free(t);
    return true;
  }
  void SetClipboardText(const std::u16string& text) override {
    SDL_SetClipboardText(UTF8Encode(text).c_str());
  }

private:
  // The SDL window of the window's owner, when the owner shows one.
  static SDL_Window* OwnerWindowOf(const Window* top) {
    const Window* owner = FindWindowRec(top->owner);
    if (!owner || !(owner->style & WS_VISIBLE)) return nullptr;
    return static_cast<SDL_Window*>(owner->backendData);
  }

  // The window system's index of a mouse button (0 left, 1 right, 2 middle; -1 for any
  // other), from SDL's button number, which is also the X server's.
  static int ButtonIndex(unsigned button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
    }
  }

  // The window's text as a title bar shows it, in UTF-8: a line break (CR, LF or both)
  // is a space there.
  static std::string TitleOf(const Window* top) {
    std::u16string t;
    for (size_t i = 0; i < top->text.size(); ++i) {
      const char16_t c = top->text[i];
      if (c == u'\r' && i + 1 < top->text.size() && top->text[i + 1] == u'\n') continue;
      t += c == u'\r' || c == u'\n' ? u' ' : c;
    }
    return UTF8Encode(t);
  }

  // Gives the window manager the title in UTF-8 whatever its characters: SDL names it in
  // the locale's character set besides, and leaves the UTF-8 name out when its conversion
  // to that character set fails (as it does in the C locale for many characters). Both
  // names are set to the UTF-8 text, typed as such.
  static void TellTitle(SDL_Window* win, const std::string& title) {
    SDL_SysWMinfo info;
    if (!X11Info(win, info)) return;
    Display* dpy = info.info.x11.display;
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int size = static_cast<int>(title.size());
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"})
      XChangeProperty(dpy, info.info.x11.window, XInternAtom(dpy, name, False), utf8, 8,
                      PropModeReplace, bytes, size);
    XFlush(dpy);
  }

  // The window's X shape: the rows' runs of pixels other than the colour key with
  // LWA_COLORKEY, else the whole window.
  void ShapeByColorKey(Window* top) {
    auto* win = static_cast<SDL_Window*>(top->backendData);
    Display* dpy = DisplayOf(win);
    const auto xwin = static_cast<::Window>(NativeWindow(top));
    if (!dpy || !xwin) return;
    if (!(top->layeredFlags & LWA_COLORKEY) || !top->surface) {
      XShapeCombineMask(dpy, xwin, ShapeBounding, 0, 0, None, ShapeSet);
      XFlush(dpy);
      return;
    }
    cairo_surface_flush(top->surface);
    const uint32_t key = ColorKeyPixel(top->layeredKey);
    const auto* data = cairo_image_surface_get_data(top->surface);
    const int stride = cairo_image_surface_get_stride(top->surface);
    const int width = cairo_image_surface_get_width(top->surface);
    const int height = cairo_image_surface_get_height(top->surface);
    std::vector<XRectangle> runs;
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
      for (int x = 0; x < width;) {
        if ((row[x] & 0xFFFFFF) == key) {
          ++x;
          continue;
        }
        const int start = x;
        while (x < width && (row[x] & 0xFFFFFF) != key)
          ++x;
        runs.push_back(XRectangle{static_cast<short>(start), static_cast<short>(y),
                                  static_cast<unsigned short>(x - start), 1});
      }
    }
    XShapeCombineRectangles(dpy, xwin, ShapeBounding, 0, 0, runs.data(),
                            static_cast<int>(runs.size()), ShapeSet, YXBanded);
    XFlush(dpy);
  }

  // SDL's connection to the X server that shows the window; nullptr when it shows on none.
  // The window's X11 connection and window in info; false for no window or another
  // video driver.
  static bool X11Info(SDL_Window* win, SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return win && SDL_GetWindowWMInfo(win, &info) && info.subsystem == SDL_SYSWM_X11;
  }
  static Display* DisplayOf(SDL_Window* win) {
    SDL_SysWMinfo info;
    return X11Info(win, info) ? info.info.x11.display : nullptr;
  }

  // Whether a window manager runs on the window's X screen (one that says so, as the
  // current ones do).
  static bool WindowManaged(SDL_Window* win) {
    Display* dpy = DisplayOf(win);
    if (!dpy) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool managed =
        XGetWindowProperty(dpy, DefaultRootWindow(dpy),
                           XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && count == 1;
    if (data) XFree(data);
    return managed;
  }

  // Grabs the X pointer for a popup menu: its events over the program's own windows are
  // reported as ever, SDL handling them; those elsewhere go to a window of no size that SDL
  // does not know (its own windows would turn them into input at the last place the pointer
  // had over them), and are handled in Handle.
  void GrabPointer() {
    Window* holder = FindWindowRec(FHolder);
    Display* display = holder ? DisplayOf(static_cast<SDL_Window*>(holder->backendData)) : nullptr;
    if (!display) return;
    if (!FPointerCatcher) {
      FDisplay = display;
      XSetWindowAttributes a{};
      a.override_redirect = True;
      FPointerCatcher = XCreateWindow(FDisplay, DefaultRootWindow(FDisplay), -1, -1, 1, 1, 0, 0,
                                      InputOnly, CopyFromParent, CWOverrideRedirect, &a);
      XMapWindow(FDisplay, FPointerCatcher);
    }
    XGrabPointer(FDisplay, FPointerCatcher, True,
                 ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
  }

  // A pointer event outside the program's windows while a menu holds the pointer: input
  // of the menu's window at that place of the screen (wheel turns are left out).
  void HandleHeldPointer(const XEvent& x) {
    Window* holder = FindWindowRec(FHolder);
    if (!holder || x.xany.window != FPointerCatcher) return;
    if (x.type == MotionNotify) {
      InputMouseMove(FHolder, x.xmotion.x_root - holder->rect.left,
                     x.xmotion.y_root - holder->rect.top, true);
      return;
    }
    if (x.type != ButtonPress && x.type != ButtonRelease) return;
    const int b = ButtonIndex(x.xbutton.button);
    if (b >= 0)
      InputMouseButton(FHolder, x.xbutton.x_root - holder->rect.left,
                       x.xbutton.y_root - holder->rect.top, b, x.type == ButtonPress, true);
  }

  // The pointer as the X server has it (screen point, left button held) on the window's
  // display; false when the window shows on none.
  static bool QueryPointer(SDL_Window* win, POINT& p, bool& held) {
    Display* dpy = DisplayOf(win);
    if (!dpy) return false;
    ::Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask))
      return false;
    p = POINT{rx, ry};
    held = (mask & Button1Mask) != 0;
    return true;
  }

  // A shown window of the program that the window manager frames with a title bar.
  static bool Captioned(const Window* w) {
    return w && (w->style & WS_VISIBLE) && (w->style & WS_CAPTION) == WS_CAPTION && w->backendData;
  }

  bool WatchesMoves() const {
    if (FMoving) return true;
    for (const auto& [id, h] : FWindows)
      if (Captioned(FindWindowRec(h))) return true;
    return false;
  }

  // Waits up to ms milliseconds for an event and handles it; false when none came. Whether
  // the window manager moves a window by its title bar is read from the X server every
  // kFollowMoveMs meanwhile, while a captioned window shows: window managers may report the
  // new place only once the move is over, and the program hears of neither the pointer's
  // motion nor its release meanwhile. The wait ends early (true) when a window heard of
  // such a move.
  bool WaitForEvent(int ms) {
    const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(ms);
    for (;;) {
      const int left = static_cast<int>(end - SDL_GetTicks());
      if (left <= 0) return false;
      const bool watching = WatchesMoves();
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, watching ? std::min(left, kFollowMoveMs) : left)) {
        Handle(e);
        return true;
      }
      if (watching && WatchMoves()) return true;
    }
  }

  // Reads the pointer for a move by a title bar: one that begins or goes on is told to its
  // window (true).
  bool WatchMoves() {
    FNextWatch = SDL_GetTicks() + kFollowMoveMs;
    const bool moving = FMoving != nullptr;
    if (!moving && WatchesMoves()) DetectMove();
    return FollowMove() || (!moving && FMoving);
  }

  // Where the X server has the window's client area now (screen coordinates).
  static bool ShownPlace(SDL_Window* win, POINT& p) {
    SDL_SysWMinfo info;
    if (!X11Info(win, info)) return false;
    Display* dpy = info.info.x11.display;
    ::Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(dpy, info.info.x11.window, DefaultRootWindow(dpy), 0, 0, &x, &y,
                               &child))
      return false;
    p = POINT{x, y};
    return true;
  }

  // The window's place follows where the X server shows it; true when it moved.
  bool FollowPlace(Window* w, SDL_Window* win) {
    POINT at;
    if (!ShownPlace(win, at) || (at.x == w->rect.left && at.y == w->rect.top)) return false;
    const bool fromEvent = FFromEvent;
    FFromEvent = true;
    SetWindowPos(w->handle, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FFromEvent = fromEvent;
    return true;
  }

  // While the left button is held outside the window (on its frame), a captioned window
  // that the X server shows elsewhere than the program put it is being moved by its title
  // bar.
  void DetectMove() {
    if (GetCapture()) return;
    // The pointer is read once: every window of the program shows on the same X display.
    bool pointerRead = false;
    POINT p{};
    for (const auto& [id, h] : FWindows) {
      Window* w = FindWindowRec(h);
      if (!Captioned(w) || FPlacing.count(id)) continue;
      auto* win = static_cast<SDL_Window*>(w->backendData);
      if (!pointerRead) {
        bool held = false;
        if (!QueryPointer(win, p, held)) return;
        if (!held) FMoveGivenUp = false;
        if (!held || FMoveGivenUp) return;
        pointerRead = true;
      }
      POINT at;
      if (!ShownPlace(win, at) || (at.x == w->rect.left && at.y == w->rect.top)) continue;
      const RECT shown{at.x, at.y, at.x + w->rect.right - w->rect.left,
                       at.y + w->rect.bottom - w->rect.top};
      if (PtInRect(&shown, p)) continue;
      NoticeMove(w, win);
      return;
    }
  }

  // The window manager put the window at a new place: while the left button is held and
  // the program holds no capture, that is the person moving it by its title bar, which
  // begins (WM_ENTERSIZEMOVE) a move that lasts until the button is let go.
  void NoticeMove(Window* w, SDL_Window* win) {
    if (FMoving || GetCapture() || !WindowManaged(win)) return;
    POINT p;
    bool held = false;
    if (!QueryPointer(win, p, held)) return;
    if (!held) FMoveGivenUp = false;
    if (!held || FMoveGivenUp) return;
    FMoving = w->handle;
    FMovePointer = p;
    FMoveStart = POINT{w->rect.left, w->rect.top};
    // The window manager's hold on the keyboard during the move ends with it: its X event
    // tells a move given up (Escape) from one that goes on (see WatchMoveGrab).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SetCursorPos(p.x, p.y);
    SendMessageW(w->handle, WM_ENTERSIZEMOVE, 0, 0);
  }

  // The followed move is over (its window hears WM_EXITSIZEMOVE next).
  void EndMove() {
    FMoving = nullptr;
    if (!FHolder) SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
  }

  // The window manager holds the keyboard while it moves a window (Escape gives the move
  // up) and lets go when the move ends: the focused window hears that (FocusIn of the
  // ungrab). With the button still held the move was given up: the window manager puts the
  // window back where the move began, and the window is told so at once, as a move given
  // up on the desktop the program was written for ends, back in place, before the button
  // is let go; until then no move begins again.
  void WatchMoveGrab(const XEvent& x) {
    if (!FMoving || x.type != FocusIn || x.xfocus.mode != NotifyUngrab) return;
    const HWND h = FMoving;
    Window* w = FindWindowRec(h);
    auto* win = w ? static_cast<SDL_Window*>(w->backendData) : nullptr;
    POINT p{};
    bool held = false;
    if (!win || !QueryPointer(win, p, held) || !held) {
      FollowMove();
      return;
    }
    EndMove();
    FMoveGivenUp = true;
    const bool fromEvent = FFromEvent;
    FFromEvent = true;
    SetWindowPos(h, nullptr, FMoveStart.x, FMoveStart.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FFromEvent = fromEvent;
    SetCursorPos(p.x, p.y);
    SendMessageW(h, WM_EXITSIZEMOVE, 0, 0);
  }

  // The window being moved has moved or the pointer has: the window hears where it is
  // (WM_MOVING) and, once the button is let go, that its move ended (WM_EXITSIZEMOVE).
  bool FollowMove(bool moved = false) {
    if (!FMoving) return false;
    const HWND h = FMoving;
    Window* w = FindWindowRec(h);
    auto* win = w ? static_cast<SDL_Window*>(w->backendData) : nullptr;
    POINT p{};
    bool held = false;
    if (!win || !QueryPointer(win, p, held)) {
      EndMove();
      return false;
    }
    SetCursorPos(p.x, p.y);
    if (FollowPlace(w, win)) moved = true;
    if (!held) {
      EndMove();
      SendMessageW(h, WM_EXITSIZEMOVE, 0, 0);
      return true;
    }
    if (!moved && p.x == FMovePointer.x && p.y == FMovePointer.y) return false;
    FMovePointer = p;
    RECT r = w->rect;
    SendMessageW(h, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r));
    return true;
  }

  // Has the window manager minimize, maximize or restore the window as its style says.
  static void ApplyState(const Window* top, SDL_Window* win) {
    const Uint32 flags = SDL_GetWindowFlags(win);
    if (top->style & WS_MINIMIZE) {
      if (!(flags & SDL_WINDOW_MINIMIZED)) SDL_MinimizeWindow(win);
    } else if (top->style & WS_MAXIMIZE) {
      if (!(flags & SDL_WINDOW_MAXIMIZED)) SDL_MaximizeWindow(win);
    } else if (flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) {
      SDL_RestoreWindow(win);
    }
  }

  static constexpr Uint32 kPlacingMs = 2000;

  static int FrameKind(Uint32 sdlFlags) { return (sdlFlags & SDL_WINDOW_RESIZABLE) ? 1 : 0; }

  // Puts a window just created in its place once the window manager's frame is known:
  // true when it is there (its placement ends), false while the frame is still unknown.
  bool Place(Uint32 id) {
    auto placing = FPlacing.find(id);
    SDL_Window* win = SDL_GetWindowFromID(id);
    if (placing == FPlacing.end() || !win) return true;
    const POINT asked = placing->second.Asked;
    // Its placement ends: a state asked for meanwhile is given now.
    const auto placed = [&] {
      const bool state = placing->second.StatePending;
      FPlacing.erase(placing);
      if (Window* top = FindWindowRec(WindowOf(id)); state && top) ApplyState(top, win);
    };
    int x = 0, y = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(win, &x, &y);
    const bool framed = SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) == 0 &&
                        (top || left || bottom || right);
    if (framed) FFrame[FrameKind(SDL_GetWindowFlags(win))] = RECT{left, top, right, bottom};
    if (x == asked.x && y == asked.y) {
      placed();
      return true;
    }
    if (framed) {
      // The frame came where the client area was to be: the client area goes there.
      SDL_SetWindowPosition(win, asked.x, asked.y);
      placed();
      return false;
    }
    if (SDL_TICKS_PASSED(SDL_GetTicks(), placing->second.Expires)) {
      placed();
      return true;
    }
    return false;
  }

  // The window manager maximized the window: its new place is a maximized window's place,
  // which leaves the place it is restored to alone, whether the window manager reports
  // the state or the place first.
  static void FollowMaximized(Window* w, SDL_Window* win) {
    if ((SDL_GetWindowFlags(win) & SDL_WINDOW_MAXIMIZED) && !(w->style & WS_MAXIMIZE))
      InputWindowState(w->handle, SIZE_MAXIMIZED);
  }

  // A drag goes on outside the program's windows: while the mouse capture is in force and
  // a button is held, the pointer is grabbed (SDL's mouse capture), so that its motion and
  // its release reach the program wherever the pointer goes; the grab ends with the last
  // button's release or with the capture. SDL grabs the pointer only for the window with
  // the keyboard focus, and lets go of it whenever the focus moves (without a window
  // manager SDL gives each window it shows the focus, which goes back to the active window
  // then): the grab is taken again when the focus arrives. Without a window manager nobody
  // gives a window the focus on a click either: the active window is given it then, as a
  // window manager would.
  void FollowDragGrab() {
    const bool wanted = GetCapture() && SDL_GetMouseState(nullptr, nullptr) != 0;
    if (!wanted) {
      if (FDragGrab) SDL_CaptureMouse(SDL_FALSE);
      FDragGrab = false;
      return;
    }
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (focus) {
      if (!FDragGrab || !(SDL_GetWindowFlags(focus) & SDL_WINDOW_MOUSE_CAPTURE))
        FDragGrab = SDL_CaptureMouse(SDL_TRUE) == 0;
      return;
    }
    if (Window* active = FindWindowRec(GetActiveWindow()); active && active->backendData)
      SDL_SetWindowInputFocus(static_cast<SDL_Window*>(active->backendData));
  }

  // The window manager gave the keyboard to a window that waits for its modal window
  // (the person clicked it): the active window, which the activation went to instead, is
  // raised and takes the keyboard, so that the window manager shows that one active.
  static void PassFocusToActive(const Window* disabled) {
    Window* active = FindWindowRec(GetActiveWindow());
    if (!active || active == disabled || !active->backendData) return;
    auto* aw = static_cast<SDL_Window*>(active->backendData);
    SDL_RaiseWindow(aw);
    SDL_SetWindowInputFocus(aw);
  }

  HWND WindowOf(Uint32 id) {
    auto it = FWindows.find(id);
    return it == FWindows.end() ? nullptr : it->second;
  }

  void Handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION:
      if (HWND h = WindowOf(e.motion.windowID)) InputMouseMove(h, e.motion.x, e.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND h = WindowOf(e.button.windowID);
      const int b = ButtonIndex(e.button.button);
      if (h && b >= 0)
        InputMouseButton(h, e.button.x, e.button.y, b, e.type == SDL_MOUSEBUTTONDOWN);
      FollowDragGrab();
      break;
    }
    case SDL_MOUSEWHEEL:
      if (HWND h = WindowOf(e.wheel.windowID)) {
        int x, y;
        SDL_GetMouseState(&x, &y);
        InputMouseWheel(h, x, y, e.wheel.y * WHEEL_DELTA);
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (WORD vk = VirtualKeyOf(e.key.keysym.sym)) InputKey(vk, e.type == SDL_KEYDOWN);
      break;
    case SDL_TEXTINPUT:
      InputText(UTF8Decode(e.text.text));
      break;
    case SDL_SYSWMEVENT:
      if (e.syswm.msg->subsystem == SDL_SYSWM_X11) {
        HandleHeldPointer(e.syswm.msg->msg.x11.event);
        WatchMoveGrab(e.syswm.msg->msg.x11.event);
      }
      break;
    case SDL_WINDOWEVENT: {
      HWND h = WindowOf(e.window.windowID);
      Window* w = FindWindowRec(h);
      SDL_Window* win = SDL_GetWindowFromID(e.window.windowID);
      if (!w || !win) break;
      FFromEvent = true;
      // What the window manager reports about a window the program hid (it lets go of it:
      // the frame's corner, the old size, "restored") is not the person's doing: the
      // window keeps the place and state it had while shown.
      const bool hidden = !(w->style & WS_VISIBLE);
      switch (e.window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        InputClose(h);
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (hidden) break;
        FollowMaximized(w, win);
        SetWindowPos(h, nullptr, 0, 0, e.window.data1, e.window.data2,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case SDL_WINDOWEVENT_MOVED:
        if (hidden) break;
        // A window just created counts as moved only once it is in its own place.
        if (FPlacing.count(e.window.windowID) && !Place(e.window.windowID)) break;
        FollowMaximized(w, win);
        if (e.window.data1 != w->rect.left || e.window.data2 != w->rect.top) NoticeMove(w, win);
        SetWindowPos(h, nullptr, e.window.data1, e.window.data2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (FMoving == h) FollowMove(true);
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        Present(w, RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top});
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED:
        FFocusLost = false;
        InputActivate(h);
        if (w->style & WS_DISABLED) PassFocusToActive(w);
        FollowDragGrab();
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        FFocusLost = true;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
        if (!hidden) InputWindowState(h, SIZE_MINIMIZED);
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        if (!hidden) InputWindowState(h, SIZE_MAXIMIZED);
        break;
      case SDL_WINDOWEVENT_RESTORED:
        if (!hidden) InputWindowState(h, SIZE_RESTORED);
        break;
      default:
        break;
      }
      FFromEvent = false;
      break;
    }
    default:
      break;
    }
  }

  Uint32 FWakeEvent = 0;
  bool FFromEvent = false;
  // The window of the popup menu holding the pointer, and the window that takes the
  // pointer's events outside the program's windows (on SDL's own connection to the X
  // server).
  HWND FHolder = nullptr;
  Display* FDisplay = nullptr;
  ::Window FPointerCatcher = 0;
  // The window the pointer is confined to (see ConfinePointer), on SDL's connection.
  Display* FConfinerDisplay = nullptr;
  ::Window FConfiner = 0;
  // The colours of a screen of 8 bits or fewer per pixel, with the connection that took
  // them (none on other screens).
  Display* FColourDisplay = nullptr;
  std::unique_ptr<TScreenColormap> FColourMap;
  bool FFocusLost = false;
  bool FDragGrab = false; // the pointer is grabbed for a drag (see FollowDragGrab)
  // The window the window manager moves by its title bar, and the pointer's place last
  // read; how often the pointer is read meanwhile.
  static constexpr int kFollowMoveMs = 40;
  HWND FMoving = nullptr;
  POINT FMovePointer{0, 0};
  POINT FMoveStart{0, 0};    // where the moving window's client area was before the move
  bool FMoveGivenUp = false; // a move was given up and the button is still held
  Uint32 FNextWatch = 0;     // the tick count when the pointer is read next
  std::map<Uint32, HWND> FWindows;
  // Windows just created, with the place of their client area on the screen, until the
  // window manager's first placement is known.
  struct TPlacing {
    POINT Asked;               // where the client area is to be
    Uint32 Expires;            // the tick count after which the window manager's place is kept
    bool StatePending = false; // the window is to be minimized, maximized or restored then
  };
  std::map<Uint32, TPlacing> FPlacing;
  // The sizes of the window manager's frame around captioned windows at the left, top,
  // right and bottom, as last seen (none without a window manager), for windows of fixed
  // size and for resizable ones (which may have a grip besides).
  RECT FFrame[2]{};
  std::map<SDL_SystemCursor, SDL_Cursor*> FCursors;
  std::map<IconRec*, SDL_Cursor*> FImageCursors;
  LPCWSTR FShown = IDC_ARROW;
  SDL_Cursor* FShownSdl = nullptr;
};

// Whether an environment variable is set to something.
bool IsSet(const char* value) {
  return value && *value;
}

// What keeps a program that needs a display from the one its environment names, before SDL
// is asked (empty: nothing found): no display named at all, or an X display on which no
// server answers. SDL would otherwise try its other video drivers in turn, each with its
// own complaint on standard error, and end on an off-screen one; the connection made here
// gives the reason.
std::string DisplayProblem() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!IsSet(x) && !IsSet(wayland))
    return "cannot open a display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (!IsSet(x) || IsSet(wayland) || (IsSet(driver) && std::strcmp(driver, "x11") != 0)) return "";
  errno = 0;
  Display* display = XOpenDisplay(x);
  if (display) {
    XCloseDisplay(display);
    return "";
  }
  const int error = errno;
  return std::string("cannot open the X display ") + x + ": " +
         (error ? std::strerror(error) : "no X server accepted the connection");
}

// What went wrong when SDL could not show windows on the display the environment names.
std::string SdlDisplayFailure(const std::string& reason) {
  const char* x = std::getenv("DISPLAY");
  const std::string display =
      IsSet(x) ? std::string("the X display ") + x
               : std::string("the Wayland display ") + std::getenv("WAYLAND_DISPLAY");
  return "cannot open " + display + ": " + reason;
}

} // namespace

std::unique_ptr<Backend> CreateSdlBackend(std::string* failure) {
  if (failure) {
    *failure = DisplayProblem();
    if (!failure->empty()) return nullptr;
  }
  // Signals keep their usual meaning: SIGTERM ends the program as it would any other.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that activates a window also does what it clicks, as on every desktop: SDL on
  // X11 would otherwise drop a button press that comes with the window's focus.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Windows show their pixels through the X server's own image transfer. Left to itself, SDL
  // on Linux first opens a hidden OpenGL window to ask whether the GL driver is a software
  // one, which loads the whole GL driver into every program for nothing and slows each start.
  // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides, if it is set.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (failure) *failure = SdlDisplayFailure(SDL_GetError());
    return nullptr;
  }
  // Unasked, SDL ends on its off-screen video driver when no display answers: nobody would
  // see the windows.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  if (failure && !IsSet(asked) &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    *failure = SdlDisplayFailure("no video driver of SDL can show windows there");
    return nullptr;
  }
  // A window that has just gone never ends the program (see HandleXError); installed once
  // SDL has installed its own handler, which it chains to.
  if (std::strcmp(driver, "x11") == 0) {
    const XErrorHandler previous = XSetErrorHandler(HandleXError);
    if (previous != HandleXError) gPreviousXErrorHandler = previous;
    // A broken connection ends the program cleanly (see DisplayLost.h), in place of the
    // handler in force (Xlib's default, which ends the program through exit); installed once
    // SDL has started and opened its connections, so that it comes after any of SDL's own.
    XSetIOErrorHandler(HandleXIOError);
    if (const char* hold = std::getenv("VELLUMOR_LOST_DISPLAY_HOLD_MS"))
      gLostHoldMs = std::atoi(hold);
  }
  return std::make_unique<SdlBackend>();
}

} // namespace vwin

TDisplayLostSaver::TDisplayLostSaver(std::function<void()> Save,
                                     std::function<void()> SaveElsewhere) {
  std::lock_guard lock(vwin::gSaverMutex);
  vwin::gSaver = std::move(Save);
  vwin::gSaverElsewhere = std::move(SaveElsewhere);
}

TDisplayLostSaver::~TDisplayLostSaver() {
  std::lock_guard lock(vwin::gSaverMutex);
  vwin::gSaver = nullptr;
  vwin::gSaverElsewhere = nullptr;
}
