// Printing the viewer's document: a copy of the document is laid out for the paper's
// content column and drawn page by page in logical units (the screen's pixels per inch
// times PrintScale to the inch); every page ends above the first line that does not fit,
// the rest of the content band is blanked, the margins get the header and footer events
// (plain canvas, or HTML rendered by a viewer of its own), and a table split over pages
// gets its header and footer rows drawn again through its part record.
#include "htmlview/HtmlControl.h"

#include "htmlview/HtmlLayoutTables.h"
#include "htmlview/HtmlPrint.h"

#include "platform/framework/Forms.h"

#include <algorithm>
#include <cmath>

// The geometry and objects of the print running.
struct THtmlControl::PrintState {
  TSectionList* Copy = nullptr;
  int32_t E = 0, F = 0, G = 0; // vertical and horizontal resolution; logical units per inch
  int32_t PageWidth = 0, PageHeight = 0; // device pixels
  int32_t OffsetY = 0, BorderBottom = 0; // unprintable top and bottom
  int32_t N = 0, CW = 0, U = 0, CH = 0;  // content column and band, device pixels
  int32_t P = 0, S = 0, W = 0, Y = 0;    // the same in logical units
  int32_t PH = 0, PW = 0;
  int32_t DH = 0, DW = 0; // the copy's laid-out height and widest content
  int32_t X = 0;          // horizontal shift of the page column drawn
  RECT Content{};         // logical
  HRGN PageRegion = nullptr;
  HRGN ContentRegion = nullptr;
  TPen Pen;
  TFont Font;
  TBrush Brush;

  // Device pixels of a margin in centimetres, less the unprintable border on its side.
  static int32_t Margin(double cm, int32_t resolution, int32_t border) {
    return static_cast<int32_t>(std::trunc(cm / 2.54 * resolution)) - border;
  }
  int32_t ToLogicalX(int32_t v) const { return static_cast<int32_t>(int64_t(v) * G / F); }
  int32_t ToLogicalY(int32_t v) const { return static_cast<int32_t>(int64_t(v) * G / E); }
  // The top band from the top margin U: W, Y, the content rectangle and region.
  void SetBand() {
    W = ToLogicalY(U);
    Y = std::max(1, ToLogicalY(CH));
    Content = RECT{P, W, P + S, W + Y};
    if (ContentRegion) DeleteObject(ContentRegion);
    ContentRegion = CreateRectRgn(N, std::max(0, U), std::min(PageWidth, N + CW + 2),
                                  std::min(PageHeight, U + CH));
  }
  void SaveCanvas(TCanvas* canvas) {
    Pen.Assign(canvas->GetPen());
    Font.Assign(canvas->GetFont());
    Brush.Assign(canvas->GetBrush());
  }
  void RestoreCanvas(TCanvas* canvas) {
    canvas->SetPen(&Pen);
    canvas->SetFont(&Font);
    canvas->SetBrush(&Brush);
  }
};

namespace {

// Selects the band from Top to Bottom (logical) of the content rectangle as the clip,
// inside the content region.
void ClipBand(HDC dc, HRGN content, const RECT& r, int32_t top, int32_t bottom) {
  SelectClipRgn(dc, content);
  IntersectClipRect(dc, r.left, top, r.right, bottom);
}

// How many times one page column may be drawn again for the parts of a split table: a
// table that never leaves its repeating states cannot hold the print.
constexpr int kMaxPartPasses = 64;

} // namespace

THtmlControl* THtmlControl::CreateHeaderFooterViewer() {
  auto* viewer = new THtmlControl(nullptr);
  viewer->SetVisible(false);
  viewer->SetParent(GetParent());
  viewer->SetDefBackground(FDefBackground);
  viewer->DefFontName = DefFontName;
  viewer->SetDefFontSize(FDefFontSize);
  viewer->DefFontColor = DefFontColor;
  viewer->CharSet = CharSet;
  viewer->MarginHeight = 0;
  viewer->GetDocument()->PrintBackground = true;
  viewer->GetDocument()->PrintTableBackground = true;
  return viewer;
}

