// Objects that sit at one character position of a paragraph: inline images and embedded
// panels, which share a floating-object base (they lie on a line or float to the left or
// right), the per-paragraph list of them with its position queries and hit tests; and two
// small kinds of section: the horizontal rule and the page-break marker.
//
// The source files by topic:
//   - Images: attributes, style, loading, sizing, hover   (HtmlLayoutImages.cpp)
//   - Painting an image                                   (HtmlLayoutImageDraw.cpp)
//   - Embedded panels                                     (HtmlLayoutPanels.cpp)
//   - Horizontal rules and page-break markers             (HtmlLayoutRules.cpp)
//
// Everything here runs on the user-interface thread.
#pragma once

#include "htmlview/HtmlLayout.h"

#include "platform/framework/ExtCtrls.h"

#include <cstdint>
#include <memory>
#include <string>

class TGIFImage;

// ===========================================================================
// Floating objects

// The base of images and panels: an object at TextPos of its paragraph with its outer size,
// its alignment (a vertical alignment, or akLeft / akRight to float) and the space kept
// free around it.
class TFloatingObj : public TIDObject {
public:
  // The Y to which an id on the object scrolls: its line's top after a layout.
  int32_t YOfObject() override { return DrawY; }
  // Gets what the object shows when needed and computes its size. FontRun is the run of
  // the text around the object (none outside a paragraph); AvailWidth and AvailHeight are
  // the bases of percentage sizes.
  virtual void LoadAndSize(TSectionList* document, TCanvas* canvas, TFontObj* fontRun,
                           int32_t availWidth, int32_t availHeight) = 0;
  bool Floats() const { return ObjAlign == akLeft || ObjAlign == akRight; }

  int32_t TextPos = 0;
  int32_t ObjHeight = 0;
  int32_t ObjWidth = 0;
  AlignKind ObjAlign = akBottom;
  int32_t FloatX = 0;
  int32_t HSpaceL = 0;
  int32_t HSpaceR = 0;
  int32_t VSpaceT = 0;
  int32_t VSpaceB = 0;
  int32_t SpecWidth = -1; // -1: not given
  int32_t SpecHeight = -1;
  bool PercentWidth = false;
  bool PercentHeight = false;
  std::string Hint;
  std::string AltText;
  std::u16string AltTextW;
  bool Sized = false;
  int32_t DrawY = 0;
  int32_t DrawX = 0;
  bool NoBorder = false;
  int32_t BorderSize = 0;

protected:
  // The print copy's part of Source: position, sizes, alignment, float offset, spaces,
  // alternative texts and border.
  void CopyFloatingPart(const TFloatingObj& source);
  // ALT: line ends at the end removed; AltText and Hint, AltTextW in the attribute's page.
  void TakeAltText(const TAttribute* attribute);
  // HSPACE (both sides, HasHSpace set) or VSPACE (above): at most 40 pixels.
  void TakeSpaceAttribute(const TAttribute* attribute, bool& hasHSpace);
  // After the attributes: without HSPACE a float keeps 3 pixels to each side, an inline
  // object none; the space below is that above.
  void SettleSpaces(bool hasHSpace);
};

// An HTML ALIGN text (any case) as an object alignment: TOP, MIDDLE, ABSMIDDLE, LEFT, RIGHT;
// akBottom for anything else.
AlignKind ObjectAlignFromName(const std::string& text);

// ===========================================================================
// Inline images

class TImageObj : public TFloatingObj {
public:
  // From an img element (or an image input) at Pos of its paragraph; an id or NAME enters
  // the image in the document's ids.
  TImageObj(TSectionList* document, TAttributeList* attributes, int32_t pos);
  // For backgrounds and list bullets: aligned bottom, without border or asked size.
  TImageObj(TSectionList* document, const std::string& url);
  // The print copy of Source: shares its pictures and never frees them.
  TImageObj(TSectionList* document, const TImageObj& source);
  ~TImageObj() override;
  TImageObj(const TImageObj&) = delete;
  TImageObj& operator=(const TImageObj&) = delete;

