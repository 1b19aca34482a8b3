// The in-process program driver.
#include "driver/ProgramDriver.h"

#include "platform/framework/Menus.h"
#include "platform/rtl/Thread.h"
#include "platform/win/CommCtrl.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcControls.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A caption as the user reads it: without the accelerator marks ("&&" stays one "&").
std::u16string WithoutAccelerators(const std::u16string& caption) {
  std::u16string text;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Steps over the mark and takes whatever follows, so "E&xit" gives "Exit" and "&&" gives "&".
    // A mark at the very end has nothing after it and is kept.
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return text;
}

// Walks the tree of owners depth first, not the tree of parent windows, and returns the first
// exact match. The owner itself is not compared, so a caller who wants it included has to check it
// first.
TComponent* FindIn(TComponent* owner, const std::string& name) {
  for (int32_t i = 0; i < owner->GetComponentCount(); ++i) {
    TComponent* c = owner->GetComponent(i);
    if (c->GetName() == name) return c;
    if (TComponent* inner = FindIn(c, name)) return inner;
  }
  return nullptr;
}

std::u16string WindowText(HWND wnd) {
  // Longer texts are cut to 511 characters, and a failed call gives an empty string.
  char16_t text[512];
  const int n = GetWindowTextW(wnd, text, 512);
  return std::u16string(text, static_cast<size_t>(std::max(n, 0)));
}

// The search for a dialog's button: the answer, the main form's window (not a dialog),
// and the button found.
struct TDialogSearch {
  std::u16string Answer;
  HWND MainWindow;
  HWND Button = nullptr;
  HWND Dialog = nullptr;
};

// The first static text control among a dialog's children.
BOOL FindStatic(HWND wnd, LPARAM param) {
  // A longer class name is cut to 15 characters and so cannot be mistaken for "STATIC". Returning
  // FALSE ends the enumeration, TRUE goes on to the next window.
  char16_t name[16];
  const int n = GetClassNameW(wnd, name, 16);
  if (std::u16string(name, static_cast<size_t>(std::max(n, 0))) != u"STATIC") return TRUE;
  *reinterpret_cast<HWND*>(param) = wnd;
  return FALSE;
}

// An answer may be the caption without its accelerator marks or the component name of the control.
// The second way also reaches buttons whose caption is a picture or changes.
bool ButtonMatches(HWND wnd, const std::u16string& answer) {
  if (WithoutAccelerators(WindowText(wnd)) == answer) return true;
  TWinControl* control = FindControl(wnd);
  return control && UTF8Decode(control->GetName()) == answer;
}

BOOL FindButton(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TDialogSearch*>(param);
  if (IsWindowVisible(wnd) && IsWindowEnabled(wnd) && ButtonMatches(wnd, search->Answer)) {
    search->Button = wnd;
    return FALSE;
  }
  return TRUE;
}

// Looks at one top-level window and searches its children with the same record. The main form is
// left out, so a button there cannot be taken for the answer. Disabled windows are passed over
// too, such as one that waits behind a modal dialog.
BOOL FindDialog(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TDialogSearch*>(param);
  if (wnd == search->MainWindow || !IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) return TRUE;
  EnumChildWindows(wnd, FindButton, param);
  if (!search->Button) return TRUE;
  search->Dialog = wnd;
  return FALSE;
}

} // namespace

TProgramDriver::TProgramDriver(TCustomForm* form) : FForm(form) {
  FSavedOnIdle = Application->OnIdle;
  // Modal loops of dialogs call the idle handler whenever they have nothing to do: that
  // is where a pending answer is given.
  Application->OnIdle = [this](TObject* sender, bool& done) {
    // The program's own idle handler runs first, so its behaviour stays the same under the driver.
    if (FSavedOnIdle) FSavedOnIdle(sender, done);
    if (!FAnswers.empty()) {
      AnswerShowingDialog();
      // Keeps the loop calling this handler instead of sleeping until the next message, as the
      // expected dialog may not be showing yet.
      done = false;
    }
  };
  // The window system's own dialogs (message boxes, file dialogs) run loops of their own,
  // which call the dialog hook whenever they have nothing to do.
  SetDialogHook([this](HWND) {
    if (!FAnswers.empty()) AnswerShowingDialog();
  });
  FForm->Show();
  Pump();
}

TProgramDriver::~TProgramDriver() {
  // Recordings end in the reverse order of their start, each giving back the handler it
  // took over.
  for (auto it = FRecordings.rbegin(); it != FRecordings.rend(); ++it)
    (*it)->Bar->WindowProc = std::move((*it)->SavedWindowProc);
  // The hook and the idle handler both hold a pointer to this driver, so they have to be gone
  // before it is.
  SetDialogHook(nullptr);
  Application->OnIdle = FSavedOnIdle;
}

