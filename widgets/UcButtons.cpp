// The wide bit button: its owner drawing and the placing of glyph and caption.
#include "widgets/UcButtons.h"

#include "platform/win/ImageList.h"
#include "platform/win/WinCtrls.h"
#include "widgets/UcActnList.h"
#include "widgets/UcForms.h"
#include "widgets/UcSysUtils.h"
#include "widgets/UcWindows.h"

// Paints a push button from its owner-draw notifications and computes where glyph and caption go.
// WndProc hands CN_DRAWITEM to DrawItem, which draws the frame, gets both positions from
// CalcButtonLayout and then draws image and text. If the image for the state does not exist yet,
// UpdateInternalGlyphList has the base class paint once, with FInheritedPaint steering that nested
// notification past DrawItem, and abandons the outer paint by an exception that DrawItem catches.
// ActionChange can fill an empty glyph from the action's image list.
IUcGlyphButton* GetUcGlyphButton(TObject* object) {
  auto* button = dynamic_cast<IUcGlyphButton*>(object);
  if (!button) throw EUcInternalError("Internal Error: Control does not support IUcGlyphButton.");
  return button;
}

TUcButtonPlacement CalcButtonLayout(HDC dc, const RECT& area, POINT offset,
                                    const std::u16string& caption, TButtonLayout layout,
                                    int32_t margin, int32_t spacing, SIZE glyphSize, bool wordWrap,
                                    UINT biDiFlags, bool moveText) {
  if (biDiFlags & DT_RTLREADING) {
    if (layout == TButtonLayout::blGlyphLeft)
      layout = TButtonLayout::blGlyphRight;
    else if (layout == TButtonLayout::blGlyphRight)
      layout = TButtonLayout::blGlyphLeft;
  }
  const int width = area.right - area.left, height = area.bottom - area.top;
  RECT text{0, 0, 0, 0};
  if (!caption.empty()) {
    // DT_CALCRECT resizes this rectangle to the measured text; with word wrapping its width is the
    // limit at which lines break. The glyph's width is taken off in every layout, also when the
    // glyph sits above or below.
    text = RECT{0, 0, width - glyphSize.cx - 3, 0};
    WideDrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
                 DT_CALCRECT | (wordWrap ? DT_WORDBREAK : 0) | biDiFlags);
  }
  const SIZE textSize{text.right - text.left, text.bottom - text.top};
  const bool horizontal =
      layout == TButtonLayout::blGlyphLeft || layout == TButtonLayout::blGlyphRight;
  POINT glyph{0, 0}, textPos{0, 0};
  // Across the layout axis both are centred.
  if (horizontal) {
    // The added 1 rounds an odd remainder up: a 16 pixel glyph in a height of 25 starts at 5, not
    // 4.
    glyph.y = (height - glyphSize.cy + 1) / 2;
    textPos.y = (height - textSize.cy + 1) / 2;
  } else {
    glyph.x = (width - glyphSize.cx + 1) / 2;
    textPos.x = (width - textSize.cx + 1) / 2;
  }
  const int extent = horizontal ? width : height;
  const int glyphExtent = horizontal ? glyphSize.cx : glyphSize.cy;
  const int textExtent = horizontal ? textSize.cx : textSize.cy;
  // With only one part to show there is no gap. This also turns an automatic spacing of -1 into 0,
  // so the lone part is centred below instead of placed at a third of the room.
  if (textExtent == 0 || glyphExtent == 0) spacing = 0;
  if (margin == -1) {
    if (spacing == -1) {
      // Both automatic: extent 100, glyph 16 and text 40 leave 44, so margin and spacing become 14
      // and the rounding rest falls after the second part.
      margin = (extent - glyphExtent - textExtent) / 3;
      spacing = margin;
    } else {
      // Only the margin is automatic, so the pair is centred as a block: extent 100, glyph 16,
      // spacing 4 and text 40 give a margin of 20.
      margin = (extent - glyphExtent - spacing - textExtent + 1) / 2;
    }
  } else if (spacing == -1) {
    // Centres the caption in the room beyond the glyph: extent 100, margin 4, glyph 16 and text 40
    // give 20 on either side of the text.
    spacing = (extent - margin - glyphExtent - textExtent) / 2;
  }
  switch (layout) {
  case TButtonLayout::blGlyphLeft:
    glyph.x = margin;
    textPos.x = glyph.x + glyphSize.cx + spacing;
    break;
  case TButtonLayout::blGlyphRight:
    // Here the margin counts from the far edge: with width 100, margin 4, glyph 16, spacing 4 and
    // text 40, the glyph starts at 80 and the text at 36.
    glyph.x = width - margin - glyphSize.cx;
    textPos.x = glyph.x - spacing - textSize.cx;
    break;
  case TButtonLayout::blGlyphTop:
    glyph.y = margin;
    textPos.y = glyph.y + glyphSize.cy + spacing;
    break;
  case TButtonLayout::blGlyphBottom:
    glyph.y = height - margin - glyphSize.cy;
    textPos.y = glyph.y - spacing - textSize.cy;
    break;
  }
  TUcButtonPlacement r;
  r.GlyphPos = POINT{glyph.x + area.left + offset.x, glyph.y + area.top + offset.y};
  r.TextBounds = text;
  OffsetRect(&r.TextBounds, textPos.x + area.left, textPos.y + area.top);
  if (moveText) OffsetRect(&r.TextBounds, offset.x, offset.y);
  return r;
}

