// What the screen shows, for tests that run on the window system's SDL2 backend on an X
// server (CTest runs them under Xvfb): where a window lies on the X screen and which cursor
// the X server shows. On the off-screen backend the same questions are answered by the
// window system itself, so that one test body serves both. Shared by the test folders,
// which link the library vellumor_xscreen (libX11 and libXfixes stay inside it, away from
// the names of the tests).
#pragma once

#include "platform/win/WinUser.h"

#include <memory>
#include <string>
#include <vector>

// True when the backend in use is SDL2 on an X server (starts the backend).
bool OnXServer();

class TXScreen {
public:
  TXScreen();
  ~TXScreen();
  TXScreen(const TXScreen&) = delete;
  TXScreen& operator=(const TXScreen&) = delete;

  // The X server could be reached and has the XFIXES extension.
  bool IsOpen() const;

  // The rectangle on the X screen of the shown top-level window titled title (UTF-8);
  // waits up to two seconds (handling the program's messages) for it to be mapped and
  // to stay in its place.
  bool WindowRect(const std::string& title, RECT& r);

  // Moves the X pointer to (x, y) of the screen, as the user moves the mouse, and lets the
  // program handle what the move caused.
  void MovePointer(int x, int y);

  // Handles the program's messages for a while, so that events the X server sent it come
  // in.
  static void Settle();

  // Real input through the X server (its XTEST extension), as the user gives it: a click of
  // the left button at (x, y) of the screen, and a key pressed and released (an X key
  // symbol such as XK_a); each lets the program handle what it caused.
  void Click(int x, int y);
  void PressKey(unsigned long keySym);
  // The left button pressed at (x, y) of the screen, the pointer moved on to (x, y) in
  // steps as a hand moves it, and the button released there: the parts of a drag.
  void ButtonDown(int x, int y);
  void DragTo(int x, int y);
  void ButtonUp(int x, int y);
  // The whole screen as the X server shows it, written as a PNG file; false when it
  // cannot.
  bool SaveScreenPng(const std::string& fileName);
  // The same click sent without handling what it causes: for a modal loop of the program
  // (a menu's, from its idle hook), which then handles it itself.
  void SendClick(int x, int y);
  // A drag with the left button: pressed at (x0, y0), moved in steps to (x1, y1) and let
  // go there; all of it reaches the X server before the program handles any, as it does
  // while a program runs a loop of its own (moving a window).
  void Drag(int x0, int y0, int x1, int y1);
  // A click at (x, y) followed by keys pressed and let go one after the other, all sent
  // before the program handles the click (a menu opened by the click and driven by the
  // keys in the menu's own loop).
  void ClickThenKeys(int x, int y, const std::vector<unsigned long>& keySyms);
  // Keys held down in order and let go in reverse (a chord such as Ctrl+F6).
  void PressKeys(const std::vector<unsigned long>& keySyms);

  // What the X server knows of a top-level window of the program (its X window id, see
  // WinDriver::NativeWindow): where its client area lies on the screen; whether the window
  // manager was kept away from it (override-redirect); its window type
  // ("_NET_WM_WINDOW_TYPE_DIALOG", ..., empty when none is set); the window it is transient
  // for (0 when none); whether it shows above the other window (frames included); and
  // whether it has the keyboard focus.
  bool Rect(uintptr_t window, RECT& r);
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

  // The cursor the X server shows now: "arrow", "ibeam" or "hand" when it looks
  // like the X cursor font's cursor of that kind (the ones SDL shows for the standard
  // cursors), else "other".
  std::string ShownCursor();

private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// Where the window lies as the user sees it: on an X server, as the X server shows it;
// off-screen, as the window system placed it. False when it does not show.
bool ShownWindowRect(HWND wnd, RECT& r);
