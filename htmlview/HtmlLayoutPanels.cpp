// Embedded panels: the empty window that a PANEL or OBJECT element hands to the host, which
// fills it with whatever it shows. The paragraph sizes and places the panel like an image;
// printing asks the host for a picture of it or draws a box with its alternative text.
#include "htmlview/HtmlLayoutImages.h"

#include "platform/rtl/SysUtils.h"
#include "platform/win/WinUser.h"

#include <algorithm>
#include <cstdlib>

// Builds the window, applies the element's attributes to it, lets the host fill it and only then
// reads its natural size. The order matters, since both the attributes and the host may change the
// window's bounds.
TPanelObj::TPanelObj(TSectionList* document, bool forObjectTag, TAttributeList* attributes,
                     int32_t pos)
    : Document(document) {
  TextPos = pos;
  TWinControl* parent = document ? document->PaintPanel : nullptr;
  Panel = std::make_unique<ThvPanel>(nullptr);
  Panel->SetParent(parent);
  // The window waits far outside the visible area until Place moves it. Its 30 by 20 pixels are
  // the natural size when neither an attribute nor the host sets another.
  Panel->SetBounds(-4000, -4000, 30, 20);
  Panel->SetBevelOuter(TBevelCut::bvNone);
  Panel->SetBorderStyle(TBorderStyle::bsSingle);
  Panel->SetColor(clWhite);
  Panel->SetParentFont(false);
  ObjAlign = akBottom;
  std::string src, type;
  bool hasHSpace = false;
  for (int32_t i = 0; i < attributes->GetCount(); ++i) {
    const TAttribute* a = attributes->Items(i);
    switch (a->symbol) {
    case symNameAttr:
      try {
        Panel->SetName(a->text);
      } catch (const EComponentError&) {
        // A name that is no valid component name leaves the panel unnamed.
      }
      break;
    case symSrcAttr:
      src = a->text;
      break;
    case symTypeAttr:
      type = a->text;
      break;
    case symAltAttr:
      TakeAltText(a);
      break;
    case symAlignAttr:
      ObjAlign = ObjectAlignFromName(a->text);
      break;
    case symWidthAttr:
      // A percentage only sets SpecWidth, clamped to 1 to 100; the window keeps its width because
      // the room is not known before LoadAndSize.
      if (a->text.find('%') != std::string::npos) {
        SpecWidth = std::clamp(a->value, 1, 100);
        PercentWidth = true;
      } else {
        SpecWidth = std::clamp(a->value, 0, MaxStyleLength);
        Panel->SetWidth(SpecWidth);
      }
      break;
    case symHeightAttr:
      if (a->text.find('%') != std::string::npos && a->value >= 1 && a->value <= 100) {
        SpecHeight = a->value;
        PercentHeight = true;
      } else {
        SpecHeight = std::clamp(a->value, 1, MaxStyleLength);
        Panel->SetHeight(SpecHeight);
      }
      break;
    case symHspaceAttr:
    case symVspaceAttr:
      TakeSpaceAttribute(a, hasHSpace);
      break;
    default:
      break;
    }
  }
  // Runs after the loop because the attributes may come in any order, and hasHSpace is final only
  // once all have been seen.
  SettleSpaces(hasHSpace);
  Panel->SetCaption(std::string());
  // For an OBJECT element the host is not called from here.
  if (!forObjectTag && document && document->OnPanelCreate)
    document->OnPanelCreate(document->Viewer, Panel->GetName(), Panel.get(), src, type);
  // These sizes give the proportions from which LoadAndSize derives a side that was not specified.
  NaturalWidth = Panel->GetWidth();
  NaturalHeight = Panel->GetHeight();
  if (document) document->Panels.Add(this);
}

// Makes a print copy: a hidden window of its own that carries bounds and colour, plus a plain
// pointer to the source's window, which the host has filled. The source must therefore outlive any
// printing of the copy.
TPanelObj::TPanelObj(TSectionList* document, const TPanelObj& source) : Document(document) {
  CopyFloatingPart(source);
  SpecWidth = source.SpecWidth;
  SpecHeight = source.SpecHeight;
  PercentWidth = source.PercentWidth;
  PercentHeight = source.PercentHeight;
  Sized = source.Sized;
  NaturalWidth = source.NaturalWidth;
  NaturalHeight = source.NaturalHeight;
  Panel = std::make_unique<ThvPanel>(nullptr);
  if (source.Panel) {
    Panel->SetBounds(source.Panel->GetLeft(), source.Panel->GetTop(), source.Panel->GetWidth(),
                     source.Panel->GetHeight());
    Panel->ShowIt = source.Panel->ShowIt;
    Panel->SetColor(source.Panel->GetColor());
  }
  Panel->SetVisible(false);
  Panel->SetParent(document ? document->PaintPanel : nullptr);
  SourcePanel = source.Panel.get();
  // The viewer and the print handler come from the source's document, so that Print calls the host
  // with the viewer it knows the panel by.
  if (source.Document) {
    SourceViewer = source.Document->Viewer;
    OnPanelPrint = source.Document->OnPanelPrint;
  }
  // Marks the window as one the host never received: the destructor does not report it and
  // LoadAndSize does not resize it.
  PrintCopy = true;
  if (document) document->Panels.Add(this);
}

// Panel is released after this body has run, so the host still gets a live window. An exception
// must not leave a destructor, as that would end the program.
TPanelObj::~TPanelObj() {
  if (Document) {
    Document->Panels.Remove(this);
    if (!PrintCopy && Document->OnPanelDestroy) {
      try {
        Document->OnPanelDestroy(Document->Viewer, Panel.get());
      } catch (const Exception&) {
        // The host's failure does not keep the window alive.
      }
    }
  }
}

