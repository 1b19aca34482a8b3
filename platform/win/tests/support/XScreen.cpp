// Reading the X server for the tests (see XScreen.h).
#include "platform/win/tests/support/XScreen.h"

#include "platform/win/WinDriver.h"
#include "platform/win/tests/support/StoredPicture.h"

#include "platform/rtl/SysUtils.h"

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace {

// The X error handler in force before the one below.
std::atomic<XErrorHandler> gFormerErrorHandler{nullptr};

// Errors of a window that went while the test looked at it (another program's window,
// closed between listing the windows and asking for one's title) are passed over; any other
// goes to the handler in force before (Xlib's default ends the process).
int PassOverGoneWindows(Display* display, XErrorEvent* e) {
  // Returning lets the program go on: the Xlib call that waited for an answer then reports
  // failure, which is why the helpers below check what XQueryTree and XGetWindowAttributes return.
  if (e->error_code == BadWindow || e->error_code == BadDrawable) return 0;
  const XErrorHandler former = gFormerErrorHandler.load();
  return former ? former(display, e) : 0;
}

} // namespace

bool OnXServer() {
  // Both conditions are needed, since SDL can also run on other video drivers; it gives no driver
  // name at all before its video part is started.
  if (std::string(WinDriver::BackendName()) != "sdl") return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::string(driver) == "x11";
}

// The connection and the helpers that work on it. Dpy is null when the display could not be opened
// or has no XFixes, and the helpers use it unchecked, so IsOpen has to be asked first.
struct TXScreen::TImpl {
  Display* Dpy = nullptr;
  // Filled by LearnLooks on the first call of ShownCursor, by cursor name; each look is in the
  // form that Look returns.
  std::map<std::string, std::vector<unsigned long>> Looks;

