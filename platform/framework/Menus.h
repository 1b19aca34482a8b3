// Menus: trees of menu items with captions ("&File" marks the accelerator, "-" is a
// separator), check marks and radio groups, shortcuts, hints and actions; the main menu
// that a form shows as its menu bar, and popup menus. Menus open as popup windows of
// the framework that are driven with the mouse or the keyboard (arrows, Enter, Escape,
// accelerator letters) in a loop of their own until an item is chosen or the menu is
// left.
#pragma once

#include "platform/framework/ActnList.h"
#include "platform/framework/Controls.h"

#include <memory>
#include <string>
#include <vector>

VELLUMOR_DECLARE_EXCEPTION(EMenuError, Exception);

constexpr const char* cLineCaption = "-";

class TMenu;
class TCanvas;
class TCustomImageList;
class TMenuItem;
class TMenuActionLink;

// A kind of menu action link: makes the link for a menu item.
using TMenuActionLinkClass = TMenuActionLink* (*)(TMenuItem* client);

using TMenuDrawItemEvent =
    std::function<void(TObject* sender, TCanvas* canvas, const RECT& rect, bool selected)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* sender, TCanvas* canvas, const RECT& rect, TOwnerDrawState state)>;
using TMenuMeasureItemEvent =
    std::function<void(TObject* sender, TCanvas* canvas, int& width, int& height)>;

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* owner);
  ~TMenuItem() override;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& value);
  bool GetChecked() const { return FChecked; }
  void SetChecked(bool value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool RadioItem = false;
  uint8_t GroupIndex = 0;
  bool AutoCheck = false;
  bool Default = false;
  int32_t ImageIndex = -1;
  TBasicAction* GetAction() const;
  // The action this item shows and runs (caption, hint, checked, enabled, visible,
  // shortcut, image index and OnClick), through a link of GetActionLinkClass.
  void SetAction(TBasicAction* value);
  TActionLink* GetActionLink() const;

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TMenuItem* GetItem(int32_t index) const;
  TMenuItem* operator[](int32_t index) const { return GetItem(index); }
  // Adds (or inserts) item as a child; an item that already has a parent raises EMenuError
  // "Menu inserted twice".
  void Add(TMenuItem* item);
  void Insert(int32_t index, TMenuItem* item);
  // Removes the child without freeing it.
  void Remove(TMenuItem* item);
  // Removes and frees the child at index.
  void Delete(int32_t index);
  void Clear();
  int32_t IndexOf(const TMenuItem* item) const;
  // The child whose caption without "&" equals caption (without case), or nullptr.
  TMenuItem* Find(const std::string& caption) const;
  TMenuItem* GetParent() const { return FParent; }
  int32_t GetMenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
  // The command number WM_COMMAND carries for this item (unique in the process).
  UINT GetCommand() const { return FCommand; }
  bool IsLine() const { return FCaption == cLineCaption; }
  // The menu this item belongs to (through its root), or nullptr.
  TMenu* GetMenu() const;
  // Merged menus (TMainMenu::Merge): the root item of the menu merged into this root
  // item, and the root item this one is merged into (nullptr when none). The children a
  // merged root shows: its own and the merged menu's in the order of their GroupIndex,
  // the merged menu's items taking the place of its own of the same GroupIndex.
  TMenuItem* GetMerged() const { return FMerged; }
  TMenuItem* GetMergedWith() const { return FMergedWith; }
  std::vector<TMenuItem*> GetMergedItems() const;

  // The menu handle of the item's children (a popup menu; the root item of a main menu
  // has a menu bar's handle), built from the items when something changed since.
  HMENU GetHandle();
  // The text the item shows: its entry in the parent's menu handle (the caption, and for
  // items with a shortcut a tab and the shortcut's text).
  std::u16string GetShownText();

  // Runs the item: AutoCheck toggles Checked, then OnClick (or the action).
  virtual void Click();
  TNotifyEvent OnClick;
  // Lets the item's action update the item (its OnUpdate); forms call it for the items of
  // their main menu when the application is idle.
  virtual void InitiateAction();

  // An item of an owner-drawn menu (OwnerDraw, or Images assigned) draws itself into rect
  // of canvas: OnAdvancedDrawItem when assigned, else OnDrawItem, else background, check
  // mark or image, caption and shortcut (the texts through DoDrawText); and gives its size
  // (the measured texts; then OnMeasureItem may change it).
  virtual void AdvancedDrawItem(TCanvas* canvas, const RECT& rect, TOwnerDrawState state,
                                bool topLevel);
  virtual void MeasureItem(TCanvas* canvas, int& width, int& height);
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
  TMenuDrawItemEvent OnDrawItem;
  TMenuMeasureItemEvent OnMeasureItem;

protected:
  // The item changed: with rebuild its entry (and its own list) in the menu handles is
  // built again when next used; the menu is told (TMenu::MenuChanged).
  virtual void MenuChanged(bool rebuild);
  // Takes over the action's properties (all of them unless checkDefaults).
  virtual void ActionChange(TBasicAction* action, bool checkDefaults);
  // The kind of link the item gets for an action.
  virtual TMenuActionLinkClass GetActionLinkClass();
  // Draws one text of the item (caption or shortcut) into rect with DrawText flags.
  virtual void DoDrawText(TCanvas* canvas, const std::u16string& text, RECT& rect, bool selected,
                          UINT flags);

private:
  friend class TMenu;
  friend class TMainMenu;
  void Rebuild();
  // The text of the item's entry: the caption, and for an item with a shortcut that is no
  // top-level item of a menu bar, a tab and the shortcut's text.
  std::u16string EntryText() const;

  std::string FCaption;
  bool FChecked = false, FEnabled = true, FVisible = true;
  TShortCut FShortCut = 0;
  std::string FHint;
  std::vector<TMenuItem*> FItems;
  TMenuItem* FParent = nullptr;
  TMenuItem* FMerged = nullptr;
  TMenuItem* FMergedWith = nullptr;
  TMenu* FMenu = nullptr; // set on the root item
  UINT FCommand;
  std::unique_ptr<TMenuActionLink> FActionLink;
  HMENU FHandle = nullptr;
  bool FDirty = true;
};

