// A memo that only shows its text: it cannot be edited, nor can its text be selected or
// copied. The reader shows an article's wiki source in it.
#pragma once

#include "widgets/UcStdCtrls.h"

class TMemoEx : public TUcMemo {
public:
  explicit TMemoEx(TComponent* owner) : TUcMemo(owner) {}

protected:
  // Cut, copy, paste, the context menu, double clicks and mouse moves are dropped; Shift
  // with the page and arrow keys and Shift with a left press (the ways to select) too.
  // The caret is hidden whenever the memo takes the focus.
  void WndProc(TMessage& message) override;
};
