// Painting an inline image: its picture (an animation's current frame, a masked or plain
// bitmap, or the placeholder and error pictures), the box with the alternative text that
// stands in for a missing picture, and the frame of a bordered or linked image. A print
// copy prints the picture through a device-independent copy.
#include "htmlview/HtmlLayoutForms.h"
#include "htmlview/HtmlLayoutImages.h"

#include "platform/win/WinUser.h"

namespace {

// The colour of the text around the image: its font run's, black without one.
TColor TextColour(TFontObj* fontRun) {
  return fontRun && fontRun->Font ? fontRun->Font->GetColor() : clBlack;
}

// A frame Width pixels wide inside the rectangle, in Colour.
void FillFrame(TCanvas* canvas, const RECT& r, int32_t width, TColor colour) {
  // The top and bottom strips take the full width and the side strips fill what lies between them,
  // so no pixel is painted twice: in a 10 x 10 rectangle with Width 2 the sides run from y 2 to 8.
  FillRectangle(canvas, r.left, r.top, r.right, r.top + width, colour);
  FillRectangle(canvas, r.left, r.bottom - width, r.right, r.bottom, colour);
  FillRectangle(canvas, r.left, r.top + width, r.left + width, r.bottom - width, colour);
  FillRectangle(canvas, r.right - width, r.top + width, r.right, r.bottom - width, colour);
}

} // namespace

int32_t TImageObj::OuterTop(int32_t topY, int32_t baselineY, const TFontObj* fontRun) const {
  switch (ObjAlign) {
  case akMiddle: {
    const int32_t descent = fontRun ? fontRun->FontDescent : 0;
    const int32_t textHeight = fontRun ? fontRun->TextHeight : 0;
    // Centres the picture on the middle of the text. With baseline 100, descent 4, text height 16,
    // ObjHeight 40 and no spaces the top is 100 + 4 - 8 - 20 = 76, so picture (76 to 116) and text
    // (88 to 104) share the centre 96. Unequal spaces shift it by half their difference.
    return baselineY + descent - textHeight / 2 - (ObjHeight + VSpaceB - VSpaceT) / 2;
  }
  case akBaseline:
  case akBottom:
    return baselineY - ObjHeight - VSpaceB;
  default:
    // Top, floats, and the sub and super alignments that images do not place specially.
    return topY + VSpaceT;
  }
}

// The bitmap returned stays owned by the image object. It is null for the error picture and for a
// picture that is neither a GIF nor a bitmap, so callers must test it.
TBitmap* TImageObj::GetPaintBitmap() {
  if (Picture == ErrorBitmap()) return nullptr;
  if (auto* gif = dynamic_cast<TGIFImage*>(Picture)) {
    // The current frame, drawn into the image's own bitmap.
    if (!PaintCopy) PaintCopy = std::make_unique<TBitmap>();
    // Size and contents are renewed on each call because the current frame may have changed since
    // the last one.
    PaintCopy->SetSize(gif->GetWidth(), gif->GetHeight());
    gif->Draw(PaintCopy->GetCanvas(), 0, 0, gif->GetWidth(), gif->GetHeight());
    return PaintCopy.get();
  }
  if (auto* bitmap = dynamic_cast<TBitmap*>(Picture)) {
    // A plain bitmap is copied once; later calls return that same copy.
    if (!PaintCopy) {
      PaintCopy = std::make_unique<TBitmap>();
      PaintCopy->Assign(bitmap);
    }
    return PaintCopy.get();
  }
  return nullptr;
}

