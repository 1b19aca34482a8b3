// Driving a program's windows in-process, the way a user does, for end-to-end tests and
// for scripted runs of the programs: the program's main form is created and shown on the
// window system's backend in use (off-screen, or SDL2 on a display such as Xvfb), then
// controls are found by their component names, text is typed into them, they are
// clicked, menu items are picked, dialogs and message boxes are answered, and the driver
// waits (pumping messages and the worker threads' synchronised calls, with a time limit)
// until a control shows a text. Control state is read back and the window saved as a PNG.
#pragma once

#include "platform/framework/Forms.h"
#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Raised for a step that cannot be done: no control of that name, a control that cannot
// take the input, a wait that ran out of time, a dialog that did not come.
VELLUMOR_DECLARE_EXCEPTION(EDriverError, Exception);

class TProgramDriver {
public:
  // Drives form, which must already exist (see StartMainForm); shows it and handles the
  // messages its showing caused.
  explicit TProgramDriver(TCustomForm* form);
  ~TProgramDriver();
  TProgramDriver(const TProgramDriver&) = delete;
  TProgramDriver& operator=(const TProgramDriver&) = delete;

  // Creates a main form of class T with Application->CreateForm (which runs its OnCreate)
  // and returns it. This is only the last step of a program's start: a program's window
  // is driven as the program shows it when it is made by the program's own start routine,
  // which also sets the default font and the application's title.
  template <class T>
  static T* StartMainForm() {
    T* form = nullptr;
    Application->CreateForm(form);
    return form;
  }

  TCustomForm* GetForm() const { return FForm; }

  // The component of the form named name (searched through every owned component, at
  // any depth); EDriverError "No control named <name>" when there is none.
  TComponent* Find(const std::string& name) const;
  TControl* FindControl(const std::string& name) const;

  // Focuses the windowed control name, selects its whole text, deletes it with Backspace
  // and types text, character by character, as keyboard input.
  void TypeText(const std::string& name, const std::u16string& text);
  // A key pressed and released on the focused window (Windows virtual-key code).
  void PressKey(uint16_t vk);
  // The same with the modifier keys of Shift (ssShift, ssCtrl, ssAlt) held down around it.
  void PressKey(uint16_t vk, TShiftState shift);
  // A left click at the middle of the control (a disabled or hidden control raises
  // EDriverError, as a user could not click it either).
  void Click(const std::string& name);
  // A left click at (x, y) of the windowed control name's client area.
  void ClickAt(const std::string& name, int x, int y);
  // The mouse moved to (x, y) of the control name (its client area; for a control without
  // a window of its own, its area in the parent), as the user moves it: the window under
  // the point (or the one holding the mouse) gets the move.
  void MoveMouse(const std::string& name, int x, int y);
  // A right click at (x, y) of the control name.
  void RightClickAt(const std::string& name, int x, int y);
  // The wheel turned by delta (120 a notch away from the user, -120 a notch towards him)
  // with the mouse at the middle of the control name.
  void Wheel(const std::string& name, int delta);
  // The left button pressed at (x1, y1) of the control name, the mouse moved to (x2, y2)
  // in steps of at most 8 pixels, and the button released there.
  void Drag(const std::string& name, int x1, int y1, int x2, int y2);
  // From now on, each time the status bar name is painted, the text its panel index then
  // shows is recorded when it differs from the text recorded last (the panel's text before
  // recording starts is the first).
  void RecordPanel(const std::string& name, int32_t index);
  // The texts recorded for panel index of the status bar name; EDriverError when it is not
  // being recorded.
  std::vector<std::u16string> RecordedPanel(const std::string& name, int32_t index) const;
  // Picks an item of the form's main menu by its path of captions without "&"
  // ("File|Open..."), or a menu item component by name.
  void PickMenuItem(const std::string& path);
  // The next dialog or message box that opens (while a later step runs) is answered by
  // clicking its button whose caption without "&", or component name, is button. Answers
  // are used in the order they were given; they are given from the modal loop's idle time
  // (the application's idle event for forms, the window system's dialog hook for its own
  // dialogs; the driver holds both while it lives). A dialog without an answer waits for
  // the user.
  void AnswerDialog(const std::u16string& button);
  // The same, with typed typed first into the dialog's edit box that has the keyboard
  // focus (its text replaced), as the user types a file name into a file dialog and then
  // clicks its button; a dialog whose focus is elsewhere is only clicked.
  void AnswerDialog(const std::u16string& button, const std::u16string& typed);
  // The number of answers given that no dialog has taken yet.
  size_t PendingAnswers() const { return FAnswers.size(); }

