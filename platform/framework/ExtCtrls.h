// Further framework controls: the panel (a container with bevels and a caption), the
// timer (OnTimer every Interval milliseconds from the message loop), the image (a
// picture shown as is, centred or stretched) and the bit button (a push button with a
// glyph of up to four images: up, disabled, down, exclusive).
#pragma once

#include "platform/framework/ImgList.h"
#include "platform/framework/StdCtrls.h"

#include <memory>

VELLUMOR_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);

enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* owner);
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  int32_t GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int32_t value);
  int32_t GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int32_t value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment value);
  TAlignment GetControlsAlignment() const override { return FAlignment; }
  bool FullRepaint = true;
  // The client area inside the bevels and border.
  RECT GetClientRect() override;

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void TextChanged() override { Invalidate(); }

private:
  int Inset() const;
  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  TBevelCut FBevelInner = TBevelCut::bvNone;
  int32_t FBevelWidth = 1;
  int32_t FBorderWidth = 0;
  TBorderStyle FBorderStyle = TBorderStyle::bsNone;
  TAlignment FAlignment = TAlignment::taCenter;
};

class TPanel : public TCustomPanel {
public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

class TTimer : public TComponent {
public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  uint32_t GetInterval() const { return FInterval; }
  void SetInterval(uint32_t value);
  TNotifyEvent GetOnTimer() const { return FOnTimer; }
  void SetOnTimer(TNotifyEvent value);
  // Runs OnTimer (the message loop calls it when the interval has passed).
  virtual void Timer();

private:
  void UpdateTimer();
  bool FEnabled = true;
  uint32_t FInterval = 1000;
  TNotifyEvent FOnTimer;
  UINT_PTR FId = 0;
};

class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* owner);
  TPicture* GetPicture() { return FPicture.get(); }
  void SetPicture(TPicture* value) { FPicture->Assign(value); }
  // The picture as a bitmap to draw on (an empty picture becomes a bitmap of the image's size).
  TCanvas* GetCanvas();
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool value);
  bool GetProportional() const { return FProportional; }
  void SetProportional(bool value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool Transparent = false;
  // Where the picture is drawn, in the image's coordinates.
  RECT DestRect();

protected:
  void Paint() override;

  // The picture shown; a descendant may put a picture of its own class in its place
  // (keeping the OnChange handler, which repaints and sizes the image).
  std::unique_ptr<TPicture> FPicture = std::make_unique<TPicture>();

private:
  void PictureChanged();
  bool FStretch = false, FCenter = false, FProportional = false, FAutoSize = false;
};

// ---------------------------------------------------------------------------
// Bit button

enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TBitBtnKind {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};
enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// The images a bit button shows: its glyph's images in an image list, one index per state
// (-1 until made; missing images are made from the first, the disabled one embossed).
class TButtonGlyph {
public:
  explicit TButtonGlyph(TBitmap* glyph) : FGlyph(glyph) {}
  ~TButtonGlyph();
  TBitmap* GetGlyph() const { return FGlyph; }
  int32_t NumGlyphs = 1;
  HIMAGELIST GetGlyphList() const { return FList; }
  int32_t GetIndex(TButtonState state) const { return FIndexes[static_cast<int>(state)]; }
  // Makes the image of state (and the list) when missing; its index.
  int32_t CreateButtonGlyph(TButtonState state);
  // Forgets the images (the glyph changed).
  void Invalidate();

private:
  TBitmap* FGlyph;
  HIMAGELIST FList = nullptr;
  int32_t FIndexes[4] = {-1, -1, -1, -1};
};

// Draws a button's glyph image for state and its caption (in font) inside r, side by side
// or one above the other by layout, margin pixels from the edge (-1: centred together) and
// spacing pixels apart; a disabled caption is grey.
void DrawButtonGlyphAndCaption(HDC dc, const RECT& r, TButtonGlyph& glyph, const std::string& text,
                               HFONT font, TButtonLayout layout, int32_t margin, int32_t spacing,
                               TButtonState state);

// The images the action's list holds, or nullptr.
TCustomImageList* ActionImages(TCustomAction* action);

// The link of a bit button: the action's image (from its action list's images) also
// becomes the button's glyph.
class TBitBtnActionLink : public TButtonActionLink {
public:
  explicit TBitBtnActionLink(TControl* client) : TButtonActionLink(client) {}
  bool IsImageIndexLinked() const override;
  void SetImageIndex(int32_t value) override;
};

class TBitBtn : public TButton {
public:
  TButtonGlyph* GetButtonGlyph() { return &FButtonGlyph; }
  explicit TBitBtn(TComponent* owner);
  TBitmap* GetGlyph() { return &FGlyph; }
  void SetGlyph(TBitmap* value);
  // How many images the glyph holds side by side (1 to 4).
  int32_t GetNumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int32_t value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  // Pixels from the edge to the glyph (-1: glyph and caption centred together).
  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t value);
  // Pixels between glyph and caption.
  int32_t GetSpacing() const { return FSpacing; }
  void SetSpacing(int32_t value);
  // A kind other than bkCustom gives the button its caption, modal result and role.
  TBitBtnKind GetKind() const { return FKind; }
  void SetKind(TBitBtnKind value);
  // Draws the button in state into dc's rectangle r.
  void DrawButton(HDC dc, const RECT& r, TButtonState state, bool focused);

protected:
  void CreateParams(TCreateParams& params) override;
  void WndProc(TMessage& message) override;
  TControlActionLinkClass GetActionLinkClass() override;

private:
  TBitmap FGlyph;
  TButtonGlyph FButtonGlyph{&FGlyph};
  int32_t FNumGlyphs = 1;
  TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
  int32_t FMargin = -1;
  int32_t FSpacing = 4;
  TBitBtnKind FKind = TBitBtnKind::bkCustom;
  bool FMouseInControl = false;
};