// X and Y are window coordinates of the picture itself, inside its border. Mask may be null, which
// leads to unmasked painting.
void TImageObj::DrawPicture(TCanvas* canvas, int32_t x, int32_t y, TPersistent* picture,
                            TBitmap* mask) {
  try {
    const bool viewerPicture = picture == PlaceholderBitmap() || picture == ErrorBitmap();
    // The placeholder and error pictures take the screen path below even in a print copy.
    if (Document && Document->PrintCopy && !viewerPicture) {
      TBitmap* bitmap = nullptr;
      if (auto* gif = dynamic_cast<TGIFImage*>(picture)) {
        bitmap = GetPaintBitmap();
        if (gif->GetFrameStrip() && gif->GetFrameStrip()->HasMask && gif->GetFirstFrameMask()) {
          mask = gif->GetFirstFrameMask();
          // The test below needs a nonzero mode to print through the mask. The mode stays set in
          // the object after this call.
          TransparencyMode = 2;
        }
      } else {
        bitmap = dynamic_cast<TBitmap*>(picture);
      }
      if (!bitmap) return;
      if (TransparencyMode != 0 && mask)
        PrintMaskedBitmap(canvas, x, y, DrawWidth, DrawHeight, bitmap, mask, 0,
                          bitmap->GetHeight());
      else
        PrintBitmap(canvas, x, y, DrawWidth, DrawHeight, bitmap->GetHandle());
      return;
    }
    if (auto* gif = dynamic_cast<TGIFImage*>(picture)) {
      gif->Draw(canvas, x, y, DrawWidth, DrawHeight);
      gif->Shown = true;
      return;
    }
    auto* bitmap = dynamic_cast<TBitmap*>(picture);
    if (!bitmap) return;
    // The Windows calls below use the raw handle, so the canvas must have a valid one first.
    canvas->RequiredState(csHandleValid);
    if ((TransparencyMode != 0 || picture == ErrorBitmap()) && mask) {
      // The error picture keeps its own size; stretching it to DrawWidth x DrawHeight would
      // distort it.
      if (picture == ErrorBitmap())
        StretchDrawMasked(canvas->GetHandle(), bitmap, mask, x, y, bitmap->GetWidth(),
                          bitmap->GetHeight());
      else
        StretchDrawMasked(canvas->GetHandle(), bitmap, mask, x, y, DrawWidth, DrawHeight);
    } else if (viewerPicture) {
      canvas->Draw(x, y, bitmap);
    } else {
      // This mode drops surplus rows and columns when shrinking instead of combining their
      // colours.
      SetStretchBltMode(canvas->GetHandle(), COLORONCOLOR);
      canvas->StretchDraw(RECT{x, y, x + DrawWidth, y + DrawHeight}, bitmap);
    }
  } catch (const Exception&) {
    // A picture that cannot be painted leaves its place empty; the line goes on.
  }
}

// TopY and BaselineY come in as document coordinates and are turned into window coordinates for
// painting. DrawX and DrawY are left at the corner inside the border, with DrawY back in document
// coordinates.
void TImageObj::Draw(TCanvas* canvas, int32_t x, int32_t topY, int32_t baselineY,
                     TFontObj* fontRun) {
  TPersistent* picture;
  TBitmap* mask = nullptr;
  if (Document->ImagesOn) {
    picture = Picture ? Picture : ErrorBitmap();
    if (dynamic_cast<TBitmap*>(picture)) mask = Picture ? MaskBitmap : ErrorBitmapMask();
  } else {
    picture = PlaceholderBitmap();
  }
  const bool substitute = IsSubstitute();
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  canvas->GetFont()->SetName("Arial");
  canvas->GetFont()->SetSize(8);
  canvas->GetFont()->SetStyle(0);
  const int32_t scroll = Document->ScrollY;
  topY -= scroll;
  baselineY -= scroll;
  DrawX = x;
  DrawY = OuterTop(topY, baselineY, fontRun);
  const int32_t outerTop = DrawY; // window Y of the outer size
  if (BorderSize > 0) {
    DrawX += BorderSize;
    DrawY += BorderSize;
  }
  // A substitute's picture sits 4 pixels inside its box and is left out when the box is under 24
  // pixels either way.
  if (!substitute)
    DrawPicture(canvas, DrawX, DrawY, picture, mask);
  else if (BoxWidth >= 24 && BoxHeight >= 24)
    DrawPicture(canvas, DrawX + 4, DrawY + 4, picture, mask);
  const int32_t boxLeft = DrawX;
  const int32_t boxTop = DrawY;
  // Undoes the scroll taken off above: with TopY 500 and a scroll of 300, painting happens at 200
  // and DrawY ends at 500, before any space or border. The window position lives on in boxTop.
  DrawY += scroll;
  const auto altText = [&] {
    if (AltTextW.empty()) return;
    canvas->GetFont()->SetColor(TextColour(fontRun));
    canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
    DrawWrappedText(canvas, boxLeft + 24, boxTop, boxLeft + BoxWidth - 2, boxTop + BoxHeight - 1,
                    AltTextW);
  };
  if (substitute && BorderSize == 0) {
    altText();
    Draw3DFrame(canvas, boxLeft, boxTop, boxLeft + BoxWidth - 1, boxTop + BoxHeight - 1,
                clBtnHighlight, clBtnShadow, false, 1);
  } else if (BorderSize > 0) {
    // The border lies within ObjWidth x ObjHeight, so it is framed from the outer corner, not from
    // DrawX and DrawY.
    FillFrame(canvas, RECT{x, outerTop, x + ObjWidth, outerTop + ObjHeight}, BorderSize,
              TextColour(fontRun));
    if (substitute) altText();
  }
  // The picture of a focused image input is framed as the focus.
  auto* input = dynamic_cast<TFormControlObj*>(FormControl);
  if (input && input->Active && !Document->NoFocusRect && !Document->PrintCopy)
    DrawFocusFrame(canvas, RECT{x, outerTop, x + ObjWidth, outerTop + ObjHeight});
}

