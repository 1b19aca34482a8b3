// The in-process program driver.
#include "driver/ProgramDriver.h"

#include "platform/framework/Menus.h"
#include "platform/rtl/Thread.h"
#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"
#include "widgets/UcComCtrls.h"
#include "widgets/UcControls.h"

#include <chrono>
#include <cstring>

namespace {

// A caption as the user reads it: without the accelerator marks ("&&" stays one "&").
std::u16string WithoutAccelerators(const std::u16string& caption) {
  std::u16string text;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    text += caption[i];
  }
  return text;
}

TComponent* FindIn(TComponent* owner, const std::string& name) {
  for (int32_t i = 0; i < owner->GetComponentCount(); ++i) {
    TComponent* c = owner->GetComponent(i);
    if (c->GetName() == name) return c;
    if (TComponent* inner = FindIn(c, name)) return inner;
  }
  return nullptr;
}

std::u16string WindowText(HWND wnd) {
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
};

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

BOOL FindDialog(HWND wnd, LPARAM param) {
  auto* search = reinterpret_cast<TDialogSearch*>(param);
  if (wnd == search->MainWindow || !IsWindowVisible(wnd) || !IsWindowEnabled(wnd)) return TRUE;
  EnumChildWindows(wnd, FindButton, param);
  return search->Button ? FALSE : TRUE;
}

} // namespace

TProgramDriver::TProgramDriver(TCustomForm* form) : FForm(form) {
  FSavedOnIdle = Application->OnIdle;
  // Modal loops of dialogs call the idle handler whenever they have nothing to do: that
  // is where a pending answer is given.
  Application->OnIdle = [this](TObject* sender, bool& done) {
    if (FSavedOnIdle) FSavedOnIdle(sender, done);
    if (!FAnswers.empty()) {
      AnswerShowingDialog();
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
  SetDialogHook(nullptr);
  Application->OnIdle = FSavedOnIdle;
}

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
  if (win && win->HandleAllocated())
    WinDriver::Click(win->GetHandle(), control->GetWidth() / 2, control->GetHeight() / 2);
  else
    WinDriver::Click(control->GetParent()->GetHandle(),
                     control->GetLeft() + control->GetWidth() / 2,
                     control->GetTop() + control->GetHeight() / 2);
  Pump();
}

void TProgramDriver::PickMenuItem(const std::string& path) {
  TMenuItem* item = nullptr;
  if (path.find('|') == std::string::npos) item = dynamic_cast<TMenuItem*>(FindIn(FForm, path));
  if (!item && FForm->GetMenu()) {
    item = FForm->GetMenu()->GetItems();
    size_t start = 0;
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

void TProgramDriver::AnswerDialog(const std::u16string& button) {
  FAnswers.push_back(button);
}

bool TProgramDriver::AnswerShowingDialog() {
  TDialogSearch search{FAnswers.front(), FForm->HandleAllocated() ? FForm->GetHandle() : nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&search));
  if (!search.Button) return false;
  FAnswers.erase(FAnswers.begin());
  RECT r;
  GetClientRect(search.Button, &r);
  WinDriver::Click(search.Button, r.right / 2, r.bottom / 2);
  return true;
}

std::u16string TProgramDriver::Text(const std::string& name) const {
  return GetControlWideText(FindControl(name));
}

bool TProgramDriver::Enabled(const std::string& name) const {
  return FindControl(name)->GetEnabled();
}

std::u16string TProgramDriver::PanelText(const std::string& name, int32_t index) const {
  auto* bar = dynamic_cast<TUcCustomStatusBar*>(FindControl(name));
  if (!bar) throw EDriverError(name + " is not a status bar");
  if (index < 0 || index >= bar->GetPanels()->GetCount())
    throw EDriverError(name + " has no panel " + std::to_string(index));
  return bar->GetPanels()->GetItem(index)->GetText();
}

bool TProgramDriver::Showing(const std::string& name) const {
  return FindControl(name)->IsShowing();
}

void TProgramDriver::FailWhen(const std::string& name, const std::u16string& prefix) {
  FindControl(name);
  FFailures.emplace_back(name, prefix);
}

void TProgramDriver::WaitForText(const std::string& name, const std::u16string& text,
                                 uint32_t timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    Pump();
    const std::u16string shown = Text(name);
    if (shown == text) return;
    for (const auto& [failName, prefix] : FFailures) {
      const std::u16string failText = Text(failName);
      if (failText.starts_with(prefix)) throw EDriverError(failName + " shows " + UTF8Encode(failText));
    }
    if (std::chrono::steady_clock::now() >= deadline)
      throw EDriverError("Timed out waiting for " + name + " to show \"" + UTF8Encode(text) +
                         "\"; it shows \"" + UTF8Encode(shown) + "\"");
    CheckSynchronize(10);
  }
}

void TProgramDriver::Pump() {
  do {
    CheckSynchronize(0);
    Application->ProcessMessages();
  } while (CheckSynchronize(0));
}

void TProgramDriver::PumpFor(uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (std::strcmp(WinDriver::BackendName(), "offscreen") == 0) WinDriver::AdvanceClock(ms);
  while (std::chrono::steady_clock::now() < end) {
    Pump();
    CheckSynchronize(5);
  }
  Pump();
}

void TProgramDriver::SaveScreenshot(const std::string& fileName) {
  Pump();
  if (!FForm->HandleAllocated() || !WinDriver::SaveWindowPng(FForm->GetHandle(), fileName))
    throw EDriverError("Cannot save a picture of the window to " + fileName);
}
