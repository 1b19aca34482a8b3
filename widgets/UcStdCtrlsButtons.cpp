// The wide label, push button, check box and radio button: wide captions and hints,
// accelerators matched against the wide caption, and the label's wide drawing.
#include "widgets/UcStdCtrls.h"

#include "widgets/UcActnList.h"
#include "widgets/UcForms.h"
#include "widgets/UcGraphics.h"
#include "widgets/UcWindows.h"

// ---------------------------------------------------------------------------
// TUcCustomLabel

void TUcCustomLabel::SetEllipsisPosition(TEllipsisPosition value) {
  // Returning on an equal value avoids measuring and repainting for nothing.
  if (value == FEllipsisPosition) return;
  FEllipsisPosition = value;
  AdjustBounds();
  Invalidate();
}

std::u16string TUcCustomLabel::WideDisplayText() {
  return GetControlWideText(this);
}

// Paint and AdjustBounds both start from these flags, so wrapping and alignment are the same when
// the size is computed and when the text is drawn. Left alignment adds no flag, because DT_LEFT is
// 0.
UINT TUcCustomLabel::DrawFlags() const {
  UINT flags = DT_EXPANDTABS;
  if (GetWordWrap()) flags |= DT_WORDBREAK;
  if (GetAlignment() == TAlignment::taCenter) flags |= DT_CENTER;
  if (GetAlignment() == TAlignment::taRightJustify) flags |= DT_RIGHT;
  return flags;
}