// ---------------------------------------------------------------------------
// Images and panels on a paragraph's lines

int32_t InlineObjectWidth(const TSection& section, int32_t index) {
  const char16_t ch = section.Text[static_cast<size_t>(index)];
  if (ch == FmCtlChar) {
    TFormControlObj* control = section.FormControls.ControlAt(index);
    return control ? control->InlineWidth() : 0;
  }
  if (ch != ImgPanChar) return 0;
  const TFloatingObj* obj = section.InlineObjects.ObjectAt(index);
  // A floating object takes no room in the line. For the others this sum must match the step
  // DrawInlineObject adds to X, or measured and drawn positions drift apart.
  if (!obj || obj->Floats()) return 0;
  return obj->ObjWidth + obj->HSpaceL + obj->HSpaceR;
}

void DrawInlineObject(TSection& section, TCanvas* canvas, const LineRec* line,
                      IndentManager* indents, int32_t index, int32_t& x, int32_t textBottom,
                      bool nothingBefore) {
  TSectionList* doc = section.Document;
  TFloatingObj* obj = section.InlineObjects.ObjectAt(index);
  if (!obj || !doc) return;
  int32_t runIndex;
  TFontObj* run = section.FontRuns.RunAtPos(index, runIndex);
  const int32_t lineTop = textBottom - line->TextHeight;
  // With nothing before it a float starts at the very top of the line, otherwise below its text.
  // For textBottom 120, TextHeight 20 and SpaceAbove 4 that is 96 or 120.
  const int32_t floatTop = nothingBefore ? lineTop - line->SpaceAbove : textBottom;
  const int32_t floatLeft = indents->leftEdge + obj->FloatX;
  if (auto* image = dynamic_cast<TImageObj*>(obj)) {
    if (image->Floats()) {
      // A floating image is queued rather than painted now, and X stays put so the following text
      // is not moved.
      doc->DeferredDraws.Add(
          new TImageRec(image, canvas, floatLeft, floatTop, textBottom - line->MaxDescent, run));
      return;
    }
    // Clears any extra width per blank left from justified text, which would otherwise widen the
    // alternative text.
    SetTextJustification(canvas->GetHandle(), 0, 0);
    image->Draw(canvas, x + image->HSpaceL, lineTop, textBottom - line->MaxDescent, run);
    x += image->ObjWidth + image->HSpaceL + image->HSpaceR;
    return;
  }
  auto* panel = dynamic_cast<TPanelObj*>(obj);
  if (!panel) return;
  int32_t px = x + panel->HSpaceL;
  int32_t py;
  if (panel->Floats()) {
    px = floatLeft;
    py = floatTop + panel->VSpaceT;
  } else {
    switch (panel->ObjAlign) {
    case akTop:
      py = lineTop + panel->VSpaceT;
      break;
    case akMiddle:
      py = textBottom - run->Font->height / 2 -
           (panel->ObjHeight + panel->VSpaceT + panel->VSpaceB) / 2;
      break;
    default:
      // Stands the panel on the baseline: textBottom 120, MaxDescent 4, ObjHeight 30 and VSpaceB 2
      // give 84, so it ends at 114, 2 above the baseline at 116.
      py = textBottom - panel->ObjHeight - line->MaxDescent - panel->VSpaceB;
      break;
    }
    // Done after px was taken from the old X; a floating panel skips it.
    x += panel->ObjWidth + panel->HSpaceL + panel->HSpaceR;
  }
  // Paper gets the panel's look painted on the canvas, while on screen the panel is moved into
  // place. Both take window Y, hence the scroll subtracted from py.
  if (doc->PrintCopy) {
    panel->ShownByDraw = true;
    panel->DrawX = px;
    panel->Print(canvas, px, py - doc->ScrollY);
  } else {
    panel->Place(px, py - doc->ScrollY);
  }
}