  // The element's style: vertical-align, float, title, margins and borders as spaces,
  // width and height (percentages of a 200-pixel base), and a style border replacing the
  // attribute's.
  static void ApplyStyle(TImageObj* image, TProperties* properties);

  void LoadAndSize(TSectionList* document, TCanvas* canvas, TFontObj* fontRun, int32_t availWidth,
                   int32_t availHeight) override;
  // The bitmap to paint: the current frame of an animated picture, a copy of a bitmap
  // picture made on first use; none for the error picture and anything else.
  TBitmap* GetPaintBitmap();
  // Paints the image of a line whose top and baseline (document Y) are given, at X.
  void Draw(TCanvas* canvas, int32_t x, int32_t topY, int32_t baselineY, TFontObj* fontRun);
  // Paints only Picture at (X, Y) at the drawn size (placeholder and error picture at
  // their own size); used for list bullets too.
  void DrawPicture(TCanvas* canvas, int32_t x, int32_t y, TPersistent* picture, TBitmap* mask);
  // 0 normal, 1 mouse over, 2 mouse over with the button down: an active animated image
  // shows the frame of the state.
  void SetHoverState(uint8_t state);
  // The picture is the placeholder or the error picture (or images are not shown).
  bool IsSubstitute() const;
  // The top of the outer size on a line whose top and baseline are TopY and BaselineY,
  // by the alignment; FontRun is the text's around it.
  int32_t OuterTop(int32_t topY, int32_t baselineY, const TFontObj* fontRun) const;

  std::unique_ptr<TBitmap> PaintCopy;
  uint8_t HoverState = 0;
  bool Active = false;
  int32_t BoxHeight = 0;
  int32_t BoxWidth = 0;
  // The alternative text's measured extent and the metrics of the font it was measured in
  // (height and average width, 0 before the first measure): layout sizes the box on every
  // pass, and a long text is measured once.
  SIZE AltExtent{};
  int32_t AltMeasuredHeight = 0;
  int32_t AltMeasuredAverage = 0;
  int32_t DrawHeight = 0;
  int32_t DrawWidth = 0;
  std::string SourceUrl;
  TPersistent* Picture = nullptr;       // a TBitmap, a TGIFImage, or a viewer picture
  TPersistent* CachedPicture = nullptr; // as the image cache holds it
  TBitmap* MaskBitmap = nullptr;
  TSectionList* Document;
  uint8_t TransparencyMode = 0;
  bool ReportsPoint = false;
  bool HasMap = false;
  std::string MapKey;
  TObject* FormControl = nullptr;
  TCellBasic* HomeCell = nullptr;
  bool Pending = false;

private:
  std::unique_ptr<TGIFImage> FOwnGif; // this image's copy of a shared animated picture
  // The animated picture this image may have entered in the document's animations; only
  // its address is used when the image goes, since the cache may have freed it already.
  TGIFImage* FAnimation = nullptr;
  bool FPrintCopy = false;
};

// A floating image whose painting waits for the end of the draw pass, so that floats lie
// above the text: Image->Draw(Canvas, X, Y, BaselineY, FontRun).
class TImageRec : public TObject {
public:
  TImageRec(TImageObj* image, TCanvas* canvas, int32_t x, int32_t y, int32_t baselineY,
            TFontObj* fontRun)
      : Image(image), Canvas(canvas), X(x), Y(y), BaselineY(baselineY), FontRun(fontRun) {}
  TImageObj* Image;
  TCanvas* Canvas;
  int32_t X, Y, BaselineY;
  TFontObj* FontRun;
};

