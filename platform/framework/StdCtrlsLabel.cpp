// The label (TLabel): a text without a window, painted by its parent, sized to its text
// when AutoSize is set, whose accelerator moves the focus to FocusControl.
#include "platform/framework/StdCtrls.h"

#include "platform/framework/Menus.h"

// Paints text on the parent's surface and, with AutoSize, fits its own bounds to that text.
// DrawFlags feeds both the measuring in AdjustBounds and the drawing in Paint, so the two agree on
// wrapping and prefixes. Changes of font, wrapping or AutoSize lead to AdjustBounds, which does
// nothing while FAutoSize is off. Having no window to receive the focus, it reacts to the
// accelerator by passing the focus on.
TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  FWidth = 65;
  FHeight = 17;
  FParentColor = true;
  FColor = clBtnFace;
}

UINT TLabel::DrawFlags() const {
  UINT f = DT_EXPANDTABS;
  if (FWordWrap) f |= DT_WORDBREAK;
  // Without DT_NOPREFIX an ampersand is not drawn but underlines the next character.
  if (!ShowAccelChar) f |= DT_NOPREFIX;
  if (FAlignment == TAlignment::taCenter) f |= DT_CENTER;
  if (FAlignment == TAlignment::taRightJustify) f |= DT_RIGHT;
  return f;
}

void TLabel::Paint() {
  TCanvas* c = GetCanvas();
  RECT r = GetClientRect();
  if (!Transparent) {
    c->GetBrush()->SetColor(FColor);
    c->FillRect(r);
  }
  c->GetBrush()->SetStyle(TBrushStyle::bsClear);
  c->SetFont(&FFont);
  if (!FEnabled) c->GetFont()->SetColor(clGrayText);
  HDC dc = c->GetHandle();
  std::string text = GetText();
  UINT flags = DrawFlags();
  if (Layout != TTextLayout::tlTop) {
    // DT_CALCRECT overwrites its rectangle, so the measuring works on a copy and r keeps the full
    // client area.
    RECT calc = r;
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &calc,
              DrawTextBiDiModeFlags(flags | DT_CALCRECT));
    int h = calc.bottom - calc.top;
    // DT_VCENTER and DT_BOTTOM work for single lines only, so the offset is computed. With a
    // height of 40 and text 16 high, dy is 12 for the centre and 24 for the bottom.
    int dy = Layout == TTextLayout::tlCenter ? (r.bottom - r.top - h) / 2 : r.bottom - r.top - h;
    OffsetRect(&r, 0, dy);
  }
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawTextBiDiModeFlags(flags));
}

void TLabel::SetAlignment(TAlignment value) {
  FAlignment = value;
  Invalidate();
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustBounds();
}

void TLabel::SetWordWrap(bool value) {
  FWordWrap = value;
  AdjustBounds();
  Invalidate();
}

void TLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}

void TLabel::WndProc(TMessage& m) {
  // The accelerator moves the focus to FocusControl.
  if (m.Msg == CM_DIALOGCHAR) {
    // FocusControl is tested first because it may be null. The message ends here either way, and
    // the result is set only when the focus has moved.
    if (FocusControl && GetEnabled() && ShowAccelChar && IsAccel(m.WParam, GetCaption()) &&
        FocusControl->CanFocus()) {
      FocusControl->SetFocus();
      m.Result = 1;
    }
    return;
  }
  TGraphicControl::WndProc(m);
}

void TLabel::AdjustBounds() {
  if (!FAutoSize) return;
  // A label has no window of its own, so the text is measured on the screen's device context.
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, FFont.GetHandle());
  std::string text = GetText();
  RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
  // An empty text still gets the height of one line, so the label doesn't collapse to nothing.
  if (text.empty()) {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    r.bottom = tm.tmHeight;
  } else {
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DrawFlags() | DT_CALCRECT);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // With word wrap the width stays and only the height follows the text. AutoSizeLeft reads the
  // old FWidth, which still holds as its result is computed before SetBounds runs.
  SetBounds(AutoSizeLeft(r.right), FTop, FWordWrap ? FWidth : r.right, r.bottom);
}

// Keeps the aligned edge in place when the width changes. With left 100 and width 60, a new width
// of 40 gives 120 for right alignment and 110 for centred text.
int32_t TLabel::AutoSizeLeft(int32_t width) const {
  TAlignment alignment = FAlignment;
  if (UseRightToLeftAlignment()) ChangeBiDiModeAlignment(alignment);
  if (FWordWrap || alignment == TAlignment::taLeftJustify) return FLeft;
  return alignment == TAlignment::taRightJustify ? FLeft + FWidth - width
                                                 : FLeft + (FWidth - width) / 2;
}