// The form is compared first because FindIn looks only below it. An unknown name raises an error,
// so callers need no check for null.
TComponent* TProgramDriver::Find(const std::string& name) const {
  if (FForm->GetName() == name) return FForm;
  if (TComponent* c = FindIn(FForm, name)) return c;
  throw EDriverError("No control named " + name);
}

TControl* TProgramDriver::FindControl(const std::string& name) const {
  auto* control = dynamic_cast<TControl*>(Find(name));
  if (!control) throw EDriverError(name + " is not a control");
  return control;
}

void TProgramDriver::TypeText(const std::string& name, const std::u16string& text) {
  auto* control = dynamic_cast<TWinControl*>(FindControl(name));
  if (!control || !control->CanFocus()) throw EDriverError("Cannot type into " + name);
  control->SetFocus();
  // Lets the handlers for the change of focus finish first, since they may alter the selection or
  // the text.
  Pump();
  SendMessageW(control->GetHandle(), EM_SETSEL, 0, -1);
  // Backspace clears the selection, so that typing nothing leaves the control empty.
  WinDriver::Key(VK_BACK, true);
  WinDriver::Key(VK_BACK, false);
  WinDriver::Text(text);
  Pump();
}

void TProgramDriver::PressKey(uint16_t vk) {
  WinDriver::Key(vk, true);
  WinDriver::Key(vk, false);
  Pump();
}

// Modifiers go down before the key and come up after it, so the key is handled while they are
// held.
void TProgramDriver::PressKey(uint16_t vk, TShiftState shift) {
  const std::pair<TShiftState, WORD> modifiers[] = {
      {ssCtrl, VK_CONTROL}, {ssAlt, VK_MENU}, {ssShift, VK_SHIFT}};
  for (const auto& [flag, key] : modifiers)
    if (shift & flag) WinDriver::Key(key, true);
  WinDriver::Key(vk, true);
  WinDriver::Key(vk, false);
  for (const auto& [flag, key] : modifiers)
    if (shift & flag) WinDriver::Key(key, false);
  Pump();
}

// The point is relative to the control's own window, so a control without a window is refused
// here, unlike in Click.
void TProgramDriver::ClickAt(const std::string& name, int x, int y) {
  auto* control = dynamic_cast<TWinControl*>(FindControl(name));
  if (!control || !control->IsShowing() || !control->GetEnabled())
    throw EDriverError("Cannot click into " + name);
  WinDriver::Click(control->GetHandle(), x, y);
  Pump();
}

void TProgramDriver::Click(const std::string& name) {
  TControl* control = FindControl(name);
  if (!control->IsShowing() || !control->GetEnabled())
    throw EDriverError("Cannot click " + name + ": it is disabled or hidden");
  auto* win = dynamic_cast<TWinControl*>(control);
  // A control without a window of its own is clicked through its parent, at its place there: with
  // left 10 and width 80, x becomes 50.
  if (win && win->HandleAllocated())
    WinDriver::Click(win->GetHandle(), control->GetWidth() / 2, control->GetHeight() / 2);
  else
    WinDriver::Click(control->GetParent()->GetHandle(),
                     control->GetLeft() + control->GetWidth() / 2,
                     control->GetTop() + control->GetHeight() / 2);
  Pump();
}

// Turns a point in the control into a point in the window that receives the mouse, changing x and
// y in place. For a control with its own window they stay as they are; otherwise the control's
// position in its parent is added.
HWND TProgramDriver::MouseTarget(const std::string& name, int& x, int& y) const {
  TControl* control = FindControl(name);
  if (!control->IsShowing() || !control->GetEnabled())
    throw EDriverError("Cannot move the mouse onto " + name + ": it is disabled or hidden");
  auto* win = dynamic_cast<TWinControl*>(control);
  if (win && win->HandleAllocated()) return win->GetHandle();
  if (!control->GetParent() || !control->GetParent()->HandleAllocated())
    throw EDriverError("Cannot move the mouse onto " + name + ": it has no window");
  x += control->GetLeft();
  y += control->GetTop();
  return control->GetParent()->GetHandle();
}

void TProgramDriver::MoveMouse(const std::string& name, int x, int y) {
  const HWND wnd = MouseTarget(name, x, y);
  WinDriver::MouseMove(wnd, x, y);
  Pump();
}

