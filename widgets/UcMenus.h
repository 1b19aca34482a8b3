// Wide menus: captions with their accelerator marks, shortcut texts in the keyboard's own
// key names, and menu items, main menus and popup menus whose wide captions are written
// into the menu handles after the framework has built them with ANSI text.
#pragma once

#include "platform/framework/ActnList.h"
#include "platform/framework/Menus.h"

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
// framework built it.
class TUcMenuItem : public TMenuItem {
public:
  explicit TUcMenuItem(TComponent* owner) : TMenuItem(owner) {}
  // The wide caption; when the framework moved or added the accelerator "&" of the ANSI
  // caption, the wide caption gets its "&" at the same places first.
  std::u16string GetCaption();
  void SetCaption(const std::u16string& value);
  std::u16string GetHint();
  void SetHint(const std::u16string& value);
  // Draws the wide caption and shortcut of an owner-drawn item over the framework's
  // background and check mark.
  void AdvancedDrawItem(TCanvas* canvas, const RECT& rect, TOwnerDrawState state,
                        bool topLevel) override;

protected:
  void ActionChange(TBasicAction* action, bool checkDefaults) override;
  // A TUcMenuActionLink.
  TMenuActionLinkClass GetActionLinkClass() override;
  void DoDrawText(TCanvas* canvas, const std::u16string& text, RECT& rect, bool selected,
                  UINT flags) override;

private:
  friend void UpdateMenuItemWideText(TUcMenuItem* item);
  std::u16string FWideCaption;
  std::u16string FWideHint;
  bool FDrawingFrame = false;
};

// Puts the wide caption of item (and its shortcut text) into its parent's menu handle;
// raises EOSError when the handle refuses it.
void UpdateMenuItemWideText(TUcMenuItem* item);
// The same for item's sub-items (last first) and then item itself.
void UpdateWideTexts(TMenuItem* item);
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