void TPanelObj::LoadAndSize(TSectionList* /*document*/, TCanvas* /*canvas*/, TFontObj* /*fontRun*/,
                            int32_t availWidth, int32_t availHeight) {
  // Pixel sizes are settled once; percentages are worked out again on each call because the room
  // may have changed.
  if (Sized && !PercentWidth && !PercentHeight) return;
  // A negative SpecHeight means that none was given. With 600 available, 50 percent and a natural
  // size of 30 by 20, the width is 300 and the height 300 * 20 / 30 = 200.
  if (PercentWidth) {
    ObjWidth = MulDiv(availWidth, SpecWidth, 100);
    if (SpecHeight < 0)
      ObjHeight = MulDiv(ObjWidth, NaturalHeight, NaturalWidth);
    else if (PercentHeight)
      ObjHeight = MulDiv(availHeight, SpecHeight, 100);
    else
      ObjHeight = SpecHeight;
  } else if (PercentHeight) {
    ObjHeight = MulDiv(availHeight, SpecHeight, 100);
    ObjWidth = SpecWidth >= 0 ? SpecWidth : MulDiv(ObjHeight, NaturalWidth, NaturalHeight);
  } else {
    // A single given side scales the other by the natural proportions. A width of 90 was already
    // set on the window, so with the initial height of 20 the result is 90 * 20 / 90 = 20, not a
    // scaled 60.
    if (SpecWidth >= 0 && SpecHeight >= 0) {
      ObjWidth = SpecWidth;
      ObjHeight = SpecHeight;
    } else if (SpecWidth >= 0) {
      ObjWidth = SpecWidth;
      ObjHeight = MulDiv(SpecWidth, NaturalHeight, NaturalWidth);
    } else if (SpecHeight >= 0) {
      ObjHeight = SpecHeight;
      ObjWidth = MulDiv(SpecHeight, NaturalWidth, NaturalHeight);
    } else {
      ObjWidth = NaturalWidth;
      ObjHeight = NaturalHeight;
    }
    Sized = true;
  }
  // TSection::MeasureWidths calls with no room, which makes percentage sizes 0; the window then
  // keeps its last bounds.
  if (!PrintCopy && ObjWidth > 0 && ObjHeight > 0)
    Panel->SetBounds(Panel->GetLeft(), Panel->GetTop(), ObjWidth, ObjHeight);
}

// Only moves the window, whose size LoadAndSize has set. ShowIt decides whether it becomes
// visible.
void TPanelObj::Place(int32_t x, int32_t y) {
  ShownByDraw = true;
  DrawX = x;
  Panel->SetBounds(x, y, Panel->GetWidth(), Panel->GetHeight());
  Panel->SetVisible(Panel->ShowIt);
}

void TPanelObj::Print(TCanvas* canvas, int32_t x, int32_t y) {
  // A print copy uses the source's window because its own is empty. With ShowIt off nothing is
  // printed, not even the box.
  ThvPanel* source = SourcePanel ? SourcePanel : Panel.get();
  if (!source->ShowIt) return;
  if (OnPanelPrint) {
    TBitmap bitmap;
    bitmap.SetSize(ObjWidth, ObjHeight);
    // The right and bottom members hold width and height here, not edges, so they can go straight
    // back into SetBounds.
    const RECT old{source->GetLeft(), source->GetTop(), source->GetWidth(), source->GetHeight()};
    try {
      // The window takes the printed size while the host draws, to match the bitmap. Its old
      // bounds must return on both ways out, since it may be the one on the screen.
      source->SetBounds(old.left, old.top, ObjWidth, ObjHeight);
      OnPanelPrint(SourceViewer, source, &bitmap);
      PrintBitmap(canvas, x, y, ObjWidth, ObjHeight, bitmap.GetHandle());
    } catch (...) {
      source->SetBounds(old.left, old.top, old.right, old.bottom);
      throw;
    }
    source->SetBounds(old.left, old.top, old.right, old.bottom);
    return;
  }
  // No picture from the host: a box with the alternative text.
  TFont oldFont;
  // The pen, brush and font belong to the caller's canvas, so copies are kept and put back after
  // the box is drawn.
  oldFont.Assign(canvas->GetFont());
  TBrush oldBrush;
  oldBrush.Assign(canvas->GetBrush());
  TPen oldPen;
  oldPen.Assign(canvas->GetPen());
  canvas->GetPen()->SetColor(clBlack);
  canvas->GetPen()->SetWidth(1);
  canvas->GetPen()->SetStyle(TPenStyle::psSolid);
  canvas->GetBrush()->SetColor(source->GetColor());
  canvas->GetBrush()->SetStyle(TBrushStyle::bsSolid);
  canvas->Rectangle(x, y, x + ObjWidth, y + ObjHeight);
  canvas->GetFont()->SetName("Arial");
  canvas->GetFont()->SetSize(8);
  canvas->GetFont()->SetColor(clBlack);
  canvas->GetBrush()->SetStyle(TBrushStyle::bsClear);
  // The text keeps 5 pixels from each side: a box of 100 by 50 at 10, 10 gives it the area from
  // 15, 15 to 105, 55.
  DrawWrappedText(canvas, x + 5, y + 5, x + ObjWidth - 5, y + ObjHeight - 5, AltTextW);
  canvas->SetFont(&oldFont);
  canvas->SetBrush(&oldBrush);
  canvas->SetPen(&oldPen);
}