void TProgramDriver::RightClickAt(const std::string& name, int x, int y) {
  const HWND wnd = MouseTarget(name, x, y);
  WinDriver::MouseButton(wnd, x, y, 1, true);
  // The press is handled on its own before the release arrives, so a handler for mouse down has
  // finished by then.
  Pump();
  WinDriver::MouseButton(wnd, x, y, 1, false);
  Pump();
}

void TProgramDriver::Wheel(const std::string& name, int delta) {
  TControl* control = FindControl(name);
  int x = control->GetWidth() / 2, y = control->GetHeight() / 2;
  const HWND wnd = MouseTarget(name, x, y);
  // The pointer is moved there first, so that whatever depends on the mouse being over the control
  // is in place before the wheel turns.
  WinDriver::MouseMove(wnd, x, y);
  Pump();
  WinDriver::MouseWheel(wnd, x, y, delta);
  Pump();
}

void TProgramDriver::Drag(const std::string& name, int x1, int y1, int x2, int y2) {
  // Copies, because MouseTarget changes them and the difference to the original point is needed
  // below.
  int x = x1, y = y1;
  const HWND wnd = MouseTarget(name, x, y);
  const int dx = x - x1, dy = y - y1; // from the control's points to the window's
  WinDriver::MouseMove(wnd, x, y);
  WinDriver::MouseButton(wnd, x, y, 0, true);
  Pump();
  // Roughly one move for every 8 pixels of the longer direction, and at least one: from (0, 0) to
  // (80, 20) it is max(1, 10, 2) = 10 moves. The last one, with i equal to steps, lands exactly on
  // the end point.
  const int steps = std::max({1, std::abs(x2 - x1) / 8, std::abs(y2 - y1) / 8});
  for (int i = 1; i <= steps; ++i) {
    WinDriver::MouseMove(wnd, x1 + (x2 - x1) * i / steps + dx, y1 + (y2 - y1) * i / steps + dy);
    // Handles the moves one by one, as waiting mouse moves may otherwise be merged into the last.
    Pump();
  }
  WinDriver::MouseButton(wnd, x2 + dx, y2 + dy, 0, false);
  Pump();
}

// Puts a wrapper around the bar's window procedure that reads the panel after each paint and adds
// its text when it differs from the last one. A text that is replaced before a paint is therefore
// not recorded.
void TProgramDriver::RecordPanel(const std::string& name, int32_t index) {
  auto* bar = dynamic_cast<TUcCustomStatusBar*>(FindControl(name));
  if (!bar) throw EDriverError(name + " is not a status bar");
  if (index < 0 || index >= bar->GetPanels()->GetCount())
    throw EDriverError(name + " has no panel " + std::to_string(index));
  auto recording = std::make_unique<TPanelRecording>();
  recording->Bar = bar;
  recording->Index = index;
  recording->SavedWindowProc = bar->WindowProc;
  // The text at the start is the first entry, so Texts.back() in the wrapper has something to
  // return.
  recording->Texts.push_back(PanelText(name, index));
  // The wrapper keeps this plain pointer. The recording lives on the heap, so its address holds
  // when FRecordings grows or the unique_ptr is moved.
  TPanelRecording* r = recording.get();
  bar->WindowProc = [r, bar, handler = bar->WindowProc](TMessage& message) {
    // The former handler goes first, so the paint is done when the panel is read.
    handler(message);
    if (message.Msg != WM_PAINT || !bar->HandleAllocated()) return;
    // What the window itself holds for the panel is what it has just drawn.
    const HWND wnd = bar->GetHandle();
    const auto part = static_cast<WPARAM>(r->Index);
    // One place more than the length, for the terminating zero; the resize below drops it again.
    // "Ready" needs 6 places and ends with 5. The length is in the low word of the result.
    std::u16string shown(
        LOWORD(static_cast<DWORD>(SendMessageW(wnd, SB_GETTEXTLENGTHW, part, 0))) + 1u, u'\0');
    shown.resize(LOWORD(static_cast<DWORD>(
        SendMessageW(wnd, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(shown.data())))));
    if (shown != r->Texts.back()) r->Texts.push_back(shown);
  };
  FRecordings.push_back(std::move(recording));
}

std::vector<std::u16string> TProgramDriver::RecordedPanel(const std::string& name,
                                                          int32_t index) const {
  TControl* bar = FindControl(name);
  for (const auto& r : FRecordings)
    if (r->Bar == bar && r->Index == index) return r->Texts;
  throw EDriverError("The panel " + std::to_string(index) + " of " + name + " is not recorded");
}

