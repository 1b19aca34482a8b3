// Internal records of the window system shared by its source files: windows, classes,
// the per-thread queues, device contexts and GDI objects, and the backend interface.
// Nothing outside platform/win includes this header.
#pragma once

#include "platform/win/WinGdi.h"

#include <cairo.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vwin {

// ---------------------------------------------------------------------------
// Windows

struct WndClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::u16string menuName;
  uintptr_t menuId = 0; // an integer resource id given as menu name
  std::vector<BYTE> extra;
};

struct ScrollBar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
  bool shown = false; // reflects WS_VSCROLL / WS_HSCROLL
};

// What the left button is doing on a window's scroll bar.
struct ScrollTrack {
  int bar = -1; // SB_HORZ, SB_VERT or -1 when idle
  bool thumb = false;
  int grabOffset = 0; // pointer offset inside the thumb along the bar
};

struct Window {
  HWND handle = nullptr;
  WndClass* cls = nullptr;
  WNDPROC proc = nullptr;
  bool unicode = false;
  DWORD style = 0;
  DWORD exStyle = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  RECT rect{}; // relative to the parent's client area; screen coordinates for top-level
  Window* parent = nullptr;
  HWND owner = nullptr;
  bool messageOnly = false;
  std::vector<Window*> children; // z-order, topmost first
  // The visible children by the cells of the client area they cover, so that the children
  // meeting an area are found without looking at every child (see IndexChild).
  std::unordered_map<int64_t, std::unordered_set<Window*>> childCells;
  std::unordered_set<Window*> largeChildren; // children covering too many cells to list in each
  RECT indexedRect{}; // the rectangle this window is listed under in its parent
  bool indexed = false;
  std::u16string text;
  std::map<ATOM, HANDLE> props;
  DWORD thread = 0;
  cairo_region_t* update = nullptr; // client coordinates
  bool erase = false;
  bool ncDirty = false;
  bool internalPaint = false;
  bool destroying = false;
  bool redrawOff = false;
  ScrollBar hscroll, vscroll;
  ScrollTrack track;
  int showState = SW_SHOWNORMAL;
  // Shown without activation (SW_SHOWNA, SWP_NOACTIVATE, WS_EX_NOACTIVATE): the window
  // manager's focus does not make it the active window.
  bool noActivate = false;
  // Placement: the rectangle the window has when neither minimized nor maximized, the
  // positions of those states, and whether it was maximized before being minimized.
  RECT normal{};
  POINT minPos{-1, -1};
  POINT maxPos{-1, -1};
  bool restoreToMax = false;
  // Top-level windows: the control that had the keyboard focus when the program lost
  // activation, which gets it back when the program is activated again.
  HWND focusWhenInactive = nullptr;
  // Flat scroll bars (InitializeFlatSB): the standard scroll bars are drawn flat.
  bool flatScrollBars = false;
  // Layered-window attributes (SetLayeredWindowAttributes), kept while the window has
  // WS_EX_LAYERED: the LWA_ flags in force, the opacity and the colour key.
  DWORD layeredFlags = 0;
  BYTE layeredAlpha = 255;
  COLORREF layeredKey = 0;
  // Top-level windows: the pixels of the whole window and the backend's companion.
  cairo_surface_t* surface = nullptr;
  void* backendData = nullptr;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  // Frees the update region and the surface: windows still alive when the program ends
  // (such as hidden ones kept for reuse) go with the window table.
  ~Window();
};

// A rectangle as Cairo's integer rectangle (an inverted one: empty).
cairo_rectangle_int_t CairoRect(const RECT& r);

