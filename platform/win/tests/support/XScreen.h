// What the screen shows, for tests that run on the window system's SDL2 backend on an X
// server (CTest runs them under Xvfb): where a window lies on the X screen and which cursor
// the X server shows. On the off-screen backend the same questions are answered by the
// window system itself, so that one test body serves both. Shared by the test folders,
// which link the library vellumor_xscreen (libX11 and libXfixes stay inside it, away from
// the names of the tests).
#pragma once

#include "platform/win/WinUser.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// True when the backend in use is SDL2 on an X server (starts the backend).
bool OnXServer();

class TXScreen {
public:
  TXScreen();
  // The X server of the display named (such as ":5"), not the program's own: for a test
  // that drives another program there. Closed with the object, which must go before the
  // server does.
  explicit TXScreen(const std::string& display);
  ~TXScreen();
  TXScreen(const TXScreen&) = delete;
  TXScreen& operator=(const TXScreen&) = delete;

  // The X server could be reached and has the XFIXES extension.
  bool IsOpen() const;

  // The rectangle on the X screen of the shown top-level window titled title (UTF-8);
  // waits up to two seconds (handling the program's messages) for it to be mapped and
  // to stay in its place.
  bool WindowRect(const std::string& title, RECT& r);
  // The same for the top-level window of the program with the X window id window (see
  // WinDriver::NativeWindow).
  bool WindowRect(uintptr_t window, RECT& r);

  // Moves the X pointer to (x, y) of the screen, as the user moves the mouse, and lets the
  // program handle what the move caused.
  void MovePointer(int x, int y);
  // Where the X pointer is on the screen.
  POINT PointerAt();
  // The same move sent without handling what it causes: for the program's own loop, whose
  // handling of the mouse (its hints) the window system's loop of Settle leaves out.
  void SendMove(int x, int y);

  // Handles the program's messages for a while (kSettleMs), so that events the X server
  // sent it come in; SettleFor does so for about ms milliseconds, long enough for the X
  // server and a window manager to answer what the program asked.
  static constexpr int kSettleMs = 200;
  static void Settle();
  static void SettleFor(int ms);

  // Real input through the X server (its XTEST extension), as the user gives it: a click of
  // the left button (or another: 3 is the right one) at (x, y) of the screen, and a key
  // pressed and released (an X key symbol such as XK_a); each lets the program handle what
  // it caused.
  void Click(int x, int y, unsigned button = 1);
  void PressKey(unsigned long keySym);
  // The left button pressed at (x, y) of the screen, the pointer moved on to (x, y) in
  // steps as a hand moves it, and the button released there: the parts of a drag.
  void ButtonDown(int x, int y);
  void DragTo(int x, int y);
  void ButtonUp(int x, int y);
  // The pixels of the screen's rectangle r as the X server shows them (0xRRGGBB, row by
  // row, a pixel of a screen of colour indices as its colour map entry's colour; empty when
  // it cannot read them), and the whole screen written as a PNG file (false when it cannot).
  std::vector<uint32_t> Pixels(const RECT& r);
  bool SaveScreenPng(const std::string& fileName);
  // The bits per pixel of the X screen (its default depth), and on a screen of colour
  // indices how many entries of its shared colour map another program can still take.
  int Depth();
  int FreeColourCells();
  // The same click sent without handling what it causes: for a modal loop of the program
  // (a menu's, from its idle hook), which then handles it itself.
  void SendClick(int x, int y, unsigned button = 1);
  // A drag with the left button: pressed at (x0, y0), moved in steps to (x1, y1) and let
  // go there; all of it reaches the X server before the program handles any, as it does
  // while a program runs a loop of its own (moving a window).
  void SendDrag(int x0, int y0, int x1, int y1);
  // Keys held down in order and let go in reverse (a chord such as Ctrl+F6), then handled
  // by the program (SendChord without the handling).
  void PressKeys(std::initializer_list<unsigned long> keySyms);
  // A double click at (x, y), and a drag with the left button from (x, y) to (toX, toY)
  // in a few steps, as the user moves a window by its title bar.
  void DoubleClick(int x, int y);
  void Drag(int x, int y, int toX, int toY);
  // A drag as a person's hand gives it, for a thread of the test while the program's
  // thread runs (a loop of its own included): the left button pressed at the path's first
  // point, the pointer moved through the others and the button let go at the last, with a
  // pause of pauseMs after each event, in which the program can catch up and find its queue
  // empty. It talks to the X server through a connection of its own.
  static void HandDrag(const std::vector<POINT>& path, int pauseMs);
  // The same hand on a thread of its own while this thread handles what it causes (the
  // program's messages, and its loops of the mouse when they run), then settles.
  static void HandDragHandled(const std::vector<POINT>& path, int pauseMs);
  // Keys pressed together (such as XK_Alt_L, XK_F4) and released in reverse order, sent
  // without waiting for the program: for input that the program's own message loop is to
  // handle.
  void SendChord(std::initializer_list<unsigned long> keySyms);
  // A point in the middle of the title bar the window manager put above the window (its
  // X window id); false when the window has no frame.
  bool TitleBarPoint(uintptr_t window, POINT& p);
  // A point on the grip at the bottom right corner of the frame the window manager put
  // around the window, where a person drags to size it; false when the window has no frame.
  bool CornerGripPoint(uintptr_t window, POINT& p);
  // The window placed at r of the screen from outside, as another program asks the X server
  // to (XMoveResizeWindow; without a window manager the X server does it at once), then
  // handled.
  void PlaceWindow(uintptr_t window, const RECT& r);

