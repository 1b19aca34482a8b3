// Answering dialogs in tests of the off-screen backend: a script of steps run one per
// idle moment of a dialog's loop (then Escape), and the usual steps.
#pragma once

#include "platform/win/WinCtrls.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinDriver.h"

#include <functional>
#include <string>
#include <vector>

using Step = std::function<void(HWND)>;

// Runs the steps one per idle moment of the dialogs' loops; afterwards Escape.
class Script {
public:
  explicit Script(std::vector<Step> steps) : FSteps(std::move(steps)) {
    SetDialogHook([this](HWND d) {
      if (FAt < FSteps.size())
        FSteps[FAt++](d);
      else
        WinDriver::Key(VK_ESCAPE, true);
    });
  }
  ~Script() { SetDialogHook({}); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  bool Done() const { return FAt == FSteps.size(); }

private:
  std::vector<Step> FSteps;
  size_t FAt = 0;
};

// Replaces the text of the focused edit and presses Enter.
inline Step Enter(std::u16string text) {
  return [text](HWND) {
    SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
    WinDriver::Text(text);
    WinDriver::Key(VK_RETURN, true);
    WinDriver::Key(VK_RETURN, false);
  };
}

inline Step Key(WORD vk) {
  return [vk](HWND) {
    WinDriver::Key(vk, true);
    WinDriver::Key(vk, false);
  };
}

// The entries of the file chooser's list box (its control id is 100).
inline std::vector<std::u16string> ListedEntries(HWND dialog) {
  std::vector<std::u16string> r;
  HWND list = GetDlgItem(dialog, 100);
  int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    std::u16string t(
        static_cast<size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)), u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t.data()));
    r.push_back(t);
  }
  return r;
}