// The window behind a handle, or nullptr (sets ERROR_INVALID_HANDLE-like last error).
Window* FindWindowRec(HWND wnd);
Window* TopLevelOf(Window* w);
bool IsVisibleDeep(Window* w);
// Whether the window system draws the window's borders: those of a child, and of a
// top-level window without a title bar (a pop-up such as a menu, a hint or a dropped
// list), which the window manager does not frame. A captioned top-level window's frame is
// the window manager's.
bool DrawsOwnBorders(DWORD style, bool child);
bool DrawsOwnBorders(const Window* w);
// Offsets of the client area inside the window rectangle (borders and scroll bars).
RECT NonClientInsets(const Window* w);
// The client rectangle, and the window rectangle in its own window coordinates.
RECT ClientRectOf(Window* w);
RECT WindowBox(const Window* w);
// The client area's origin and the window's origin in the top-level surface.
POINT ClientOriginInTop(const Window* w);
POINT WindowOriginInTop(const Window* w);
// Rectangle of a scroll bar in window coordinates; empty when not shown.
RECT ScrollBarRect(const Window* w, int bar);
// The area of the top-level surface a DC of the window may touch (client or whole window),
// with WS_CLIPCHILDREN / WS_CLIPSIBLINGS applied. The caller destroys the region.
cairo_region_t* VisibleRegion(Window* w, bool client);
cairo_surface_t* EnsureSurface(Window* top);
void InvalidateDeep(Window* w, const cairo_region_t* clientRgn, bool erase);
// Invalidates the given rectangle of the parent's client area (top-level: nothing).
void InvalidateParentArea(Window* w, RECT rectInParent);
// Lists a visible child window in its parent's index under its current rectangle, or takes
// it out; called whenever a child's rectangle, visibility or parent changes.
void IndexChild(Window* w);
void UnindexChild(Window* w);
// Calls f for each child of the window whose rectangle meets area (parent client
// coordinates), each once, in no particular order; hidden children may be left out.
void ForChildrenMeeting(Window* parent, const RECT& area, const std::function<void(Window*)>& f);
void DrawNonClient(Window* w);
// Where a screen point falls in a window: HTCLIENT, a scroll bar, the border or nowhere.
LRESULT NonClientHitTest(Window* w, POINT screen);
// Multiple-document windows (Mdi.cpp): a document window's frame and caption widths,
// its frame and caption drawn, and the activation of the document window a mouse press
// goes into.
RECT MdiFrameInsets(const Window* w);
void DrawMdiChildFrame(HDC dc, Window* w);
void MdiMousePressed(HWND target);
// DrawFrameControl's DFC_CAPTION: a caption button with its glyph.
BOOL DrawCaptionButton(HDC dc, const RECT* rect, UINT state);
// The top-level windows of a thread, in the order of their handles.
std::vector<Window*> TopWindowsOfThread(DWORD thread);
// Sends a message with the caller being ANSI or Unicode.
LRESULT SendMessageInternal(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode);
// Calls a window procedure, converting text messages when the procedure's character set
// differs from the caller's.
LRESULT CallProcConverted(WNDPROC proc, bool procUnicode, bool callerUnicode, HWND wnd, UINT msg,
                          WPARAM wParam, LPARAM lParam);
// The extended style of a window changed from oldExStyle: a window that lost WS_EX_LAYERED
// loses its layered attributes and shows opaque again.
void LayeredStyleChanged(Window* w, DWORD oldExStyle);
// The colour key as a surface pixel (0x00RRGGBB).
uint32_t ColorKeyPixel(COLORREF key);
// A pixel (0x00RRGGBB) of the top-level window top as its layered attributes show it over
// background: the colour key's pixels are background, the others blended with it by the
// opacity.
uint32_t LayeredPixel(const Window* top, uint32_t pixel, uint32_t background);
void KillWindowTimers(HWND wnd);
void RemoveWindowMessages(HWND wnd);
// Default scroll-bar behaviour for the non-client mouse messages.
bool HandleScrollBarMouse(Window* w, UINT msg, POINT screenPt);
void CaretBeforePaint(HWND wnd);
void CaretAfterPaint(HWND wnd);

// ---------------------------------------------------------------------------
// Per-thread queues

struct SentMessage {
  HWND wnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  bool unicode;
  LRESULT result = 0;
  bool done = false;
  std::exception_ptr error;
};

struct Hook {
  HHOOK handle;
  int id;
  HOOKPROC proc;
};

struct ThreadQueue {
  DWORD thread = 0;
  std::mutex mutex;
  std::condition_variable cond;
  std::deque<MSG> posted;
  std::deque<MSG> input;
  std::deque<SentMessage*> sent;
  bool quit = false;
  int quitCode = 0;
  int sendDepth = 0; // > 0 while a message sent from another thread is being handled
  DWORD lastTime = 0;
  POINT lastPos{};
  std::vector<Hook> hooks; // newest last
  // Windows found needing painting at the last walk of the thread's windows, in the order
  // they are painted (parents before children); only the thread itself uses it.
  std::deque<HWND> paintOrder;
  std::deque<MSG> pendingChars; // further bytes of a character for an ANSI reader
  std::string pendingAnsi;      // ANSI bytes of a character still incomplete
  WCHAR pendingHighSurrogate = 0;
};