// The width a line gives the object at Index of Section's text: a non-floating image or
// panel, or a form control, with its horizontal spaces; 0 for floats and anything else.
int32_t InlineObjectWidth(const TSection& section, int32_t index);
// Paints the object at Index of Section's text on Line at X (the line's current X, which
// it advances by the object's width) with the line's text bottom TextBottom (document Y);
// a floating image joins the document's deferred draws, a panel is moved there (printed
// in a print copy). NothingBefore: nothing was drawn before it on the line.
void DrawInlineObject(TSection& section, TCanvas* canvas, const LineRec* line,
                      IndentManager* indents, int32_t index, int32_t& x, int32_t textBottom,
                      bool nothingBefore);

// ===========================================================================
// Embedded panels

// The window handed to the host for a PANEL or OBJECT element.
class ThvPanel : public TPanel {
public:
  explicit ThvPanel(TComponent* owner) : TPanel(owner) {}
  bool ShowIt = true; // the host wishes the panel to be visible
};

class TPanelObj : public TFloatingObj {
public:
  // From the attributes of a PANEL (ForObjectTag false: the host hears of it through the
  // document's OnPanelCreate) or an OBJECT element, at Pos. Joins the document's Panels.
  TPanelObj(TSectionList* document, bool forObjectTag, TAttributeList* attributes, int32_t pos);
  // The print copy of Source.
  TPanelObj(TSectionList* document, const TPanelObj& source);
  // Tells the host (OnPanelDestroy) and frees the window.
  ~TPanelObj() override;
  TPanelObj(const TPanelObj&) = delete;
  TPanelObj& operator=(const TPanelObj&) = delete;

  void LoadAndSize(TSectionList* document, TCanvas* canvas, TFontObj* fontRun, int32_t availWidth,
                   int32_t availHeight) override;
  // Moves the window to the window point (X, Y), shows it as the host wishes and records
  // X; marks the panel shown by this draw.
  void Place(int32_t x, int32_t y);
  // Draws the panel onto a printer canvas at (X, Y): the host's picture of it, or a box
  // with the alternative text.
  void Print(TCanvas* canvas, int32_t x, int32_t y);

  TSectionList* Document;
  int32_t NaturalWidth = 0;
  int32_t NaturalHeight = 0;
  bool ShownByDraw = false;
  std::unique_ptr<ThvPanel> Panel;
  ThvPanel* SourcePanel = nullptr;
  TObject* SourceViewer = nullptr;
  TPanelPrintEvent OnPanelPrint;
  bool PrintCopy = false;
};

// ===========================================================================
// Horizontal rules and page-break markers

enum : uint8_t { raLeft = 1, raCenter = 2, raRight = 3 };

// The rule of an hr element.
class THorzLine : public TSectionBase {
public:
  // The rule of Attributes (SIZE, COLOR, ALIGN, NOSHADE, WIDTH), which also write the
  // width, colour and height into Properties.
  THorzLine(TSectionList* document, TProperties* properties, TAttributeList* attributes);
  THorzLine(TSectionList* document, const THorzLine& source);

  TSectionBase* Clone(TSectionList* document) const override;
  int32_t Layout(TCanvas* canvas, int32_t x, int32_t y, int32_t xRef, int32_t yRef, int32_t width,
                 int32_t availHeight, int32_t blockHeight, IndentManager* indents,
                 int32_t& maxWidth, int32_t& cursor) override;
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
  // A rule adds a line break to the selection.
  void CopySelection() override;

  int32_t RuleHeight = 2;
  int32_t RuleColor = NoColor;
  uint8_t RuleAlign = raCenter;
  bool NoShade = false;
  int32_t RuleWidth = 0;
  int32_t RuleLeft = 0;

private:
  int32_t FLayoutX = 0; // the X given to the last layout, which RuleLeft is measured from
};

// A page break for printing; draws nothing.
class TPage : public TSectionBase {
public:
  using TSectionBase::TSectionBase;

  TSectionBase* Clone(TSectionList* document) const override;
  int32_t Draw(TCanvas* canvas, const RECT& clip, IndentManager* indents, int32_t x, int32_t xRef,
               int32_t yRef) override;
};
