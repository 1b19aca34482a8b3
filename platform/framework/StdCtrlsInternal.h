// What the standard controls' sources share, not part of the interface: a window's text
// and positions in it between UTF-16 units and ANSI characters (edits and combo boxes),
// and the drawing of owner-drawn items (list boxes and combo boxes).
#pragma once

#include "platform/framework/Controls.h"
#include "platform/win/WinCtrls.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace stdctrls_detail {

// The window's text as UTF-16.
std::u16string WideTextOf(HWND wnd);

// A position in UTF-16 units of wide as a position in ANSI characters.
int32_t WideToAnsiPos(const std::u16string& wide, size_t pos);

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