ThreadQueue& CurrentQueue();
ThreadQueue* QueueOf(DWORD thread);
// The bytes in the ANSI code page of one typed UTF-16 unit, for an ANSI procedure or
// reader: several for a multi-byte character, none for a high surrogate, which waits in
// the queue for the low one that the next unit may bring. take records the unit in the
// queue's wait; without it the queue is only looked at (a message peeked, not removed).
std::string TypedUnitToAnsi(ThreadQueue& q, WCHAR unit, bool take);
void PostInput(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
void WakeThread(DWORD thread);
// The earliest due time of the thread's timers (UINT64_MAX without timers).
ULONGLONG NextTimerDue(DWORD thread);

// ---------------------------------------------------------------------------
// Input from the backends (coordinates relative to the top-level window).

// outside: the backend saw the input outside every window of the program (while a popup
// menu holds the pointer, see SetMenuCapture), whatever the window system has at the point.
void InputMouseMove(HWND top, int x, int y, bool outside = false);
void InputMouseButton(HWND top, int x, int y, int button, bool down, // 0 left 1 right 2 middle
                      bool outside = false);
void InputMouseWheel(HWND top, int x, int y, int delta);
void InputKey(WORD vk, bool down);
// The keys of the menu bar (Alt pressed alone, F10): the default window procedure notes
// the press of one (MenuKeyPressed) and asks at a release whether it was that key's, with
// no other key or mouse button pressed in between (MenuKeyReleased, which forgets the
// press). A press that a menu's own loop takes never reaches it, so the release that
// follows opens nothing.
void MenuKeyPressed(WPARAM vk);
bool MenuKeyReleased(WPARAM vk);
void InputText(const std::u16string& text);
void InputClose(HWND top);
// The window manager gave a top-level window the keyboard: it becomes the active window,
// unless it is shown not to activate; a disabled window passes activation to its modal
// window (ModalWindowOf).
void InputActivate(HWND top);
// The window a disabled top-level window waits for: the enabled window shown that it owns,
// directly or through owned windows that are disabled in turn (its modal dialog), or
// nullptr.
Window* ModalWindowOf(Window* top);
// Whether the window and each of its parents are enabled: a disabled window and all its
// children take no mouse or keyboard input.
bool TakesInput(HWND wnd);
// The keyboard went to another program: the active window is deactivated, the focus
// window loses the focus, and top-level windows hear WM_ACTIVATEAPP.
void InputDeactivateApp();
// The window manager minimized, maximized or restored a top-level window (SIZE_MINIMIZED,
// SIZE_MAXIMIZED or SIZE_RESTORED): its style follows and it gets WM_SIZE.
void InputWindowState(HWND top, WPARAM kind);
// Keeps the pointer inside the client area of wnd as it is now (nullptr: lets it go):
// the backend confines the real pointer, and mouse input from any backend is taken to the
// nearest point inside.
void ConfinePointer(HWND wnd);

// ---------------------------------------------------------------------------
// Backends

class Backend {
public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  virtual bool VirtualClock() const = 0;
  virtual SIZE ScreenSize() const = 0;
  // The screen's bits per pixel: 32 for any screen of true colour, the depth of a screen
  // whose pixels index a palette (8 or fewer).
  virtual int ScreenBitsPerPixel() const { return 32; }
  // Where top-level windows (their client areas) may lie on the screen: all of it, less
  // what the frames a window manager draws around them take.
  virtual RECT WorkArea() const {
    const SIZE s = ScreenSize();
    return RECT{0, 0, s.cx, s.cy};
  }
  // A top-level window became visible, was hidden, moved or resized, or is destroyed.
  virtual void TopShown(Window* top) = 0;
  virtual void TopHidden(Window* top) = 0;
  virtual void TopMoved(Window* top) = 0;
  virtual void TopDestroyed(Window* top) = 0;
  virtual void TopTitle(Window* top) = 0;
  // The top-level window's layered attributes changed (its opacity and colour key).
  virtual void TopLayered(Window*) {}
  // The program made a top-level window the active one.
  virtual void TopActivated(Window*) {}
  // The mouse capture (SetCapture, ReleaseCapture) went to another window or to none.
  virtual void CaptureChanged() {}
  // A popup menu's loop holds the pointer for the shown top-level window (nullptr: lets it
  // go): presses outside every window of the program are to come to the window system as
  // input of that window, at their place on the screen, instead of to the desktop or to
  // other programs. The off-screen backend has no other programs: input at any point of its
  // screen reaches the window system anyway.
  virtual void HoldPointer(Window*) {}
  // A loop that moves or sizes a window keeps the pointer inside the rectangle of the
  // shown top-level window (window coordinates; top nullptr: lets it go again), as the
  // pointer's own limits, so that real input cannot take it out meanwhile. The off-screen
  // backend needs nothing: the window system limits the input it is given.
  virtual void ConfinePointer(Window* /*top*/, const RECT* /*area*/) {}
  // The program minimized, maximized or restored a shown top-level window (its style says
  // which): true when the backend has a window manager do it (the window's place and
  // state then follow what the window manager reports), false when the window system is
  // to place the window itself.
  virtual bool TopState(Window*) { return false; }
  // The window system's own identifier of the shown top-level window (on X, its window
  // id), 0 when there is none.
  virtual uintptr_t NativeWindow(Window*) { return 0; }
  // Pixels of the top-level surface changed inside the rectangle (window coordinates).
  virtual void Present(Window* top, const RECT& rect) = 0;
  // Delivers pending backend events as input; waits up to timeoutMs (-1: until an event
  // or a wake-up) when none is pending.
  virtual void Pump(int timeoutMs) = 0;
  // Called from any thread: makes a Pump of the user-interface thread return.
  virtual void Wake() = 0;
  virtual void SetCursorShape(LPCWSTR id) = 0;
  // The cursor the backend shows now: a standard cursor's identifier (IDC_...), a cursor
  // made of an image as its handle, nullptr when it shows none.
  virtual LPCWSTR ShownCursor() const = 0;
  // A cursor made of an image is destroyed: anything made from it goes.
  virtual void CursorDestroyed(HCURSOR) {}
  virtual bool GetClipboardText(std::u16string& text) = 0;
  virtual void SetClipboardText(const std::u16string& text) = 0;
};

Backend& CurrentBackend();
// Moves the off-screen backend's virtual clock forward to t (never backwards).
void AdvanceVirtualClockTo(ULONGLONG t);
std::unique_ptr<Backend> CreateOffscreenBackend();
// nullptr when no display can be opened. With failure given the program needs a display:
// one that cannot be opened, or only through SDL's own off-screen video drivers (which SDL
// falls back to unasked), gives nullptr and sets *failure to what went wrong, naming the
// display ("cannot open the X display :5: Connection refused").
std::unique_ptr<Backend> CreateSdlBackend(std::string* failure = nullptr);
// From now on the backend, when it is chosen, must show windows on a display unless
// VELLUMOR_BACKEND=offscreen asks otherwise; without one the program ends at its choice
// (see platform/win/WindowProgramStart.h).
void RequireDisplay();

// ---------------------------------------------------------------------------
// GDI

// A device context onto a window (client area or whole window); ReleaseDC/EndPaint frees it.
HDC CreateWindowDC(Window* w, bool client, const cairo_region_t* limit);
void FreeWindowDC(HDC dc);
// A DC of the screen (GetDC(nullptr)): 32 bits per pixel, drawing on it shows nowhere.
HDC CreateScreenDC();
// Marks the window DC's drawn area for presentation.
void PresentWindowDC(HDC dc);
// The window behind the DC, if any.
HWND WindowOfDC(HDC dc);
// Copies a rectangle of the top-level surface (window coordinates) to another place.
void MoveSurfacePixels(cairo_surface_t* surface, const RECT& src, int dx, int dy,
                       const cairo_region_t* clip);
COLORREF ResolveSysColorBrush(HBRUSH brush, bool* ok);
// Initialises fonts (fontconfig with the project's folders and aliases) once.
void EnsureFonts();

} // namespace vwin