// Without a bar the path is first tried as a component name and then as a caption at the top
// level. The item is clicked directly, without opening the menu.
void TProgramDriver::PickMenuItem(const std::string& path) {
  TMenuItem* item = nullptr;
  if (path.find('|') == std::string::npos) item = dynamic_cast<TMenuItem*>(FindIn(FForm, path));
  if (!item && FForm->GetMenu()) {
    item = FForm->GetMenu()->GetItems();
    size_t start = 0;
    // Each round matches one caption and goes a level down. For "File|Open", of size 9, start runs
    // 0, 5, 10 and ends the loop; a caption that is not found makes item null and ends it too.
    while (item && start <= path.size()) {
      const size_t bar = std::min(path.find('|', start), path.size());
      const std::u16string caption = AnsiToWide(path.substr(start, bar - start));
      TMenuItem* next = nullptr;
      for (int32_t i = 0; i < item->GetCount() && !next; ++i)
        if (WithoutAccelerators(AnsiToWide(item->GetItem(i)->GetCaption())) == caption)
          next = item->GetItem(i);
      item = next;
      start = bar + 1;
    }
  }
  if (!item) throw EDriverError("No menu item " + path);
  if (!item->GetEnabled()) throw EDriverError("The menu item " + path + " is disabled");
  item->Click();
  Pump();
}

// Queues the answer, so call it before the action that opens the dialog: a modal dialog does not
// return until it is closed. Without a typed text the edit box stays as it is, whereas an empty
// typed text clears it.
void TProgramDriver::AnswerDialog(const std::u16string& button) {
  FAnswers.push_back({button, std::nullopt});
}

void TProgramDriver::AnswerDialog(const std::u16string& button, const std::u16string& typed) {
  FAnswers.push_back({button, typed});
}