// Never returns normally, so callers need no path for a missing image but must let EAbortPaint
// reach a handler. The flag is cleared on failure too; left set, it would keep sending drawing to
// the base class. Invalidate then requests the paint that replaces the abandoned one.
void TUcBitBtn::UpdateInternalGlyphList() {
  FInheritedPaint = true;
  try {
    Repaint();
  } catch (...) {
    FInheritedPaint = false;
    throw;
  }
  FInheritedPaint = false;
  Invalidate();
  throw EAbortPaint("");
}

void TUcBitBtn::WndProc(TMessage& message) {
  switch (message.Msg) {
  case CN_DRAWITEM:
    if (FInheritedPaint) break;
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(message.LParam));
    message.Result = 1;
    return;
  case CM_DIALOGCHAR:
    // Matched against the wide caption, and the base handler is not reached in either case.
    if (WideAccelCharMatches(GetCharMessageWideChar(message), GetCaption()) && CanFocus()) {
      Click();
      message.Result = 1;
    } else {
      Broadcast(message);
    }
    return;
  case CM_MOUSEENTER:
    FMouseInControl = true;
    break;
  case CM_MOUSELEAVE:
    FMouseInControl = false;
    break;
  default:
    break;
  }
  TBitBtn::WndProc(message);
}

void TUcBitBtn::DrawItem(const DRAWITEMSTRUCT& drawItem) {
  HDC dc = drawItem.hDC;
  const bool pressed = drawItem.itemState & ODS_SELECTED;
  const bool focusState = drawItem.itemState & ODS_FOCUS;
  // An active button gets the dark outline even without the focus; the dotted focus rectangle at
  // the end needs ODS_FOCUS itself.
  const bool focused = focusState || IsActive();
  const TButtonState state = !GetEnabled() ? TButtonState::bsDisabled
                             : pressed     ? TButtonState::bsDown
                                           : TButtonState::bsUp;
  const RECT client = drawItem.rcItem;
  RECT r = client;
  try {
    UINT flags = DFCS_BUTTONPUSH | DFCS_ADJUSTRECT;
    if (pressed) flags |= DFCS_PUSHED;
    if (drawItem.itemState & ODS_DISABLED) flags |= DFCS_INACTIVE;
    if (focused) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
      InflateRect(&r, -1, -1);
    }
    if (pressed) {
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
      InflateRect(&r, -1, -1);
    } else {
      DrawFrameControl(dc, &r, DFC_BUTTON, flags);
    }
    // The frame drawing has shrunk r by now, so a focused button restarts from the full area less
    // its one pixel outline.
    if (focused) {
      r = client;
      InflateRect(&r, -1, -1);
    }
    // Shifting the area moves glyph and caption together, which is why the layout below gets a
    // zero offset.
    if (pressed) OffsetRect(&r, 1, 1);

    TBitmap* glyph = GetGlyph();
    SIZE glyphSize{0, 0};
    // The bitmap holds its images side by side: 32 pixels wide with two glyphs means 16 each.
    if (!glyph->Empty()) glyphSize = SIZE{glyph->GetWidth() / GetNumGlyphs(), glyph->GetHeight()};
    HGDIOBJ oldFont = SelectObject(dc, FFont.GetHandle());
    std::u16string caption = GetCaption();
    TUcButtonPlacement place =
        CalcButtonLayout(dc, r, POINT{0, 0}, caption, GetLayout(), GetMargin(), GetSpacing(),
                         glyphSize, WordWrap, DrawTextBiDiModeFlagsReadingOnly(), true);
    if (glyphSize.cx > 0 && glyphSize.cy > 0) {
      // Without a third image there is none for the pressed state, so the raised one is shown.
      TButtonState shown =
          state == TButtonState::bsDown && GetNumGlyphs() < 3 ? TButtonState::bsUp : state;
      int32_t index = GetButtonGlyph()->GetIndex(shown);
      // An index of -1 means the image has not been made; the call throws, so the drawing below
      // never sees -1.
      if (index == -1) UpdateInternalGlyphList();
      ImageList_DrawEx(GetButtonGlyph()->GetGlyphList(), index, dc, place.GlyphPos.x,
                       place.GlyphPos.y, 0, 0, GetSysColor(COLOR_BTNFACE), CLR_NONE, ILD_NORMAL);
    }
    if (!caption.empty()) {
      int oldMode = SetBkMode(dc, TRANSPARENT);
      UINT textFlags = (WordWrap ? DT_CENTER | DT_WORDBREAK : DT_CENTER | DT_VCENTER) |
                       DrawTextBiDiModeFlagsReadingOnly();
      RECT t = place.TextBounds;
      if (state == TButtonState::bsDisabled) {
        // The highlight copy goes one pixel down and right first, so that the shadow copy drawn
        // over it looks engraved.
        OffsetRect(&t, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        WideDrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &t, textFlags);
        OffsetRect(&t, -1, -1);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
      } else {
        SetTextColor(dc, ColorToRGB(FFont.GetColor()));
      }
      WideDrawText(dc, caption.c_str(), static_cast<int>(caption.size()), &t, textFlags);
      SetBkMode(dc, oldMode);
    }
    SelectObject(dc, oldFont);
    if (focused && focusState) {
      // Taken from the whole client area, not from r, so the rectangle stays put while the button
      // is pressed.
      RECT f = client;
      InflateRect(&f, -4, -4);
      DrawFocusRect(dc, &f);
    }
  } catch (const EAbortPaint&) {
  }
}

void TUcBitBtn::ActionChange(TBasicAction* sender, bool checkDefaults) {
  WideControlActionChange(this, sender, checkDefaults);
  TBitBtn::ActionChange(sender, checkDefaults);
  // A custom action's image becomes the glyph when the button has none.
  auto* action = dynamic_cast<TCustomAction*>(sender);
  // Checked after the base call, so a glyph that is present by then is kept.
  if (!action || !GetGlyph()->Empty()) return;
  TCustomImageList* images =
      action->GetActionList() ? action->GetActionList()->GetImages() : nullptr;
  // The index must lie within the list: with 5 images 0 to 4 pass, while -1 and 5 leave the glyph
  // empty.
  if (images && action->GetImageIndex() >= 0 && action->GetImageIndex() < images->GetCount())
    images->GetBitmap(action->GetImageIndex(), GetGlyph());
}