  // What a dialog showed when the driver answered it: its caption, and the text of its first
  // static text control with that text's font and the control's height on the screen (no
  // text, a zero font and 0 for a dialog without one).
  struct TShownDialog {
    std::u16string Caption;
    std::u16string Text;
    LOGFONTW Font{};
    int32_t TextHeight = 0;
  };
  // The dialogs answered so far, in order.
  const std::vector<TShownDialog>& ShownDialogs() const { return FShownDialogs; }
  // The next dialog answered is also saved, as it is shown, to the PNG file fileName (the
  // file is missing afterwards when it could not be written).
  void SaveNextDialog(const std::string& fileName) { FNextDialogPng = fileName; }

  // The control's text as the user sees it (wide), whether it is enabled, and whether it
  // is showing.
  std::u16string Text(const std::string& name) const;
  bool Enabled(const std::string& name) const;
  bool Showing(const std::string& name) const;
  // The name of the cursor the window system shows now (as its backend shows it): "arrow",
  // "ibeam", "hand", "wait", "cross", "uparrow", "size-nwse", "size-nesw", "size-we",
  // "size-ns", "size-all", "no", "appstarting", "help" for the standard cursors, a name
  // given with NameCursor for a cursor of the program's own, "none" while no cursor shows,
  // else "other".
  std::string ShownCursor() const;
  // Gives the program's cursor number cursor (one it gave the screen) a name for
  // ShownCursor, after what it looks like.
  void NameCursor(TCursor cursor, const std::string& name);
  // The face name and height in pixels of the font the control name draws its text with,
  // as "Tahoma -16".
  std::string FontOf(const std::string& name) const;
  // The text of panel index of the status bar name; EDriverError for another control or
  // a panel it does not have.
  std::u16string PanelText(const std::string& name, int32_t index) const;

  // Pumps messages and synchronised calls until the control name shows exactly text;
  // EDriverError after timeoutMs milliseconds, or at once when a failure text set with
  // FailWhen appears, with the control's text in the message.
  void WaitForText(const std::string& name, const std::u16string& text, uint32_t timeoutMs);
  // During waits, a control name whose text begins with prefix ends the wait as a failure.
  void FailWhen(const std::string& name, const std::u16string& prefix);
  // From now on, once stop() holds, a wait ends at once with EDriverError "Stopped" and a
  // pause ends early in real time (a program asked to stop meanwhile; the off-screen clock
  // is still advanced by the whole pause first); an empty stop ends this.
  void EndWaitsWhen(std::function<bool()> stop) { FStop = std::move(stop); }
  // Handles every waiting message and synchronised call, once.
  void Pump();
  // Pumps for ms milliseconds of real time (and the same on the off-screen clock).
  void PumpFor(uint32_t ms);

  // Saves the form's window as shown to a PNG file; EDriverError when it cannot.
  void SaveScreenshot(const std::string& fileName);

private:
  // Clicks the pending answer's button in a dialog now showing; true when it did.
  bool AnswerShowingDialog();
  // The window that mouse input to (x, y) of the control name goes to and the point in its
  // client area; EDriverError for a control hidden, disabled or without a window to hold it.
  HWND MouseTarget(const std::string& name, int& x, int& y) const;

  // A status bar whose panel texts are recorded as they are painted.
  struct TPanelRecording {
    TControl* Bar;
    int32_t Index;
    TWndMethod SavedWindowProc;
    std::vector<std::u16string> Texts;
  };

  TCustomForm* FForm;
  // An answer: the button to click and the text to type before, when there is one.
  struct TAnswer {
    std::u16string Button;
    std::optional<std::u16string> Typed;
  };
  std::vector<TAnswer> FAnswers;
  std::vector<TShownDialog> FShownDialogs;
  std::string FNextDialogPng;
  std::vector<std::pair<std::string, std::u16string>> FFailures;
  std::function<bool()> FStop;
  TIdleEvent FSavedOnIdle;
  std::vector<std::unique_ptr<TPanelRecording>> FRecordings;
  std::vector<std::pair<TCursor, std::string>> FCursorNames;
};