// Tries the oldest answer alone, so answers have to be queued in the order of the dialogs. When no
// dialog has a matching button, the answer stays in the queue for the next idle call.
bool TProgramDriver::AnswerShowingDialog() {
  TDialogSearch search{FAnswers.front().Button,
                       FForm->HandleAllocated() ? FForm->GetHandle() : nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
  if (!search.Button) return false;
  const std::optional<std::u16string> typed = FAnswers.front().Typed;
  // Removed before anything below handles messages, so that a nested idle call cannot give the
  // same answer twice.
  FAnswers.erase(FAnswers.begin());
  TShownDialog shown;
  shown.Caption = WindowText(search.Dialog);
  HWND text = nullptr;
  EnumChildWindows(search.Dialog, FindStatic, reinterpret_cast<LPARAM>(&text));
  if (text) {
    shown.Text = WindowText(text);
    // A null font means the control uses the system font, and shown.Font then keeps its initial
    // value.
    if (auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(text, WM_GETFONT, 0, 0)))
      GetObjectW(font, sizeof shown.Font, &shown.Font);
    RECT r;
    GetWindowRect(text, &r);
    shown.TextHeight = r.bottom - r.top;
  }
  FShownDialogs.push_back(shown);
  // (Inside the dialog's own loop nothing may be raised: a picture that cannot be written
  // is missing afterwards.)
  if (!FNextDialogPng.empty()) {
    // As the user sees it: painted first (the answer may come before its first paint).
    RedrawWindow(search.Dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    // The exchange empties the file name, so one request gives a picture of one dialog.
    WinDriver::SaveWindowPng(search.Dialog, std::exchange(FNextDialogPng, std::string()));
  }
  if (typed) {
    // The edit box with the focus, when it is the dialog's: its text selected, deleted
    // with Backspace and the text typed, all handled before the click that follows.
    HWND focus = GetFocus();
    char16_t kind[8] = {};
    // The buffer has room for seven characters, so a longer class name is cut but still fails the
    // comparison of the length with 4.
    if (focus && IsChild(search.Dialog, focus) && GetClassNameW(focus, kind, 8) == 4 &&
        std::u16string(kind) == u"EDIT") {
      SendMessageW(focus, EM_SETSEL, 0, -1);
      WinDriver::Key(VK_BACK, true);
      WinDriver::Key(VK_BACK, false);
      WinDriver::Text(*typed);
    }
  }
  RECT r;
  GetClientRect(search.Button, &r);
  // A client area starts at (0, 0), so half of right and bottom is the middle of the button.
  WinDriver::Click(search.Button, r.right / 2, r.bottom / 2);
  return true;
}

std::u16string TProgramDriver::Text(const std::string& name) const {
  return GetControlWideText(FindControl(name));
}

bool TProgramDriver::Enabled(const std::string& name) const {
  return FindControl(name)->GetEnabled();
}

std::string TProgramDriver::FontOf(const std::string& name) const {
  TFont* font = FindControl(name)->GetFont();
  return font->GetName() + " " + std::to_string(font->GetHeight());
}

std::u16string TProgramDriver::PanelText(const std::string& name, int32_t index) const {
  auto* bar = dynamic_cast<TUcCustomStatusBar*>(FindControl(name));
  if (!bar) throw EDriverError(name + " is not a status bar");
  if (index < 0 || index >= bar->GetPanels()->GetCount())
    throw EDriverError(name + " has no panel " + std::to_string(index));
  return bar->GetPanels()->GetItem(index)->GetText();
}

// Compares handles, with the program's own named cursors first and the standard ones after them.
// Loading a standard cursor gives the shared handle, so equal cursors compare equal and nothing
// has to be released.
std::string TProgramDriver::ShownCursor() const {
  const HCURSOR shown = WinDriver::ShownCursor();
  if (!shown) return "none";
  for (const auto& [cursor, name] : FCursorNames)
    if (CursorHandle(cursor) == shown) return name;
  // clang-format off
  static const std::pair<LPCWSTR, const char*> standard[] = {
      {IDC_ARROW, "arrow"},         {IDC_IBEAM, "ibeam"},         {IDC_HAND, "hand"},
      {IDC_WAIT, "wait"},           {IDC_CROSS, "cross"},         {IDC_UPARROW, "uparrow"},
      {IDC_SIZENWSE, "size-nwse"},  {IDC_SIZENESW, "size-nesw"},  {IDC_SIZEWE, "size-we"},
      {IDC_SIZENS, "size-ns"},      {IDC_SIZEALL, "size-all"},    {IDC_NO, "no"},
      {IDC_APPSTARTING, "appstarting"}, {IDC_HELP, "help"}};
  // clang-format on
  for (const auto& [id, name] : standard)
    if (LoadCursorW(nullptr, id) == shown) return name;
  return "other";
}

void TProgramDriver::NameCursor(TCursor cursor, const std::string& name) {
  FCursorNames.emplace_back(cursor, name);
}

bool TProgramDriver::Showing(const std::string& name) const {
  return FindControl(name)->IsShowing();
}

void TProgramDriver::FailWhen(const std::string& name, const std::u16string& prefix) {
  // Called for its error alone: a wrong name fails here and not later in the middle of a wait.
  FindControl(name);
  FFailures.emplace_back(name, prefix);
}

void TProgramDriver::WaitForText(const std::string& name, const std::u16string& text,
                                 uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    const std::u16string shown = Text(name);
    // Checked before the stop request, the failure texts and the deadline, so a text that is
    // already there succeeds even with a timeout of 0.
    if (shown == text) return;
    if (FStop && FStop()) throw EDriverError("Stopped");
    for (const auto& [failName, prefix] : FFailures) {
      const std::u16string failText = Text(failName);
      if (failText.starts_with(prefix))
        throw EDriverError(failName + " shows " + UTF8Encode(failText));
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw EDriverError("Timed out waiting for " + name + " to show \"" + UTF8Encode(text) +
                         "\"; it shows \"" + UTF8Encode(shown) + "\"");
    // Waits up to 10 ms for calls from other threads, which keeps the loop from spinning.
    CheckSynchronize(10);
  }
}

// Calls from other threads and window messages can cause each other, so the round repeats until no
// such call was waiting after the messages.
void TProgramDriver::Pump() {
  do {
    CheckSynchronize(0);
    Application->ProcessMessages();
  } while (CheckSynchronize(0));
}

void TProgramDriver::PumpFor(uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The offscreen clock does not follow real time, so it is moved on by the whole span at once.
  // The loop still waits in real time, which worker threads need.
  if (std::strcmp(WinDriver::BackendName(), "offscreen") == 0) WinDriver::AdvanceClock(ms);
  while (std::chrono::steady_clock::now() < end && !(FStop && FStop())) {
    Pump();
    CheckSynchronize(5);
  }
  // Handles what came in last, and makes a span of 0 pump at least once.
  Pump();
}

void TProgramDriver::SaveScreenshot(const std::string& fileName) {
  // Pending changes are handled first, so the picture shows their result.
  Pump();
  if (!FForm->HandleAllocated() || !WinDriver::SaveWindowPng(FForm->GetHandle(), fileName))
    throw EDriverError("Cannot save a picture of the window to " + fileName);
}