void THtmlControl::DrawPrintBackground(TCanvas* canvas, TSectionList* doc, const RECT& area,
                                       int32_t x0, int32_t y0, int32_t areaWidth,
                                       int32_t areaHeight) {
  const TColor background = doc->BackgroundColor == NoColor ? FDefBackground : doc->BackgroundColor;
  const TColor colour = static_cast<TColor>(ColorToRGB(background)) | PaletteFlag();
  TBitmap* image = doc->ImagesOn ? doc->BgImage : nullptr;
  TBitmap* mask = doc->BgMask;
  int32_t x = 0, y = 0, x2 = 0, y2 = 0, iw = 0, ih = 0;
  std::unique_ptr<TBitmap> strip, stripMask;
  if (image && !image->Empty()) {
    iw = image->GetWidth();
    ih = image->GetHeight();
    ComputeBackgroundTiles(x, y, x2, y2, iw, ih, areaWidth, areaHeight, doc->BgPosition, area, x0,
                           y0);
    if (iw == 1 || ih == 1) {
      // A strip one pixel wide or high is stretched first, so that it prints in few tiles.
      strip = EnlargeSinglePixel(image, x2 - x, y2 - y);
      if (mask) stripMask = EnlargeSinglePixel(mask, x2 - x, y2 - y);
      image = strip.get();
      mask = stripMask.get();
      iw = image->GetWidth();
      ih = image->GetHeight();
    }
  }
  TBrush* brush = canvas->GetBrush();
  const TColor oldColour = brush->GetColor();
  brush->SetColor(colour);
  brush->SetStyle(TBrushStyle::bsSolid);
  canvas->FillRect(area);
  brush->SetColor(oldColour);
  if (!image || iw <= 0 || ih <= 0) return;
  for (int32_t ty = y; ty < y2; ty += ih)
    for (int32_t tx = x; tx < x2; tx += iw) {
      if (mask)
        PrintMaskedBitmap(canvas, tx, ty, iw, ih, image, mask, 0, ih);
      else
        PrintBitmap(canvas, tx, ty, iw, ih, image->GetHandle());
    }
}

void THtmlControl::PaintPrintBackground(PrintState& ps, TCanvas* canvas, int32_t left, int32_t top,
                                        int32_t width, int32_t height) {
  // The document's origin lies at (P, -ScrollY) of the page's logical coordinates.
  DrawPrintBackground(canvas, FDocument, RECT{left, top, left + width, top + height}, -ps.P,
                      ps.Copy->ScrollY, ps.S, std::max(ps.DH, ps.Y));
}

void THtmlControl::BlankPageRemainder(PrintState& ps, TCanvas* canvas, int32_t b) {
  HDC dc = canvas->GetHandle();
  const int32_t left = ps.X + ps.P, right = ps.X + ps.P + ps.S + 1;
  canvas->GetBrush()->SetColor(clWhite);
  canvas->GetBrush()->SetStyle(TBrushStyle::bsSolid);
  canvas->GetPen()->SetColor(clWhite);
  canvas->GetPen()->SetStyle(TPenStyle::psSolid);
  canvas->Rectangle(left, 0, right, ps.W - 1);
  canvas->Rectangle(left, b, right, ps.W + ps.Y + 1);
  if ((FOptions & htPrintBackground) && b - ps.W < ps.Y) {
    ClipBand(dc, ps.ContentRegion, RECT{left, 0, right, 0}, b, ps.W + ps.Y);
    PaintPrintBackground(ps, canvas, left, b, ps.S + 1, ps.W + ps.Y - b);
    SelectClipRgn(dc, ps.ContentRegion);
  }
  ps.RestoreCanvas(canvas);
}

void THtmlControl::DrawPageColumn(PrintState& ps, TCanvas* canvas) {
  HDC dc = canvas->GetHandle();
  TSectionList* copy = ps.Copy;
  const RECT band = RECT{ps.X + ps.P, ps.W, ps.X + ps.P + ps.S, ps.W + ps.Y};
  for (int pass = 0; pass < kMaxPartPasses; ++pass) {
    TTablePartRec* part = CurrentTablePart;
    if (!part || part->PartState == 0) {
      copy->Draw(canvas, ps.Content, ps.S, ps.P, 0, 0, 0);
      BlankPageRemainder(ps, canvas, copy->PageCut - copy->ScrollY);
    } else if (part->PartState == 1) {
      // The table's header rows at the top of the page.
      copy->ScrollY = part->PartStart - ps.W;
      RECT r = ps.Content;
      r.bottom = r.top + part->PartHeight;
      ClipBand(dc, ps.ContentRegion, band, r.top, r.bottom);
      copy->Draw(canvas, r, ps.S, ps.P, 0, 0, 0);
      SelectClipRgn(dc, ps.ContentRegion);
    } else if (part->PartState == 2 || part->PartState == 4) {
      // The body continues below the header: positioned by a draw off the page, then the
      // rows down to the break drawn in their band.
      const int32_t u = copy->PageCut - copy->ScrollY - 1;
      copy->ScrollY = part->PartStart - u;
      copy->Draw(canvas, ps.Content, ps.S, ps.P + 3 * ps.S, 0, 0, 0);
      part->PartState = 3;
      ClipBand(dc, ps.ContentRegion, band, u, copy->PageCut - copy->ScrollY + 1);
      copy->Draw(canvas, ps.Content, ps.S, ps.P, 0, 0, 0);
      SelectClipRgn(dc, ps.ContentRegion);
      if (!CurrentTablePart || CurrentTablePart->PartState != 0)
        BlankPageRemainder(ps, canvas, copy->PageCut - copy->ScrollY);
    } else if (part->PartState == 5) {
      // The footer rows below the body on this page.
      const int32_t cut = copy->PageCut;
      const int32_t top = copy->PageCut - copy->ScrollY;
      ClipBand(dc, ps.ContentRegion, band, top, top + part->PartHeight);
      copy->ScrollY = part->PartStart - top;
      copy->Draw(canvas, ps.Content, ps.S, ps.P, 0, 0, 0);
      SelectClipRgn(dc, ps.ContentRegion);
      copy->PageCut = cut;
    }
    TTablePartRec* now = CurrentTablePart;
    if (!now || now->PartState <= 1 || now->PartState == 4) break;
  }
}