  // Requests a window that has just gone may still meet from the program, made on this
  // connection of the program's process (whose X error handler, one for the whole process,
  // sees their errors as it sees those of the window system's connections): a client
  // message sent to the window, as SDL's wake-up of its waiting event loop is, its place
  // translated to the screen's and the keyboard focus given to it; each waits for the X
  // server's answer.
  void SendRequestsTo(uintptr_t window);

  // Another program's window: a plain X window of the size and title given, mapped, which
  // the window manager frames and focuses on a click as any program's; 0 when it cannot
  // be made. It goes away with CloseOtherProgram or with this object.
  uintptr_t OpenOtherProgram(const std::string& title, const RECT& r);
  void CloseOtherProgram(uintptr_t window);
  // The other program's window takes the keyboard focus, as when the person turns to it.
  void FocusOtherProgram(uintptr_t window);

  // What the X server knows of a top-level window of the program (its X window id, see
  // WinDriver::NativeWindow): where its client area lies on the screen; whether the window
  // manager was kept away from it (override-redirect); its window type
  // ("_NET_WM_WINDOW_TYPE_DIALOG", ..., empty when none is set); the window it is transient
  // for (0 when none); whether it shows above the other window (frames included); and
  // whether it has the keyboard focus.
  bool Rect(uintptr_t window, RECT& r);
  // A text property of the window ("WM_NAME", "_NET_WM_NAME") as its bytes, with the name of
  // its type ("STRING", "UTF8_STRING"; empty when the window has no such property).
  std::string TextProperty(uintptr_t window, const std::string& name, std::string& type);
  // Whether the shape of the X window holds its point (x, y) (a window shaped by a colour
  // key leaves the key's pixels out).
  bool ShapeHolds(uintptr_t window, int x, int y);
  // Whether the X server's window tree holds the window, mapped and viewable.
  bool Shows(uintptr_t window);
  bool OverrideRedirect(uintptr_t window);
  std::string WindowType(uintptr_t window);
  uintptr_t TransientFor(uintptr_t window);
  bool IsAbove(uintptr_t window, uintptr_t other);
  bool HasFocus(uintptr_t window);
  // Whether the window manager lets the user do action ("_NET_WM_ACTION_MAXIMIZE_HORZ",
  // "_NET_WM_ACTION_CLOSE", ...) to the window (false without a window manager).
  bool Allows(uintptr_t window, const std::string& action);
  // A window manager runs on the screen (one that says so, as the current ones do).
  bool WindowManaged();
  // The window the window manager shows as the active one (_NET_ACTIVE_WINDOW; 0 when none
  // or without a window manager).
  uintptr_t ActiveWindow();

  // The cursor the X server shows now: "arrow", "ibeam" or "hand" when it looks
  // like the X cursor font's cursor of that kind (the ones SDL shows for the standard
  // cursors), else "other".
  std::string ShownCursor();

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Where the window lies as the user sees it: on an X server, as the X server shows its own
// X window; off-screen, as the window system placed it. False when it does not show.
bool ShownWindowRect(HWND wnd, RECT& r);

// The whole screen as the X server shows it, written for a person to look at as <name>.png
// in the folder VELLUMOR_PICTURE_DIR names, when it is set (see StoredPicture.h).
void SavePictureToLookAt(const std::string& name, TXScreen& screen);
