// Tool bars: a row (or, with Wrapable, rows) of tool buttons drawn by the bar. A tool
// button shows an image of the bar's image list (the hot list's while the mouse is over
// it) and, with ShowCaptions, its caption below the image; it is a push button, a check
// button (Grouped: one of the neighbouring grouped check buttons is down), a drop-down
// button whose arrow opens its DropdownMenu, or a separator or divider between groups.
// Tool buttons never take the focus; their hints show through the application's hint.
#pragma once

#include "platform/framework/Buttons.h"
#include "platform/framework/ImgList.h"
#include "platform/framework/Menus.h"

#include <vector>

enum class TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };

class TToolBar;
class TToolButton;

// The link of a tool button: Checked puts the button down and the action's ImageIndex
// becomes the button's, each while the button still shows the action's value.
class TToolButtonActionLink : public TControlActionLink {
public:
  explicit TToolButtonActionLink(TControl* client) : TControlActionLink(client) {}
  bool IsCheckedLinked() const override;
  bool IsImageIndexLinked() const override;
  void SetChecked(bool value) override;
  void SetImageIndex(int32_t value) override;

private:
  TToolButton* Button() const;
};

class TToolButton : public TGraphicControl {
public:
  explicit TToolButton(TComponent* owner);
  ~TToolButton() override;
  void SetParent(TWinControl* parent) override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  TToolButtonStyle GetStyle() const { return FStyle; }
  void SetStyle(TToolButtonStyle value);
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t value);
  // A check button that is down (a push button is never down).
  bool GetDown() const { return FDown; }
  void SetDown(bool value);
  // Neighbouring grouped check buttons form a group in which at most one is down; with
  // AllowAllUp the down one can be released.
  bool GetGrouped() const { return FGrouped; }
  void SetGrouped(bool value);
  bool GetAllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value) { FAllowAllUp = value; }
  // The menu a drop-down button's arrow opens below the button.
  TPopupMenu* GetDropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* value);
  // The next button begins a new row.
  bool GetWrap() const { return FWrap; }
  void SetWrap(bool value);
  // A button as wide as its own caption needs, instead of the bar's button width.
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  // The button's place in its bar's order, -1 without a bar.
  int32_t GetIndex() const;
  TToolBar* GetToolBar() const { return FToolBar; }
  bool GetMouseInControl() const { return FHover.GetMouseInControl(); }
  // The width a separator or divider takes.
  static constexpr int32_t SeparatorWidth = 8;
  // The width of a drop-down button's arrow part.
  static constexpr int32_t DropDownArrowWidth = 13;
  // Opens the drop-down menu below the button; false without one.
  bool CheckMenuDropdown();
  // Fired before the drop-down menu opens.
  TNotifyEvent OnDropDown;

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void WndProc(TMessage& message) override;
  void EnabledChanged() override;
  void TextChanged() override;
  void Notification(TComponent* component, TOperation operation) override;
  void ActionChange(TBasicAction* sender, bool checkDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override;
  void Click() override;

private:
  friend class TToolBar;
  bool IsSeparator() const {
    return FStyle == TToolButtonStyle::tbsSeparator || FStyle == TToolButtonStyle::tbsDivider;
  }
  // The part of a drop-down button that opens its menu, in its own coordinates.
  RECT ArrowRect();
  // The grouped check buttons next to this one in the bar (itself included).
  std::vector<TToolButton*> GroupOf();
  void Changed();
  TToolBar* FToolBar = nullptr;
  TToolButtonStyle FStyle = TToolButtonStyle::tbsButton;
  int32_t FImageIndex = -1;
  bool FDown = false;
  bool FGrouped = false;
  bool FAllowAllUp = false;
  bool FWrap = false;
  bool FAutoSize = false;
  bool FPressed = false;       // the left button is held on the button...
  bool FPressedInside = false; // ...and the mouse is over it
  bool FArrowPressed = false;  // the drop-down menu is open
  bool FPositioning = false;   // the bar is placing the button
  TPopupMenu* FDropdownMenu = nullptr;
  THoverTracker FHover{this};
};

class TToolBar : public TCustomControl {
public:
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;
  int32_t GetButtonCount() const { return static_cast<int32_t>(FButtons.size()); }
  TToolButton* GetButton(int32_t index) const { return FButtons.at(static_cast<size_t>(index)); }
  // The images of the buttons, those shown under the mouse, and those of disabled buttons
  // (the normal ones drawn grey without). Not owned; forgotten when freed.
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* value);
  TCustomImageList* GetHotImages() const { return FHotImages; }
  void SetHotImages(TCustomImageList* value);
  TCustomImageList* GetDisabledImages() const { return FDisabledImages; }
  void SetDisabledImages(TCustomImageList* value);
  int32_t GetButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int32_t value);
  int32_t GetButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int32_t value);
  // Captions show below the images, and the buttons grow to hold the widest.
  bool GetShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool value);
  // Buttons show a frame only under the mouse or when down.
  bool GetFlat() const { return FFlat; }
  void SetFlat(bool value);
  // Buttons that do not fit the bar's width go on to the next row.
  bool GetWrapable() const { return FWrapable; }
  void SetWrapable(bool value);
  // The bar's height follows its rows of buttons.
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  // Pixels before the first button of each row.
  int32_t GetIndent() const { return FIndent; }
  void SetIndent(int32_t value);
  int32_t GetRowCount() const { return FRowCount; }
  // The size every button (but separators and auto-sized ones) gets.
  SIZE GetButtonSize();
  // Places the buttons (each row from the left, wrapping when Wrapable) and, with
  // AutoSize, sizes the bar.
  void ArrangeButtons();

protected:
  void Paint() override;
  // With captions shown, Alt and a caption's accelerator click that button.
  void WndProc(TMessage& message) override;
  void AlignControls() override;
  void Resize() override;
  void FontChanged() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TToolButton;
  void InsertButton(TToolButton* button);
  void RemoveButton(TToolButton* button);
  void SetImageList(TCustomImageList*& field, TCustomImageList* value);
  std::vector<TToolButton*> FButtons;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FHotImages = nullptr;
  TCustomImageList* FDisabledImages = nullptr;
  int32_t FButtonWidth = 23;
  int32_t FButtonHeight = 22;
  bool FShowCaptions = false;
  bool FFlat = false;
  bool FWrapable = true;
  bool FAutoSize = false;
  int32_t FIndent = 0;
  int32_t FRowCount = 1;
  bool FArranging = false;
};