void THtmlControl::PrintHeaderFooter(PrintState& ps, TCanvas* canvas, bool isFooter,
                                     THtmlControl* hfViewer, const ThtmlPagePrinted& event,
                                     bool& stopPrinting) {
  if (!event || !hfViewer) return;
  int32_t xl = ps.P, xr = ps.P + ps.S;
  event(this, hfViewer, PrintPageNumber, ps.Copy->PageCut > ps.DH, xl, xr, stopPrinting);
  try {
    TSectionList hf(*hfViewer->GetDocument());
    hf.PrintScaleX = ps.Copy->PrintScaleX;
    hf.PrintScaleY = ps.Copy->PrintScaleY;
    hf.MeasureOnly = ps.Copy->MeasureOnly;
    int32_t maxWidth = 0, cursor = 0;
    const int32_t height = hf.Layout(canvas, 0, std::max(0, xr - xl), 300, 0, maxWidth, cursor);
    HDC dc = canvas->GetHandle();
    int32_t visible;
    if (isFooter) {
      SetWindowOrgEx(dc, 0, -(ps.W + ps.Y), nullptr);
      visible = std::min(ps.PH - ps.W - ps.Y, height);
      hf.ScrollY = 0;
    } else {
      SetWindowOrgEx(dc, 0, 0, nullptr);
      visible = ps.W;
      hf.ScrollY = height - ps.W;
    }
    const RECT area{xl, 0, xr, visible};
    DrawPrintBackground(canvas, hfViewer->GetDocument(), area, -xl, hf.ScrollY, xr - xl,
                        std::max(height, visible));
    hf.Draw(canvas, area, xr - xl, xl, 0, 0, 0);
  } catch (...) {
    // A header or footer that cannot be rendered leaves its band empty.
  }
}

