// What the standard controls' sources share, not part of the interface: the selection of
// an edit field in ANSI characters (edits and combo boxes), and the drawing of owner-drawn
// items (list boxes and combo boxes).
#pragma once

#include "platform/framework/Controls.h"
#include "platform/win/WinCtrls.h"

#include <cstdint>

namespace stdctrls_detail {

// A selection as ANSI character positions in a window's text: Start up to End.
struct TAnsiSelection {
  int32_t Start;
  int32_t End;
};

// The selection of Wnd, which GetSelMessage (EM_GETSEL of an edit, CB_GETEDITSEL of a
// combo box) gives in UTF-16 units, in ANSI characters of the window's text.
TAnsiSelection AnsiSelectionOf(HWND wnd, UINT getSelMessage);

// The framework's state of an owner-drawn item from the window's ODS_ flags.
TOwnerDrawState OwnerDrawStateOf(UINT itemState);

// Draws one owner-drawn item of a list box or combo box: Canvas is lent the item's device
// context with the control's font and its field colour (the highlight colours when
// Highlighted), Draw paints the item, a focused item gets its focus frame, and the context
// is taken back from the canvas even when Draw throws.
template <class DrawFn>
void DrawOwnerDrawnItem(TCanvas& canvas, TFont* font, TColor color, const DRAWITEMSTRUCT& di,
                        TOwnerDrawState state, bool highlighted, DrawFn draw) {
  canvas.SetHandle(di.hDC);
  canvas.SetFont(font);
  canvas.GetBrush()->SetColor(highlighted ? clHighlight : color);
  if (highlighted) canvas.GetFont()->SetColor(clHighlightText);
  try {
    draw();
  } catch (...) {
    canvas.SetHandle(nullptr);
    throw;
  }
  if (state & odFocused) DrawFocusRect(di.hDC, &di.rcItem);
  canvas.SetHandle(nullptr);
}

} // namespace stdctrls_detail
