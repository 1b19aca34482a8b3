// Speed buttons: drawn buttons without a window (graphic controls) that show a glyph and a
// caption, never take the focus, and either spring back up when released or, in a group
// (GroupIndex), stay down until another button of the group goes down. A flat speed
// button shows its frame only while the mouse is over it.
//
// Also the hover tracking that drawn buttons share (the speed button and the tool button):
// the window system tells no windowless control that the mouse left it, so the tracker
// polls the mouse while it is over the control.
#pragma once

#include "platform/framework/ExtCtrls.h"

#include <memory>

// Tells a drawn control when the mouse enters and leaves it (CM_MOUSEENTER,
// CM_MOUSELEAVE): the control calls MouseMoved from its MouseMove; a timer then checks
// the mouse every Interval milliseconds until it is no longer over the control.
class THoverTracker {
public:
  explicit THoverTracker(TControl* control) : FControl(control) {}
  ~THoverTracker();
  THoverTracker(const THoverTracker&) = delete;
  THoverTracker& operator=(const THoverTracker&) = delete;
  static constexpr UINT Interval = 100;
  bool GetMouseInControl() const { return FInside; }
  void MouseMoved();
  // Ends the hover at once (the control is hidden, disabled or freed).
  void Leave();

private:
  void Check();
  TControl* FControl;
  bool FInside = false;
  UINT_PTR FTimer = 0;
};

// Fills r with the checkerboard of button face and highlight that a button staying down
// shows.
void FillDownPattern(HDC dc, const RECT& r);

class TSpeedButton;

// The link of a speed button: Checked puts the button down, the action's GroupIndex
// becomes the button's, and the action's image (from its action list's images) becomes
// the glyph.
class TSpeedButtonActionLink : public TControlActionLink {
public:
  explicit TSpeedButtonActionLink(TControl* client) : TControlActionLink(client) {}
  bool IsCheckedLinked() const override;
  bool IsImageIndexLinked() const override;
  // The button's GroupIndex follows the action's while they are equal.
  virtual bool IsGroupIndexLinked() const;
  void SetChecked(bool value) override;
  void SetImageIndex(int32_t value) override;
  virtual void SetGroupIndex(int32_t value);

private:
  TSpeedButton* Button() const;
};

class TSpeedButton : public TGraphicControl {
public:
  explicit TSpeedButton(TComponent* owner);
  ~TSpeedButton() override;
  TBitmap* GetGlyph() { return &FGlyph; }
  void SetGlyph(TBitmap* value) { FGlyph.Assign(value); }
  // How many images the glyph holds side by side (1 to 4): up, disabled, down, exclusive.
  int32_t GetNumGlyphs() const { return FButtonGlyph.NumGlyphs; }
  void SetNumGlyphs(int32_t value);
  TButtonLayout GetLayout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  // Pixels from the edge to the glyph (-1: glyph and caption centred together).
  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t value);
  // Pixels between glyph and caption.
  int32_t GetSpacing() const { return FSpacing; }
  void SetSpacing(int32_t value);
  // A flat button draws no frame unless the mouse is over it or it is down.
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool value);
  // Buttons of one parent with the same GroupIndex (not 0) form a group: at most one is
  // down, and pressing one releases the others. With GroupIndex 0 the button springs up.
  int32_t GetGroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t value);
  bool GetDown() const { return FDown; }
  // Down is refused for a button without a group, and releasing the down button of a
  // group without AllowAllUp.
  void SetDown(bool value);
  // A click on the down button of the group releases it.
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  // The state drawn: up, disabled, pressed by the mouse (down) or staying down (exclusive).
  TButtonState GetState() const { return FState; }
  bool GetMouseInControl() const { return FHover.GetMouseInControl(); }
  // A double click fires only on a button that is down.
  void DblClick() override;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void WndProc(TMessage& message) override;
  void EnabledChanged() override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override;

private:
  // Releases the other buttons of the group (CM_BUTTONPRESSED to the siblings).
  void UpdateExclusive();
  TBitmap FGlyph;
  TButtonGlyph FButtonGlyph{&FGlyph};
  TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
  int32_t FMargin = -1;
  int32_t FSpacing = 4;
  bool FFlat = false;
  int32_t FGroupIndex = 0;
  bool FDown = false;
  bool FAllowAllUp = false;
  bool FDragging = false;
  TButtonState FState = TButtonState::bsUp;
  THoverTracker FHover{this};
};