  // The bytes of an 8-bit property of w and the name of their type (empty when w has no
  // such property).
  std::string TextProperty(Window w, const char* name, std::string& typeName) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string t;
    typeName.clear();
    // The length counts units of 32 bits, so at most 4096 bytes are read and a longer text is cut
    // there.
    if (XGetWindowProperty(Dpy, w, XInternAtom(Dpy, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      if (format == 8) t.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    // The type is reported even when the property is not of 8 bits and the text therefore stays
    // empty; None means there is no such property.
    if (type != None) {
      char* n = XGetAtomName(Dpy, type);
      typeName = n ? n : "";
      if (n) XFree(n);
    }
    return t;
  }

  // Reads only _NET_WM_NAME: a window that has just the older WM_NAME gives an empty title.
  std::string TitleOf(Window w) {
    std::string type;
    return TextProperty(w, "_NET_WM_NAME", type);
  }

  // Waits up to two seconds (handling the program's messages) for find to give the same
  // rectangle several times in a row; false when it never gave one.
  bool Settled(const std::function<bool(RECT&)>& find, RECT& r);

  // Looks at w itself, then depth first at the windows below it, since a window manager may have
  // put the window inside a frame. The first viewable window with the title wins; r is left alone
  // when there is none.
  bool FindMapped(Window w, const std::string& title, RECT& r) {
    XWindowAttributes a;
    if (w != DefaultRootWindow(Dpy) && XGetWindowAttributes(Dpy, w, &a) &&
        a.map_state == IsViewable && TitleOf(w) == title) {
      int x = 0, y = 0;
      Window child;
      // The attributes give a position relative to the parent, which may be the frame, so the
      // window's own corner is translated to the screen. The rectangle is the window without the
      // frame around it.
      XTranslateCoordinates(Dpy, w, DefaultRootWindow(Dpy), 0, 0, &x, &y, &child);
      r = RECT{x, y, x + a.width, y + a.height};
      return true;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    // Fails when w went in the meantime; the search then goes on with its siblings.
    if (!XQueryTree(Dpy, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i)
      found = FindMapped(children[i], title, r);
    if (children) XFree(children);
    return found;
  }

  // Whether the tree of windows below w holds target, viewable.
  bool Holds(Window w, Window target) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(Dpy, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n && !found; ++i) {
      XWindowAttributes a;
      // Viewable means that the window and all its ancestors are mapped, so a window inside a
      // hidden frame does not count.
      found = children[i] == target
                  ? XGetWindowAttributes(Dpy, target, &a) && a.map_state == IsViewable
                  : Holds(children[i], target);
    }
    if (children) XFree(children);
    return found;
  }

  // The child of the root window that holds w: the window manager's frame around it, or
  // the window itself.
  Window TopOf(Window w) {
    // Climbs from parent to parent until the parent is the root. w must not be the root itself,
    // which has no parent. When a window goes during the climb, the last one reached is returned.
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    while (XQueryTree(Dpy, w, &root, &parent, &children, &n)) {
      if (children) XFree(children);
      if (parent == root) return w;
      w = parent;
    }
    return w;
  }

  // The first values (up to count) of a 32-bit property of w; none when it has none.
  std::vector<unsigned long> Properties(Window w, const char* name, long count) {
    Atom type;
    int format;
    unsigned long got = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(Dpy, w, XInternAtom(Dpy, name, False), 0, count, False, AnyPropertyType,
                           &type, &format, &got, &after, &data) == Success &&
        data) {
      // Xlib hands over 32-bit property values as an array of long, which take 8 bytes each on a
      // 64-bit system, so they must not be read as 32-bit integers.
      if (format == 32) {
        const auto* v = reinterpret_cast<unsigned long*>(data);
        values.assign(v, v + got);
      }
      XFree(data);
    }
    return values;
  }

  // The first value of a 32-bit property of w, or 0.
  unsigned long Property(Window w, const char* name) {
    const std::vector<unsigned long> values = Properties(w, name, 1);
    // A property that is missing and one whose value is 0 look the same to the caller.
    return values.empty() ? 0 : values[0];
  }

  // The shown cursor's size, hot spot and pixels.
  std::vector<unsigned long> Look() {
    // Makes the server carry out what was asked before, such as a new cursor or a moved pointer,
    // so that the image read is the one that results.
    XSync(Dpy, False);
    XFixesCursorImage* c = XFixesGetCursorImage(Dpy);
    if (!c) return {};
    // With the size in front, cursors of different sizes never compare equal. A cursor of 16 x 16
    // pixels gives 4 + 256 = 260 values.
    std::vector<unsigned long> look{c->width, c->height, c->xhot, c->yhot};
    // Each pixel is 32 bits in a long; the mask keeps the upper half of a 64-bit long out of the
    // comparison.
    for (int i = 0; i < c->width * c->height; ++i)
      look.push_back(c->pixels[i] & 0xFFFFFFFFul);
    XFree(c);
    return look;
  }

  // The look of each cursor-font cursor, shown on a small window of the test's own with
  // the pointer over it; the pointer goes back where it was.
  void LearnLooks() {
    Window root = DefaultRootWindow(Dpy), rootRet, childRet;
    int px = 0, py = 0, wx, wy;
    unsigned int mask;
    XQueryPointer(Dpy, root, &rootRet, &childRet, &px, &py, &wx, &wy, &mask);
    XSetWindowAttributes attrs{};
    // Keeps a window manager from framing or moving the window, so it stays at the screen's corner
    // and can be used as soon as it is mapped.
    attrs.override_redirect = True;
    Window own = XCreateWindow(Dpy, root, 0, 0, 8, 8, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attrs);
    XMapRaised(Dpy, own);
    // To the middle of the 8 x 8 window: the server shows a window's cursor only while the pointer
    // is over it.
    XWarpPointer(Dpy, None, own, 0, 0, 0, 0, 4, 4);
    const std::pair<const char*, unsigned int> shapes[] = {
        {"arrow", XC_left_ptr}, {"ibeam", XC_xterm}, {"hand", XC_hand2}};
    for (const auto& [name, shape] : shapes) {
      Cursor c = XCreateFontCursor(Dpy, shape);
      XDefineCursor(Dpy, own, c);
      Looks[name] = Look();
      // The window still uses the cursor; the server keeps it until the next one is defined or the
      // window is destroyed.
      XFreeCursor(Dpy, c);
    }
    XDestroyWindow(Dpy, own);
    XWarpPointer(Dpy, None, root, 0, 0, 0, 0, px, py);
    XSync(Dpy, False);
  }
};

TXScreen::TXScreen() : TXScreen(std::string()) {}

TXScreen::TXScreen(const std::string& display) : F(std::make_unique<TImpl>()) {
  // An empty name opens the display that DISPLAY names. The result is null when no server answers,
  // and IsOpen is then false.
  F->Dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  // Another program's windows come and go as they will while the test looks at them.
  if (!display.empty()) {
    // The handler holds for the whole process and stays after this object is gone. A second screen
    // gets PassOverGoneWindows back as the former handler; storing that would make the handler
    // call itself without end, hence the comparison.
    const XErrorHandler former = XSetErrorHandler(PassOverGoneWindows);
    if (former != PassOverGoneWindows) gFormerErrorHandler = former;
  }
  int event = 0, error = 0;
  // Without XFixes the shown cursor cannot be read, so the screen counts as not open.
  if (F->Dpy && !XFixesQueryExtension(F->Dpy, &event, &error)) {
    XCloseDisplay(F->Dpy);
    F->Dpy = nullptr;
  }
}

TXScreen::~TXScreen() {
  if (F->Dpy) XCloseDisplay(F->Dpy);
}

bool TXScreen::IsOpen() const {
  return F->Dpy != nullptr;
}

bool TXScreen::WindowRect(const std::string& title, RECT& r) {
  // Searches the whole tree afresh on each try, as the window may not exist yet when the wait
  // begins.
  return F->Settled(
      [&](RECT& found) { return F->FindMapped(DefaultRootWindow(F->Dpy), title, found); }, r);
}

bool TXScreen::WindowRect(uintptr_t window, RECT& r) {
  return F->Settled([&](RECT& found) { return Rect(window, found); }, r);
}

bool TXScreen::TImpl::Settled(const std::function<bool(RECT&)>& find, RECT& r) {
  // Shown, the window may still be put in its place (under a window manager): its place
  // counts once it stays the same for a while.
  RECT last{};
  // Counts repeats, not readings: the first rectangle gives 0, so 5 takes six equal ones in a row,
  // about 100 ms at 20 ms a try. A changed rectangle starts the count again; a try that finds
  // nothing leaves it as it is.
  int same = 0;
  for (int tries = 0; tries < 100; ++tries) {
    XSync(Dpy, False);
    if (find(r)) {
      same = EqualRect(&r, &last) ? same + 1 : 0;
      if (same == 5) return true;
      last = r;
    }
    // The window may belong to the test's own program, which has to handle its messages for the
    // window to appear and take its place.
    WinDriver::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Time is up after 100 tries: r is still accepted when the last two rectangles found were equal.
  return same > 0;
}

void TXScreen::MovePointer(int x, int y) {
  SendMove(x, y);
  Settle();
}

POINT TXScreen::PointerAt() {
  Window root = 0, child = 0;
  int x = 0, y = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(F->Dpy, DefaultRootWindow(F->Dpy), &root, &child, &x, &y, &wx, &wy, &mask);
  return POINT{x, y};
}

// Only moves the pointer, in screen coordinates, and leaves the program's messages unhandled, so a
// caller can do more before the program notices; MovePointer adds the waiting.
void TXScreen::SendMove(int x, int y) {
  XWarpPointer(F->Dpy, None, DefaultRootWindow(F->Dpy), 0, 0, 0, 0, x, y);
  XSync(F->Dpy, False);
}

void TXScreen::Settle() {
  constexpr int kStepMs = 20;
  // Handles messages again every 20 ms rather than once, because an event may arrive late and
  // handling it may cause further ones.
  for (int t = 0; t < kSettleMs; t += kStepMs) {
    WinDriver::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
  }
}

void TXScreen::SettleFor(int ms) {
  // The time is rounded up to whole runs of Settle: one millisecond more than kSettleMs takes two
  // runs.
  for (int t = 0; t < ms; t += kSettleMs)
    Settle();
}

void TXScreen::Click(int x, int y, unsigned button) {
  XTestFakeMotionEvent(F->Dpy, -1, x, y, CurrentTime);
  XSync(F->Dpy, False);
  // The program handles the move before the press, so whatever it does when the pointer comes over
  // (x, y) is done by then.
  Settle();
  // Press and release go out together: the program finds both waiting and handles nothing in
  // between.
  XTestFakeButtonEvent(F->Dpy, button, True, CurrentTime);
  XTestFakeButtonEvent(F->Dpy, button, False, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
}

namespace {

// The pointer moved to (x, y), then the left button pressed or released there; the program
// handles what each caused.
void LeftButtonAt(Display* dpy, int x, int y, bool down) {
  XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
  XSync(dpy, False);
  TXScreen::Settle();
  XTestFakeButtonEvent(dpy, 1, down ? True : False, CurrentTime);
  XSync(dpy, False);
  TXScreen::Settle();
}

} // namespace

// The button stays down until ButtonUp. DragTo can be called in between, as often as needed, and
// the program handles each step.
void TXScreen::ButtonDown(int x, int y) {
  LeftButtonAt(F->Dpy, x, y, true);
}

void TXScreen::DragTo(int x, int y) {
  constexpr int kSteps = 8;
  Window root = DefaultRootWindow(F->Dpy), rootRet, childRet;
  int px = 0, py = 0, wx, wy;
  unsigned int mask;
  // The drag starts wherever the pointer is now, so successive calls join up into one path.
  XQueryPointer(F->Dpy, root, &rootRet, &childRet, &px, &py, &wx, &wy, &mask);
  for (int i = 1; i <= kSteps; ++i) {
    // Multiplying before dividing makes the last step land exactly on the target. From 100 to 180
    // the steps are 110, 120 and so on to 180; from 0 to 10 they are 1, 2, 3, 5, 6, 7, 8, 10.
    XTestFakeMotionEvent(F->Dpy, -1, px + (x - px) * i / kSteps, py + (y - py) * i / kSteps,
                         CurrentTime);
    XSync(F->Dpy, False);
    Settle();
  }
}

void TXScreen::ButtonUp(int x, int y) {
  LeftButtonAt(F->Dpy, x, y, false);
}

std::vector<uint32_t> TXScreen::Pixels(const RECT& r) {
  std::vector<uint32_t> pixels;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return pixels;
  // Read from the root window, so the pixels are those on the screen, including other windows that
  // cover the place. The rectangle must lie wholly on the screen: the server answers BadMatch
  // otherwise.
  XImage* image =
      XGetImage(F->Dpy, DefaultRootWindow(F->Dpy), r.left, r.top, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
  XDestroyImage(image);
  // On a screen of colour indices (8 bits per pixel) each pixel shows the colour of its
  // entry in the screen's colour map.
  const int screen = DefaultScreen(F->Dpy);
  if (DefaultDepth(F->Dpy, screen) <= 8) {
    const int entries = DisplayCells(F->Dpy, screen);
    std::vector<XColor> colours(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i)
      colours[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
    // Fills in red, green and blue for the pixel numbers set above, the whole map in one request.
    XQueryColors(F->Dpy, DefaultColormap(F->Dpy, screen), colours.data(), entries);
    for (uint32_t& p : pixels) {
      // The remainder keeps the index inside the map. Colour values have 16 bits, of which the
      // upper 8 are kept: red 0xFFFF, green 0x8080 and blue 0 give 0xFF8000.
      const XColor& c = colours[p % static_cast<uint32_t>(entries)];
      p = static_cast<uint32_t>((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
    }
  }
  return pixels;
}

int TXScreen::Depth() {
  return DefaultDepth(F->Dpy, DefaultScreen(F->Dpy));
}

int TXScreen::FreeColourCells() {
  const int screen = DefaultScreen(F->Dpy);
  const Colormap map = DefaultColormap(F->Dpy, screen);
  std::vector<unsigned long> taken;
  unsigned long pixel = 0;
  // Counts by taking: one private cell at a time until the server refuses, at most 256. All of
  // them are given back below, so the colour map is as free afterwards as before.
  while (taken.size() < 256 && XAllocColorCells(F->Dpy, map, False, nullptr, 0, &pixel, 1))
    taken.push_back(pixel);
  if (!taken.empty()) XFreeColors(F->Dpy, map, taken.data(), static_cast<int>(taken.size()), 0);
  return static_cast<int>(taken.size());
}

bool TXScreen::SaveScreenPng(const std::string& fileName) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(F->Dpy, DefaultRootWindow(F->Dpy), &a)) return false;
  const std::vector<uint32_t> pixels = Pixels(RECT{0, 0, a.width, a.height});
  if (pixels.empty()) return false;
  // RGB24 keeps each pixel in 32 bits as 0x00RRGGBB, the form Pixels returns. Rows are copied one
  // by one because the surface's stride may be longer than the width.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < a.height; ++y)
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * a.width, a.width,
                reinterpret_cast<uint32_t*>(data + y * stride));
  // Cairo has to be told that the pixels were written directly and not through its own drawing.
  cairo_surface_mark_dirty(surface);
  const bool written =
      cairo_surface_write_to_png(surface, fileName.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

// Unlike Click, it waits for nothing between the events or after them: when it returns, the
// program has yet to handle the whole click.
void TXScreen::SendClick(int x, int y, unsigned button) {
  XTestFakeMotionEvent(F->Dpy, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(F->Dpy, button, True, CurrentTime);
  XTestFakeButtonEvent(F->Dpy, button, False, CurrentTime);
  XSync(F->Dpy, False);
}

void TXScreen::SendDrag(int x0, int y0, int x1, int y1) {
  constexpr int kSteps = 8;
  XTestFakeMotionEvent(F->Dpy, -1, x0, y0, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
  // From here to the release nothing is handled: the press, the eight moves and the release are
  // all waiting when the program next looks, as when it is busy during a quick drag.
  XTestFakeButtonEvent(F->Dpy, 1, True, CurrentTime);
  for (int i = 1; i <= kSteps; ++i)
    XTestFakeMotionEvent(F->Dpy, -1, x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps,
                         CurrentTime);
  XTestFakeButtonEvent(F->Dpy, 1, False, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
}

void TXScreen::PressKeys(std::initializer_list<unsigned long> keySyms) {
  SendChord(keySyms);
  Settle();
}

void TXScreen::PressKey(unsigned long keySym) {
  // The key is pressed without any modifier, so a symbol that needs Shift gives the key's
  // unshifted one; SendChord can hold Shift. A symbol the keyboard lacks gives code 0, which is no
  // key.
  const KeyCode code = XKeysymToKeycode(F->Dpy, keySym);
  XTestFakeKeyEvent(F->Dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(F->Dpy, code, False, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
}

void TXScreen::DoubleClick(int x, int y) {
  XTestFakeMotionEvent(F->Dpy, -1, x, y, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
  // Both clicks are sent without a pause, so the time between them stays short however slowly the
  // program handles them.
  for (int i = 0; i < 2; ++i) {
    XTestFakeButtonEvent(F->Dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(F->Dpy, 1, False, CurrentTime);
  }
  XSync(F->Dpy, False);
  Settle();
}

void TXScreen::Drag(int x, int y, int toX, int toY) {
  constexpr int kSteps = 8;
  XTestFakeMotionEvent(F->Dpy, -1, x, y, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
  XTestFakeButtonEvent(F->Dpy, 1, True, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
  for (int i = 1; i <= kSteps; ++i) {
    XTestFakeMotionEvent(F->Dpy, -1, x + (toX - x) * i / kSteps, y + (toY - y) * i / kSteps,
                         CurrentTime);
    XSync(F->Dpy, False);
    // Spreads the moves over time without handling messages: the program gets them all after the
    // release. DragTo lets it handle every step, and SendDrag leaves no time between them.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XTestFakeButtonEvent(F->Dpy, 1, False, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
}

void TXScreen::HandDrag(const std::vector<POINT>& path, int pauseMs) {
  if (path.empty()) return;
  // A connection of its own, because HandDragHandled runs this on a second thread while the first
  // may be using F->Dpy. It goes to the display that DISPLAY names, whichever one this object has
  // open.
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return;
  // The sync sends the event off before the sleep; without it the events could wait in Xlib's
  // buffer and arrive together.
  const auto pause = [&] {
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  };
  XTestFakeMotionEvent(dpy, -1, path.front().x, path.front().y, CurrentTime);
  pause();
  XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
  pause();
  // The first point was reached before the press, so a path of a single point is a plain click.
  for (size_t i = 1; i < path.size(); ++i) {
    XTestFakeMotionEvent(dpy, -1, path[i].x, path[i].y, CurrentTime);
    pause();
  }
  XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
  pause();
  XCloseDisplay(dpy);
}

void TXScreen::HandDragHandled(const std::vector<POINT>& path, int pauseMs) {
  std::atomic<bool> done{false};
  // The dragging has to go on while this thread is inside the program's message handling, which
  // may not return before the button is released. The references stay valid because the thread is
  // joined below.
  std::thread hand([&] {
    HandDrag(path, pauseMs);
    // Also set when HandDrag gives up at once, for an empty path or a display that does not open,
    // so the loop below ends in every case.
    done = true;
  });
  while (!done) {
    WinDriver::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  hand.join();
  Settle();
}

// Presses the keys in the order given and releases them in reverse, so modifiers named first are
// held around the rest: Control and S give Control down, S down, S up, Control up. Nothing waits
// for the program here; PressKeys does.
void TXScreen::SendChord(std::initializer_list<unsigned long> keySyms) {
  std::vector<KeyCode> codes;
  for (unsigned long k : keySyms)
    codes.push_back(XKeysymToKeycode(F->Dpy, k));
  for (KeyCode c : codes)
    XTestFakeKeyEvent(F->Dpy, c, True, CurrentTime);
  for (auto c = codes.rbegin(); c != codes.rend(); ++c)
    XTestFakeKeyEvent(F->Dpy, *c, False, CurrentTime);
  XSync(F->Dpy, False);
}

bool TXScreen::TitleBarPoint(uintptr_t window, POINT& p) {
  RECT r{};
  if (!Rect(window, r)) return false;
  // Left, right, top and bottom.
  const std::vector<unsigned long> extents = F->Properties(window, "_NET_FRAME_EXTENTS", 4);
  // No such property means that no window manager has framed the window; a top extent of 0 means
  // there is no title bar to point at.
  if (extents.size() != 4 || extents[2] == 0) return false;
  // The rectangle leaves out the frame, so the title bar lies above its top: with r.top at 100 and
  // 24 pixels of frame on top, y is 88.
  p = POINT{(r.left + r.right) / 2, r.top - static_cast<int>(extents[2] / 2)};
  return true;
}

bool TXScreen::CornerGripPoint(uintptr_t window, POINT& p) {
  RECT r{};
  if (!Rect(window, r)) return false;
  // Left, right, top and bottom.
  const std::vector<unsigned long> extents = F->Properties(window, "_NET_FRAME_EXTENTS", 4);
  if (extents.size() != 4 || extents[1] == 0 || extents[3] == 0) return false;
  // Three pixels in from the frame's outer right edge and halfway down its bottom border. With a
  // right edge at 400 and a border of 5, x is 402; with a bottom at 300 and a border of 6, y is
  // 303.
  p = POINT{r.right + static_cast<int>(extents[1]) - 3,
            r.bottom + static_cast<int>(extents[3] / 2)};
  return true;
}

void TXScreen::PlaceWindow(uintptr_t window, const RECT& r) {
  // r must not be empty, as the server refuses a width or height of 0. Under a window manager this
  // is only a request, which it may carry out differently, hence the waiting afterwards.
  XMoveResizeWindow(F->Dpy, window, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                    static_cast<unsigned>(r.bottom - r.top));
  XSync(F->Dpy, False);
  Settle();
}

uintptr_t TXScreen::OpenOtherProgram(const std::string& title, const RECT& r) {
  // Made on the test's own connection, but not by the program's window code, so to the program it
  // is a stranger's window. A window manager treats it like any other.
  Window w = XCreateSimpleWindow(
      F->Dpy, DefaultRootWindow(F->Dpy), r.left, r.top, static_cast<unsigned>(r.right - r.left),
      static_cast<unsigned>(r.bottom - r.top), 0, 0, WhitePixel(F->Dpy, DefaultScreen(F->Dpy)));
  if (!w) return 0;
  XStoreName(F->Dpy, w, title.c_str());
  // Needed besides XStoreName, which sets only WM_NAME: the search in WindowRect below compares
  // _NET_WM_NAME.
  XChangeProperty(F->Dpy, w, XInternAtom(F->Dpy, "_NET_WM_NAME", False),
                  XInternAtom(F->Dpy, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  // Tells a window manager that the window takes the keyboard focus.
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(F->Dpy, w, &hints);
  XMapWindow(F->Dpy, w);
  XSync(F->Dpy, False);
  RECT shown{};
  // Called for its waiting: the window is returned even if it did not settle in time. The search
  // goes by title, so a title no other window has makes sure that this window is the one waited
  // for.
  WindowRect(title, shown);
  return w;
}

void TXScreen::CloseOtherProgram(uintptr_t window) {
  // A window that is not closed here goes when the TXScreen that opened it closes its connection.
  XDestroyWindow(F->Dpy, window);
  XSync(F->Dpy, False);
  Settle();
}

void TXScreen::FocusOtherProgram(uintptr_t window) {
  // The window must be viewable, or the server answers BadMatch. If it goes while it has the
  // focus, the focus passes to whatever window is under the pointer.
  XSetInputFocus(F->Dpy, window, RevertToPointerRoot, CurrentTime);
  XSync(F->Dpy, False);
  Settle();
}

// The place at this moment, without the waiting of WindowRect and without the frame; r is left
// alone when the window is not shown.
bool TXScreen::Rect(uintptr_t window, RECT& r) {
  XSync(F->Dpy, False);
  XWindowAttributes a;
  if (!window || !XGetWindowAttributes(F->Dpy, window, &a) || a.map_state != IsViewable)
    return false;
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(F->Dpy, window, DefaultRootWindow(F->Dpy), 0, 0, &x, &y, &child);
  r = RECT{x, y, x + a.width, y + a.height};
  return true;
}

void TXScreen::SendRequestsTo(uintptr_t window) {
  // With an empty event mask the server sends the message to the program that created the window,
  // whatever events that program has asked for.
  XEvent wake{};
  wake.xclient.type = ClientMessage;
  wake.xclient.window = window;
  wake.xclient.format = 32;
  XSendEvent(F->Dpy, window, False, NoEventMask, &wake);
  // Each of the three requests names the window and is followed by a sync, so an error from one
  // has reached the error handler before the next is sent.
  XSync(F->Dpy, False);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(F->Dpy, window, DefaultRootWindow(F->Dpy), 0, 0, &x, &y, &child);
  XSync(F->Dpy, False);
  XSetInputFocus(F->Dpy, window, RevertToNone, CurrentTime);
  XSync(F->Dpy, False);
}

std::string TXScreen::TextProperty(uintptr_t window, const std::string& name, std::string& type) {
  XSync(F->Dpy, False);
  return F->TextProperty(window, name.c_str(), type);
}

bool TXScreen::ShapeHolds(uintptr_t window, int x, int y) {
  XSync(F->Dpy, False);
  int count = 0, ordering = 0;
  // The rectangles are relative to the window's own corner, and so are x and y. A window without a
  // shape of its own gives one rectangle that covers it.
  XRectangle* rects = XShapeGetRectangles(F->Dpy, window, ShapeBounding, &count, &ordering);
  bool holds = false;
  // The right and bottom edges are outside: a rectangle at 0 with width 10 holds 0 to 9.
  for (int i = 0; i < count; ++i)
    holds = holds || (x >= rects[i].x && x < rects[i].x + rects[i].width && y >= rects[i].y &&
                      y < rects[i].y + rects[i].height);
  if (rects) XFree(rects);
  return holds;
}

bool TXScreen::Shows(uintptr_t window) {
  XSync(F->Dpy, False);
  // Searches from the root instead of asking about the window directly, so a window that no longer
  // exists gives false and not a BadWindow error, which by default ends the process.
  return window && F->Holds(DefaultRootWindow(F->Dpy), window);
}

bool TXScreen::OverrideRedirect(uintptr_t window) {
  XWindowAttributes a;
  return window && XGetWindowAttributes(F->Dpy, window, &a) && a.override_redirect;
}

std::string TXScreen::WindowType(uintptr_t window) {
  // The property can list several types in order of preference; only the first is read, and its
  // atom's name is returned.
  const unsigned long type = F->Property(window, "_NET_WM_WINDOW_TYPE");
  if (!type) return "";
  char* name = XGetAtomName(F->Dpy, type);
  std::string t = name ? name : "";
  if (name) XFree(name);
  return t;
}

uintptr_t TXScreen::TransientFor(uintptr_t window) {
  Window owner = 0;
  // A window without the hint gives 0.
  return XGetTransientForHint(F->Dpy, window, &owner) ? owner : 0;
}

bool TXScreen::IsAbove(uintptr_t window, uintptr_t other) {
  XSync(F->Dpy, False);
  // Only children of the same parent have an order among themselves, so the two frames are
  // compared rather than the windows inside them.
  const Window a = F->TopOf(window), b = F->TopOf(other);
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(F->Dpy, DefaultRootWindow(F->Dpy), &root, &parent, &children, &n)) return false;
  // Bottom first.
  int at = -1, otherAt = -1;
  for (unsigned int i = 0; i < n; ++i) {
    if (children[i] == a) at = static_cast<int>(i);
    if (children[i] == b) otherAt = static_cast<int>(i);
  }
  if (children) XFree(children);
  // A window missing from the list makes this false, and so do two windows inside the same frame,
  // whose positions are equal.
  return at >= 0 && otherAt >= 0 && at > otherAt;
}

bool TXScreen::HasFocus(uintptr_t window) {
  Window focus = 0;
  int revert = 0;
  // The focus as the server has it, which must be this very window: a focus on one of its child
  // windows gives false. ActiveWindow gives the window manager's view instead.
  XGetInputFocus(F->Dpy, &focus, &revert);
  return focus == window;
}

bool TXScreen::Allows(uintptr_t window, const std::string& action) {
  XSync(F->Dpy, False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  bool allowed = false;
  const Atom wanted = XInternAtom(F->Dpy, action.c_str(), False);
  // Asks for at most 64 entries, and only of type ATOM: a property of another type counts as
  // empty.
  if (XGetWindowProperty(F->Dpy, window, XInternAtom(F->Dpy, "_NET_WM_ALLOWED_ACTIONS", False), 0,
                         64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    allowed = std::find(atoms, atoms + count, wanted) != atoms + count;
    XFree(data);
  }
  return allowed;
}

bool TXScreen::WindowManaged() {
  // A window manager that follows the EWMH standard sets this property on the root window; one
  // that does not is not noticed here.
  return F->Property(DefaultRootWindow(F->Dpy), "_NET_SUPPORTING_WM_CHECK") != 0;
}

uintptr_t TXScreen::ActiveWindow() {
  XSync(F->Dpy, False);
  // Kept up to date by the window manager, so without one this is 0 even while a window has the
  // focus.
  return F->Property(DefaultRootWindow(F->Dpy), "_NET_ACTIVE_WINDOW");
}

std::string TXScreen::ShownCursor() {
  // Done once per TXScreen: it takes the pointer away for a moment, which the windows under it can
  // notice.
  if (F->Looks.empty()) F->LearnLooks();
  const std::vector<unsigned long> shown = F->Look();
  // Size, hot spot and every pixel must be equal. Should two cursors look the same, the name that
  // comes first in the alphabet is returned.
  for (const auto& [name, look] : F->Looks)
    if (look == shown) return name;
  return "other";
}

bool ShownWindowRect(HWND wnd, RECT& r) {
  // Without an X server there is nothing to wait for, and the program's own record of the window
  // is used.
  if (!OnXServer()) return GetWindowRect(wnd, &r) && IsWindowVisible(wnd);
  // By its own X window: a title may be empty (pop-ups) or shared with other windows.
  TXScreen screen;
  // Waits until the window stays in place, handling messages meanwhile. The rectangle is the X
  // window's on the screen, and the connection lasts only for this call.
  return screen.IsOpen() && screen.WindowRect(WinDriver::NativeWindow(wnd), r);
}

void SavePictureToLookAt(const std::string& name, TXScreen& screen) {
  // Takes the whole screen, with window frames and other programs' windows, where the HWND form
  // asks WinDriver for the one window.
  SavePictureToLookAt(name, [&screen](const std::string& file) { screen.SaveScreenPng(file); });
}