void TUcCustomLabel::DoDrawText(RECT& rect, UINT flags) {
  std::u16string text = WideDisplayText();
  // An empty caption or a lone "&" has nothing visible to measure. The added space gives it the
  // height of one line, so an auto-sized label does not collapse.
  if ((flags & DT_CALCRECT) && (text.empty() || (ShowAccelChar && text == u"&"))) text += u' ';
  if (!ShowAccelChar) flags |= DT_NOPREFIX;
  flags = DrawTextBiDiModeFlags(flags);
  TCanvas* canvas = GetCanvas();
  canvas->SetFont(&FFont);
  // The device context with the canvas's current font, colour and brush selected.
  auto ready = [canvas] {
    canvas->RequiredState(csHandleValid | csFontValid | csBrushValid);
    return canvas->GetHandle();
  };
  HDC dc = ready();
  // An auto-sized label takes the size of its text, so there is nothing to shorten.
  if (FEllipsisPosition != TEllipsisPosition::epNone && !GetAutoSize()) {
    flags &= ~(DT_CALCRECT | DT_EXPANDTABS);
    // The table is indexed by the enumerator's value, so its order must follow the declaration of
    // TEllipsisPosition.
    static constexpr UINT kEllipsis[] = {0, DT_PATH_ELLIPSIS, DT_END_ELLIPSIS, DT_WORD_ELLIPSIS};
    flags |= kEllipsis[static_cast<int>(FEllipsisPosition)];
    if (GetWordWrap() && (FEllipsisPosition == TEllipsisPosition::epEndEllipsis ||
                          FEllipsisPosition == TEllipsisPosition::epWordEllipsis)) {
      // Whole words leave the end until the rest followed by "..." fits the height.
      std::u16string candidate = text, cut = text;
      int dotsWidth = WideCanvasTextWidth(canvas, u"...");
      const int clientHeight = GetClientHeight(), fontHeight = FFont.GetHeight();
      // Each round measures in a width reduced by that of the dots. "one two three" becomes "one
      // two...", then "one...", and with no blank left it loses single characters: "on...".
      for (;;) {
        RECT measure = rect;
        measure.right -= dotsWidth;
        WideDrawText(dc, candidate.c_str(), static_cast<int>(candidate.size()), &measure,
                     flags | DT_CALCRECT);
        int height = measure.bottom - measure.top;
        if (height <= clientHeight || height <= fontHeight) break;
        size_t blank = cut.find_last_of(u" \t");
        if (blank == std::u16string::npos)
          cut.pop_back();
        else
          cut.erase(blank);
        candidate = cut + u"...";
        if (cut.empty()) break;
      }
      // If the cutting used up the whole text, the full text is drawn instead of bare dots.
      if (!cut.empty()) text = candidate;
    }
  }
  // With DT_CALCRECT set one pass is enough even for a disabled label, because nothing is drawn.
  if (GetEnabled() || (flags & DT_CALCRECT)) {
    WideDrawText(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
    return;
  }
  // Disabled: embossed, once offset in the highlight colour, then in the shadow colour.
  OffsetRect(&rect, 1, 1);
  canvas->GetFont()->SetColor(clBtnHighlight);
  // The font colour has just changed, so ready() must run again to select it into the device
  // context.
  WideDrawText(ready(), text.c_str(), static_cast<int>(text.size()), &rect, flags);
  // Back at the original place, so the shadow text covers all but the lower right edge of the
  // highlight.
  OffsetRect(&rect, -1, -1);
  canvas->GetFont()->SetColor(clBtnShadow);
  WideDrawText(ready(), text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

void TUcCustomLabel::Paint() {
  TCanvas* canvas = GetCanvas();
  RECT r = GetClientRect();
  if (!Transparent) {
    canvas->GetBrush()->SetColor(FColor);
    canvas->FillRect(r);
  }
  // The order matters: the background fill needs the coloured brush, and only the text after it
  // uses the clear one.
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  UINT flags = DrawFlags();
  if (Layout != TTextLayout::tlTop) {
    // The copy takes the measurement, so r keeps the full client width that centring and right
    // alignment work against.
    RECT calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int h = calc.bottom - calc.top;
    // With a client height of 40 and h of 16, tlCenter moves the text down by 12 and the bottom
    // layout by 24.
    OffsetRect(&r, 0,
               Layout == TTextLayout::tlCenter ? (r.bottom - r.top - h) / 2 : r.bottom - r.top - h);
  }
  DoDrawText(r, flags);
}

void TUcCustomLabel::AdjustBounds() {
  if (!GetAutoSize()) return;
  HDC screen = GetDC(nullptr);
  TCanvas* canvas = GetCanvas();
  // A canvas without a handle borrows the screen's device context for the measurement. It is
  // detached again before the release, so the canvas does not keep a released handle.
  bool ownDc = !canvas->HandleAllocated();
  if (ownDc) canvas->SetHandle(screen);
  // Without word wrap the width starts at 0 and measuring sets it. With word wrap the present
  // width is kept and only the height follows the text.
  RECT r{0, 0, GetWordWrap() ? FWidth : 0, 0};
  DoDrawText(r, DrawFlags() | DT_CALCRECT);
  if (ownDc) canvas->SetHandle(nullptr);
  ReleaseDC(nullptr, screen);
  SetBounds(AutoSizeLeft(r.right), FTop, GetWordWrap() ? FWidth : r.right, r.bottom);
}

void TUcCustomLabel::FontChanged() {
  TLabel::FontChanged();
  AdjustBounds();
}

void TUcCustomLabel::WndProc(TMessage& message) {
  switch (message.Msg) {
  case CM_DIALOGCHAR:
    // A label cannot take the focus itself, so the accelerator goes to FocusControl. Result 1
    // tells the sender that the key was used. With or without a match the base class does not get
    // this message.
    if (FocusControl && GetEnabled() && ShowAccelChar &&
        WideAccelCharMatches(GetCharMessageWideChar(message), GetControlWideText(this)) &&
        FocusControl->CanFocus()) {
      FocusControl->SetFocus();
      message.Result = 1;
    }
    return;
  case CM_HINTSHOW:
    HandleWideHintShow(message);
    break;
  default:
    break;
  }
  TLabel::WndProc(message);
}

// ---------------------------------------------------------------------------
// TUcButton

void TUcButton::WndProc(TMessage& message) {
  if (message.Msg != CM_DIALOGCHAR) {
    TButton::WndProc(message);
    return;
  }
  // The button is clicked without being focused first. CanFocus still has to hold, so a disabled
  // or hidden button ignores its accelerator.
  if (WideAccelCharMatches(GetCharMessageWideChar(message), GetCaption()) && CanFocus()) {
    Click();
    message.Result = 1;
  } else {
    Broadcast(message);
  }
}

// ---------------------------------------------------------------------------
// TUcCustomCheckBox

void TUcCustomCheckBox::WndProc(TMessage& message) {
  if (message.Msg != CM_DIALOGCHAR) {
    TCheckBox::WndProc(message);
    return;
  }
  if (WideAccelCharMatches(GetCharMessageWideChar(message), GetControlWideText(this)) &&
      CanFocus()) {
    SetFocus();
    // The focus change can be refused or redirected by other controls, so the box toggles only if
    // it really has the focus. The key counts as used either way.
    if (Focused()) SetChecked(!GetChecked());
    message.Result = 1;
  } else {
    Broadcast(message);
  }
}

// ---------------------------------------------------------------------------
// TUcRadioButton

void TUcRadioButton::WndProc(TMessage& message) {
  if (message.Msg != CM_DIALOGCHAR) {
    TRadioButton::WndProc(message);
    return;
  }
  if (WideAccelCharMatches(GetCharMessageWideChar(message), GetCaption()) && CanFocus()) {
    // Only the focus moves here. Unlike the check box, no checked state is set directly.
    SetFocus();
    message.Result = 1;
  } else {
    Broadcast(message);
  }
}