// The link of a menu item to its action: each property follows the action while the
// item still shows the action's value (the caption: ignoring case and "&" marks).
class TMenuActionLink : public TActionLink {
public:
  explicit TMenuActionLink(TMenuItem* client) : TActionLink(client), FClient(client) {}
  bool IsCaptionLinked() const override;
  bool IsHintLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsVisibleLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsImageIndexLinked() const override;
  void SetCaption(const std::string& value) override;
  void SetHint(const std::string& value) override;
  void SetEnabled(bool value) override;
  void SetChecked(bool value) override;
  void SetVisible(bool value) override;
  void SetShortCut(TShortCut value) override;
  void SetImageIndex(int32_t value) override;

protected:
  TMenuItem* FClient;
};

// Where a popup menu opens and how its items' texts align.
enum class TPopupAlignment { paLeft, paRight, paCenter };

enum class TFindItemKind { fkCommand, fkHandle, fkShortCut };

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;
  TMenuItem* GetItems() const { return FItems; }
  HMENU GetHandle() const { return FItems->GetHandle(); }
  // The item with that command number (fkCommand) or shortcut (fkShortCut), or nullptr.
  TMenuItem* FindItem(UINT value, TFindItemKind kind) const;
  // The item whose submenu has that handle (fkHandle), or nullptr.
  TMenuItem* FindItem(HMENU handle) const;
  // The items draw and measure themselves (TMenuItem::AdvancedDrawItem, MeasureItem);
  // so do they when the menu has images. Their entries in the menu handles are then
  // MFT_OWNERDRAW entries without text.
  bool OwnerDraw = false;
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* value);
  bool IsOwnerDraw() const { return OwnerDraw || FImages; }
  // Reading order. With ParentBiDiMode (the default) a main menu follows the control
  // that owns it (its form), a popup menu the control it pops up for (PopupComponent, else
  // its owner), and without such a control the application. The entries of a menu that
  // reads right to left are MFT_RIGHTORDER and MFT_RIGHTJUSTIFY entries: its menu bar
  // orders the items from the right edge, its popup levels open to the left, put the check
  // mark and image column on the right and align the item texts to the right.
  TBiDiMode GetBiDiMode() const;
  void SetBiDiMode(TBiDiMode value);
  bool GetParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool value);
  bool IsRightToLeft() const { return GetBiDiMode() != TBiDiMode::bdLeftToRight; }
  // The control the menu follows changed its mode: the entries are built again.
  void ParentBiDiModeChanged();
  // Clicks the enabled item of that shortcut; true when there was one.
  bool IsShortCut(WORD key, TShiftState shift);
  // Clicks the item of that command; true when there was one.
  bool DispatchCommand(UINT command);
  TNotifyEvent OnChange;

protected:
  friend class TMenuItem;
  virtual void MenuChanged();
  // Every entry is built again when next used, and the menu is told it changed.
  void RebuildAll();
  void Notification(TComponent* component, TOperation operation) override;

private:
  TMenuItem* FItems;
  TCustomImageList* FImages = nullptr;
  TBiDiMode FBiDiMode = TBiDiMode::bdLeftToRight;
  bool FParentBiDiMode = true;
};

