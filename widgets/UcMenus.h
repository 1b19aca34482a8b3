// Wide menus: captions with their accelerator marks, shortcut texts in the keyboard's own
// key names, and menu items, main menus and popup menus whose wide captions are written
// into the menu handles after the framework has built them with ANSI text.
#pragma once

#include "widgets/UcClasses.h"

#include "platform/framework/ActnList.h"
#include "platform/framework/Filer.h"
#include "platform/framework/Menus.h"
#include "platform/rtl/WinBase.h"

#include <string>

// Captions (positions count from 1). The accelerator is the character after the last
// single "&" that is not the caption's last character; "&&" is a literal "&".
int32_t HotKeyCharPos(const std::u16string& caption);
std::u16string HotKeyCharOf(const std::u16string& caption);
// The caption without its "&" marks ("&&" becomes "&").
std::u16string RemoveHotKeyMarks(const std::u16string& caption);
bool CaptionsMatch(const std::u16string& a, const std::u16string& b);
bool CaptionsMatchIgnoringCase(const std::u16string& a, const std::u16string& b);

// The shortcut's text from the keyboard's key names: the names of Ctrl, Alt and Shift as
// present, then the key, joined by "+".
std::u16string ShortCutToWideText(TShortCut shortCut);

// ---------------------------------------------------------------------------
// Menu items and menus

// A menu item with a wide Caption and Hint beside the framework's ANSI ones; the wide
// caption (with a wide shortcut text) is written into the menu handle after the
// framework built it. In a form stream the item keeps Caption and Hint as wide strings.
class TUcMenuItem : public TMenuItem, public IStreamPersist, public IWidePublished {
public:
  explicit TUcMenuItem(TComponent* owner) : TMenuItem(owner) {}
  // The wide caption; when the framework moved or added the accelerator "&" of the ANSI
  // caption, the wide caption gets its "&" at the same places first.
  std::u16string GetCaption();
  void SetCaption(const std::u16string& value);
  std::u16string GetHint();
  void SetHint(const std::u16string& value);
  // Draws an owner-drawn item: through the framework (and so through OnAdvancedDrawItem
  // or OnDrawItem) when the item has one of those handlers, is a separator or the wide
  // platform is missing; otherwise the framework draws background, check mark and image
  // and the item its wide caption (bold for the default item; aligned by its popup menu's
  // Alignment, to the right in a right-to-left menu) after the glyph column, and its wide
  // shortcut text 10 pixels before the far edge.
  void AdvancedDrawItem(TCanvas* canvas, const RECT& rect, TOwnerDrawState state,
                        bool topLevel) override;
  // The framework's size of the item, its width corrected from the ANSI caption and
  // shortcut text to the wide ones; then OnMeasureItem.
  void MeasureItem(TCanvas* canvas, int& width, int& height) override;
  // Shortcut texts follow the keyboard layout: when it changed since the item's text was
  // written, the texts are written again; then the action updates the item.
  void InitiateAction() override;

  void DefineProperties(TFiler* filer) override { DefineWideProperties(filer, this); }
  // Caption and Hint (wide strings).
  bool ReadProperty(TReader& reader, const std::string& name) override;
  // Caption and Hint unless the item's action supplies them.
  void WriteProperties(TWriter& writer) override;
  std::vector<TWidePropInfo> GetWidePublishedProperties() override;

protected:
  // After reading from a form stream: the wide text goes into the menu handle.
  void Loaded() override;
  // Nothing while FIgnoreMenuChanged is set; else the framework's handling, then the wide
  // texts of the item and its sub-items are written into the menu handles again.
  void MenuChanged(bool rebuild) override;
  // Set while the item changes its own fields for drawing, which must not reach the menu.
  bool FIgnoreMenuChanged = false;
  void ActionChange(TBasicAction* action, bool checkDefaults) override;
  // A TUcMenuActionLink.
  TMenuActionLinkClass GetActionLinkClass() override;
  void DoDrawText(TCanvas* canvas, const std::u16string& text, RECT& rect, bool selected,
                  UINT flags) override;

private:
  friend void UpdateMenuItemWideText(TUcMenuItem* item);
  std::u16string FWideCaption;
  std::u16string FWideHint;
  // The keyboard layout in force when the item's text was last written.
  HKL FKeyboardLayout = nullptr;
};

// Puts the wide caption of item (and its shortcut text) into its parent's menu handle
// (not for an item being read from a form stream, an owner-drawn or a hidden one);
// raises EOSError when the handle refuses it.
void UpdateMenuItemWideText(TUcMenuItem* item);
// The same for item's sub-items (last first) and then item itself.
void UpdateWideTexts(TMenuItem* item);
// In a Middle-East system locale (SysLocaleMiddleEast), puts the wide text of the menu's
// first visible top-level item, when it is a TUcMenuItem, into the menu handle again, in
// case the entry was built anew from the ANSI caption when the menu's reading order or
// the window's place changed.
void RefreshFirstTopLevelItem(TMenu* menu);
// Aligns the "&" marks of the wide caption W with those of the ANSI caption S (both
// differing only in their marks); raises EUcInternalError when they cannot be aligned.
void SyncHotKeyPosition(const std::u16string& ansiCaption, std::u16string& wideCaption);
// A wide item's wide hint, any other item's ANSI hint widened.
std::u16string GetMenuItemWideHint(TMenuItem* item);

class TUcMainMenu : public TMainMenu {
public:
  explicit TUcMainMenu(TComponent* owner) : TMainMenu(owner) {}

protected:
  void MenuChanged() override;
};

// A popup menu in the layer's popup list, whose menu loop sets the wide application hint.
class TUcPopupMenu : public TPopupMenu {
public:
  explicit TUcPopupMenu(TComponent* owner);
  ~TUcPopupMenu() override;
  void Popup(int x, int y) override;

protected:
  void MenuChanged() override;
};

// The layer's popup list: WM_MENUSELECT of its popup menus sets the wide application hint
// to the long part of the selected item's wide hint.
class TUcPopupList : public TPopupList {
public:
  explicit TUcPopupList(TPopupList* frameworkList) : FFrameworkList(frameworkList) {}
  TPopupList* GetFrameworkList() const { return FFrameworkList; }

protected:
  void WndProc(TMessage& message) override;

private:
  TPopupList* FFrameworkList;
};

TUcPopupList* UcPopupList();
