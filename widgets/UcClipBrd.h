// The widget layer's clipboard: the framework's clipboard that also puts a wide text on
// the clipboard, as ANSI text and as CF_UNICODETEXT.
#pragma once

#include "platform/framework/Clipbrd.h"

#include <string>

class TUcClipboard : public TClipboard {
public:
  // Opens the clipboard, puts Text on it as ANSI text (the system code page) and as
  // CF_UNICODETEXT with its terminating zero, and closes it again, also when a step
  // failed. EClipboardException when the clipboard cannot be opened.
  void SetWideText(const std::u16string& Text);
};

// The one wide clipboard, made on first use and freed at program end.
TUcClipboard* WideClipboard();