// The width of the column left of the item texts of menu's popup levels, where check
// marks and images show: the menu's image width, or the check mark's (SM_CXMENUCHECK),
// with 2 pixels on either side. An item's text starts at its left edge plus this width
// (a right-to-left menu: ends at its right edge minus this width).
int MenuGlyphColumnWidth(const TMenu* menu);

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* owner) : TMenu(owner) {}
  // Ends the merges the menu takes part in.
  ~TMainMenu() override;
  // Shows menu's items in this menu's bar (by GroupIndex: items of a group this menu has
  // take the place of its own, the others are inserted in order) until Unmerge; merging
  // another menu ends the previous merge. Commands and shortcuts of the merged items are
  // found through this menu.
  void Merge(TMainMenu* menu);
  void Unmerge(TMainMenu* menu);
  // A form's main menu with AutoMerge set merges into the application's main form's menu
  // while the form is shown (and shows no menu bar of its own).
  bool AutoMerge = false;

protected:
  void MenuChanged() override;
};

class TPopupMenu : public TMenu {
public:
  // Enters the menu into the popup list, which its menu loops report to.
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;
  // Shows the menu at screen point (x, y) and returns when it is closed (after the chosen
  // item's Click).
  virtual void Popup(int x, int y);
  TComponent* PopupComponent = nullptr;
  bool AutoPopup = true;
  // paLeft: the menu's left edge at the point; paRight: its right edge; paCenter: its middle.
  // A menu aligned right to left (bdRightToLeft) exchanges left and right.
  TPopupAlignment Alignment = TPopupAlignment::paLeft;
  TNotifyEvent OnPopup;
};

// The caption without its "&" marks ("&&" stays one "&").
std::string StripHotkey(const std::string& caption);
// The accelerator letter of a caption (upper case), or 0.
char GetHotkey(const std::string& caption);
// The typed character key (ANSI) is the accelerator of caption; letters match in either case.
bool IsAccel(WPARAM key, const std::string& caption);
// The typed character key is the accelerator of the text an item shows (its wide text in
// the menu handle), ignoring case. key is a UTF-16 unit, or, below 256, a character of
// the ANSI code page as an ANSI window receives it.
bool IsShownAccel(WPARAM key, const std::u16string& shownText);

// Runs a popup menu of item's children at screen point (x, y) over owner, until an item
// is chosen (it is returned, not clicked) or the menu is left (nullptr). keyboard: the first
// item is selected at once; align: (x, y) is the menu's top left, top right or top middle.
// Off-screen tests drive it with injected input from
// Application->OnIdle. notify (else owner) is sent WM_ENTERMENULOOP, WM_MENUSELECT for
// each item selected (command id, or position with MF_POPUP for an item with a submenu,
// and the menu handle) and, when the menu closes, WM_MENUSELECT with flags 0xFFFF and no
// menu, then WM_EXITMENULOOP.
TMenuItem* TrackMenu(TMenuItem* item, HWND owner, int x, int y, bool keyboard,
                     HWND notify = nullptr, TPopupAlignment align = TPopupAlignment::paLeft);

// The popup menus and the window their menu loops report to.
class TPopupList : public TObject {
public:
  ~TPopupList() override;
  void Add(TPopupMenu* menu) { FMenus.push_back(menu); }
  void Remove(TPopupMenu* menu);
  int32_t GetCount() const { return static_cast<int32_t>(FMenus.size()); }
  TPopupMenu* GetItem(int32_t index) const { return FMenus.at(static_cast<size_t>(index)); }
  // The list's message window (made on first use).
  HWND GetWindow();

protected:
  // Messages of the list's window; by default the window's default handling.
  virtual void WndProc(TMessage& message);

private:
  friend LRESULT PopupListWndProc(HWND, UINT, WPARAM, LPARAM);
  std::vector<TPopupMenu*> FMenus;
  HWND FWindow = nullptr;
};

// The popup list popup menus enter and report to (a layer may put its own in place).
extern TPopupList* PopupList;

// The menu bar of a form: the top-level items of its main menu in a row.
class TMenuBar : public TCustomControl {
public:
  TMenuBar(TComponent* owner, TMainMenu* menu);
  void SetMenu(TMainMenu* menu);
  TMainMenu* GetMenu() const { return FMenu; }
  // Opens the top-level item at index (keyboard: its first item selected) and runs the
  // menu loop; moving left or right opens the neighbours.
  void OpenItem(int32_t index, bool keyboard);
  // The item under client x, or -1.
  int32_t ItemAtX(int x);
  // Opens the item whose accelerator (in the text it shows) is the typed character key
  // (as IsShownAccel reads it); false when none has it.
  bool OpenByHotkey(WPARAM key);

protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;

private:
  void Measure(std::vector<RECT>& rects);
  // The maximized document window of the form's MDI client, whose system-menu icon
  // stands left of the items and whose minimize, restore and close buttons stand at the
  // bar's right end (nullptr when none).
  HWND MaximizedMDIChild();
  void PaintMDIButtons(HDC dc, HWND child);
  // A press at client x on those parts; false when x is on none.
  bool MDIButtonDown(HWND child, int x);
  TMainMenu* FMenu;
  int32_t FOpen = -1;
};