int32_t THtmlControl::PrintPages(TPrintRecorder* printer, bool measureOnly) {
  CurrentTablePart = nullptr;
  bool stop = false;
  if (PrintPageNotify) PrintPageNotify(this, 0, stop);
  PrintPageNumber = 0;
  if (Processing || FDocument->GetCount() == 0) return 0;

  PrintState ps;
  auto copy = std::make_unique<TSectionList>(*FDocument);
  ps.Copy = copy.get();
  copy->ScrollY = 0;
  copy->MeasureOnly = measureOnly;
  copy->BackgroundColor = clWhite;
  // A table split over pages hands its part record to the page loop here.
  copy->CurrentTablePartRef = &CurrentTablePart;
  const double savedMarginTop = PrintMarginTop;
  std::unique_ptr<THtmlControl> header, footer;
  PrintPageNumber = 1;
  auto cleanUp = [&] {
    header.reset();
    footer.reset();
    if (ps.PageRegion) DeleteObject(ps.PageRegion);
    if (ps.ContentRegion) DeleteObject(ps.ContentRegion);
    ps.PageRegion = ps.ContentRegion = nullptr;
    --PrintPageNumber;
    PrintMarginTop = savedMarginTop;
    CurrentTablePart = nullptr;
    copy.reset();
  };
  try {
    printer->Title = DocumentTitle;
    printer->BeginDoc();

    // The paper and the logical units.
    HDC pdc = printer->GetHandle();
    ps.E = GetDeviceCaps(pdc, LOGPIXELSY);
    ps.F = GetDeviceCaps(pdc, LOGPIXELSX);
    // PrintScale enlarges the print: fewer logical units to the inch.
    ps.G =
        std::max(1, static_cast<int32_t>(std::nearbyint(Screen->GetPixelsPerInch() / FPrintScale)));
    ps.PageWidth = printer->GetPageWidth();
    ps.PageHeight = printer->GetPageHeight();
    const int32_t offsetX = GetDeviceCaps(pdc, PHYSICALOFFSETX);
    ps.OffsetY = GetDeviceCaps(pdc, PHYSICALOFFSETY);
    const int32_t borderRight =
        std::max(0, GetDeviceCaps(pdc, PHYSICALWIDTH) - ps.PageWidth - offsetX);
    ps.BorderBottom = std::max(0, GetDeviceCaps(pdc, PHYSICALHEIGHT) - ps.PageHeight - ps.OffsetY);
    ps.N = PrintState::Margin(PrintMarginLeft, ps.F, offsetX);
    // A column or band left without room keeps one pixel, so that the print ends.
    ps.CW =
        std::max(1, ps.PageWidth - ps.N - PrintState::Margin(PrintMarginRight, ps.F, borderRight));
    ps.U = PrintState::Margin(PrintMarginTop, ps.E, ps.OffsetY);
    ps.CH = std::max(1, ps.PageHeight - ps.U -
                            PrintState::Margin(PrintMarginBottom, ps.E, ps.BorderBottom));
    ps.P = ps.ToLogicalX(ps.N);
    ps.S = std::max(1, ps.ToLogicalX(ps.CW));
    ps.PH = ps.ToLogicalY(ps.PageHeight);
    ps.PW = ps.ToLogicalX(ps.PageWidth);
    ps.SetBand();
    copy->PrintScaleY = 100.0f / static_cast<float>(ps.E);
    copy->PrintScaleX = 100.0f / static_cast<float>(ps.F);
    {
      TCanvas measure;
      measure.SetHandle(pdc);
      int32_t cursor = 0;
      ps.DH = copy->Layout(&measure, 0, ps.S, ps.Y, 0, ps.DW, cursor);
      measure.SetHandle(nullptr);
    }
    ps.PageRegion = CreateRectRgn(0, 0, ps.PageWidth, ps.PageHeight);
    Application->ProcessMessages();
    if (PrintPageNotify) PrintPageNotify(this, 1, stop);

    if (OnPrintHTMLHeader) header.reset(CreateHeaderFooterViewer());
    if (OnPrintHTMLFooter) footer.reset(CreateHeaderFooterViewer());
    const int32_t columns = std::max(1, (ps.DW + ps.S - 1) / ps.S);

    int32_t t = 0;
    while (!stop) {
      copy->ScrollY = t - ps.W;
      for (int32_t i = 0; i < columns; ++i) {
        ps.X = i * ps.S;
        TCanvas* canvas = printer->TakeCanvas();
        ps.SaveCanvas(canvas);
        HDC dc = canvas->GetHandle();
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, ps.G, ps.G, nullptr);
        SetViewportExtEx(dc, ps.F, ps.E, nullptr);
        SetWindowOrgEx(dc, ps.X, 0, nullptr);
        SelectClipRgn(dc, ps.ContentRegion);
        if (FOptions & htPrintBackground)
          PaintPrintBackground(ps, canvas, ps.X + ps.P, ps.W, ps.S, ps.Y);
        DrawPageColumn(ps, canvas);
        SelectClipRgn(dc, nullptr);
        const UINT oldAlign = SetTextAlign(dc, 0);
        SelectClipRgn(dc, ps.PageRegion);
        if (OnPrintHeader) {
          SetWindowOrgEx(dc, ps.X, 0, nullptr);
          OnPrintHeader(this, canvas, PrintPageNumber, ps.PW, ps.W, stop);
        }
        if (OnPrintFooter) {
          SetWindowOrgEx(dc, ps.X, -(ps.W + ps.Y), nullptr);
          OnPrintFooter(this, canvas, PrintPageNumber, ps.PW, ps.PH - ps.W - ps.Y, stop);
        }
        PrintHeaderFooter(ps, canvas, false, header.get(), OnPrintHTMLHeader, stop);
        PrintHeaderFooter(ps, canvas, true, footer.get(), OnPrintHTMLFooter, stop);
        SetTextAlign(dc, oldAlign);
        SelectClipRgn(dc, nullptr);
        ps.RestoreCanvas(canvas);
        if (PrintMarginTop != savedMarginTop &&
            ps.U != PrintState::Margin(PrintMarginTop, ps.E, ps.OffsetY)) {
          // A header handler moved the top margin: the content band follows on later pages.
          const int32_t u = PrintState::Margin(PrintMarginTop, ps.E, ps.OffsetY);
          ps.CH = std::max(1, ps.CH - (u - ps.U));
          ps.U = u;
          ps.SetBand();
        }
        if (i + 1 < columns) {
          printer->NewPage();
          ++PrintPageNumber;
        }
      }
      const int32_t previous = t;
      t = copy->PageCut;
      Application->ProcessMessages();
      if (PrintPageNotify) PrintPageNotify(this, PrintPageNumber, stop);
      // The end, or a page that did not advance (a line taller than the page).
      if (t >= ps.DH - MarginHeight || t <= previous) stop = true;
      if (!stop) printer->NewPage();
      ++PrintPageNumber;
    }
    printer->Finish();
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
  return PrintPageNumber;
}
