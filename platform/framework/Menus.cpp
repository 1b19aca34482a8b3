// Menu items and menus, the popup menu windows with their loop, and the menu bar.
#include "platform/framework/Menus.h"

#include "platform/framework/Forms.h"
#include "platform/framework/ImgList.h"
#include "platform/win/WinDialogs.h"
#include "platform/win/WinMenu.h"

#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinBase.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr WPARAM kVkF10 = VK_F1 + 9;

// The count starts at 1, which leaves 0 free, and is atomic so that items made on different
// threads do not get the same number.
std::atomic<UINT> gNextCommand{1};

} // namespace

// Drops the marks and keeps the marked letters: "&File" gives "File" and "A&&B" gives "A&B". A
// lone "&" at the end is dropped, where StripMarks keeps it.
std::string StripHotkey(const std::string& caption) {
  std::string r;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') r += '&';
      ++i;
      if (i < caption.size() && caption[i] != '&') r += caption[i];
      continue;
    }
    r += caption[i];
  }
  return r;
}

// The letter after the first single "&", with a to z raised to capitals, or 0 when there is none.
// "&&" is stepped over as a pair, so "A&&B &c" answers 'C' and not 'B'.
char GetHotkey(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    char c = caption[i + 1];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return 0;
}

// For keys that fit one byte. Key 0 is refused first, since GetHotkey answers 0 for a caption
// without a mark and the two would match.
bool IsAccel(WPARAM key, const std::string& caption) {
  if (key == 0 || key > 0xFF) return false;
  auto c = static_cast<char>(key);
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return GetHotkey(caption) == c;
}

bool IsShownAccel(WPARAM key, const std::u16string& shownText) {
  if (key == 0 || key > 0xFFFF) return false;
  auto wide = static_cast<char16_t>(key);
  if (key >= 0x80 && key < 0x100) {
    // A byte of the ANSI code page, unless it is no character there on its own (then it
    // came from a Unicode window as the Latin-1 character it is).
    std::u16string w = AnsiToWide(std::string(1, static_cast<char>(key)));
    if (w.size() == 1 && w[0] != u'?' && w[0] != 0xFFFD) wide = w[0];
  }
  // The shortcut after the tab is cut off, so an "&" in it cannot count as a mark. Without a tab,
  // find answers npos and substr takes the whole text.
  std::u16string caption = shownText.substr(0, shownText.find(u'\t'));
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    // Both characters are raised by the same call, so letters beyond a to z also match without
    // regard to case. The first single mark decides; later ones are not looked at.
    char16_t pair[2] = {caption[i + 1], wide};
    CharUpperBuffW(pair, 2);
    return pair[0] == pair[1];
  }
  return false;
}

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner), FCommand(gNextCommand++) {}

TBasicAction* TMenuItem::GetAction() const {
  return FActionLink ? FActionLink->GetAction() : nullptr;
}

TActionLink* TMenuItem::GetActionLink() const {
  return FActionLink.get();
}

// The link is made on the first action and kept when another action replaces it; a null action
// drops it. The callback holds this item's pointer, which is sound because the link belongs to the
// item.
void TMenuItem::SetAction(TBasicAction* value) {
  if (!value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) {
    FActionLink.reset(GetActionLinkClass()(this));
    FActionLink->OnChange = [this](TBasicAction* a) {
      if (a) ActionChange(a, false);
    };
  }
  FActionLink->SetAction(value);
}

TMenuActionLinkClass TMenuItem::GetActionLinkClass() {
  return [](TMenuItem* client) { return new TMenuActionLink(client); };
}

// This and the tests below it answer whether the item still shows the action's value. The base
// test comes first, so CustomAction() is used only once that has passed. The setters write only
// while the test holds: an item whose caption was set to something else keeps it when the action's
// caption changes. The comparison is with the action's current value, so a setter has to run
// before the action takes the new one.
bool TMenuActionLink::IsCaptionLinked() const {
  // The "&" marks do not count (the framework may move them), nor does letter case.
  return TActionLink::IsCaptionLinked() &&
         LocaleCompareStrings(StripHotkey(FClient->GetCaption()),
                              StripHotkey(CustomAction()->GetCaption()), false) == 0;
}
bool TMenuActionLink::IsHintLinked() const {
  return TActionLink::IsHintLinked() && FClient->GetHint() == CustomAction()->GetHint();
}
bool TMenuActionLink::IsEnabledLinked() const {
  return TActionLink::IsEnabledLinked() && FClient->GetEnabled() == CustomAction()->GetEnabled();
}
bool TMenuActionLink::IsCheckedLinked() const {
  return TActionLink::IsCheckedLinked() && FClient->GetChecked() == CustomAction()->GetChecked();
}
bool TMenuActionLink::IsVisibleLinked() const {
  return TActionLink::IsVisibleLinked() && FClient->GetVisible() == CustomAction()->GetVisible();
}
bool TMenuActionLink::IsShortCutLinked() const {
  return TActionLink::IsShortCutLinked() && FClient->GetShortCut() == CustomAction()->GetShortCut();
}
bool TMenuActionLink::IsImageIndexLinked() const {
  return TActionLink::IsImageIndexLinked() &&
         FClient->ImageIndex == CustomAction()->GetImageIndex();
}
void TMenuActionLink::SetCaption(const std::string& value) {
  if (IsCaptionLinked()) FClient->SetCaption(value);
}
void TMenuActionLink::SetHint(const std::string& value) {
  if (IsHintLinked()) FClient->SetHint(value);
}
void TMenuActionLink::SetEnabled(bool value) {
  if (IsEnabledLinked()) FClient->SetEnabled(value);
}
void TMenuActionLink::SetChecked(bool value) {
  if (IsCheckedLinked()) FClient->SetChecked(value);
}
void TMenuActionLink::SetVisible(bool value) {
  if (IsVisibleLinked()) FClient->SetVisible(value);
}
void TMenuActionLink::SetShortCut(TShortCut value) {
  if (IsShortCutLinked()) FClient->SetShortCut(value);
}
void TMenuActionLink::SetImageIndex(int32_t value) {
  if (IsImageIndexLinked()) FClient->ImageIndex = value;
}

// Destroying() comes first because MenuChanged returns at once for an item being destroyed. The
// parent then forgets the item and marks its own menu for building again.
TMenuItem::~TMenuItem() {
  Destroying();
  if (FParent) FParent->Remove(this);
  // Children are freed with their parent unless a component owns them.
  for (TMenuItem* c : std::vector<TMenuItem*>(FItems)) {
    // The child's parent is cleared before the delete; otherwise its destructor would call Remove
    // on this half-destroyed item. A child with an owner stays alive, now without a parent.
    c->FParent = nullptr;
    if (!c->GetOwner()) delete c;
  }
  FItems.clear();
  if (FHandle) {
    // The submenus belong to the child items: they are taken out before the menu goes.
    while (GetMenuItemCount(FHandle) > 0)
      RemoveMenu(FHandle, 0, MF_BYPOSITION);
    // DestroyMenu also destroys the submenus still attached. A child that a component owns
    // outlives this item and still holds its handle, hence the emptying above.
    DestroyMenu(FHandle);
  }
}

// Makes the menu on first use and brings it up to date when it is marked dirty. Callers should ask
// for the handle each time they need it: changes to items only set FDirty, and the entries are
// written here. The handle's value stays the same over a rebuild.
HMENU TMenuItem::GetHandle() {
  if (!FHandle) {
    bool bar = !FParent && dynamic_cast<TMainMenu*>(FMenu);
    FHandle = bar ? CreateMenu() : CreatePopupMenu();
  }
  if (FDirty) Rebuild();
  return FHandle;
}

std::u16string TMenuItem::EntryText() const {
  std::u16string text = AnsiToWide(FCaption);
  // True for an item directly under the root of a main menu. Such an item stands in the bar, where
  // its shortcut is not shown.
  bool topOfBar = FParent && !FParent->FParent && dynamic_cast<TMainMenu*>(FParent->FMenu);
  if (FItems.empty() && FShortCut && !topOfBar)
    text += u"\t" + AnsiToWide(ShortCutToText(FShortCut));
  return text;
}

// Writes the visible items into the menu handle as entries, each carrying its item's pointer as
// item data. That pointer is how EntryReadsRightToLeft finds an item's entry, and how entries made
// by others are told apart: theirs is 0. Submenus are brought up to date on the way, through
// GetHandle of the children.
void TMenuItem::Rebuild() {
  FDirty = false;
  // Entries of no item (the window list an MDI client adds) stay, after the items'.
  for (int i = GetMenuItemCount(FHandle) - 1; i >= 0; --i) {
    MENUITEMINFOW entry{};
    entry.cbSize = sizeof entry;
    entry.fMask = MIIM_DATA;
    if (GetMenuItemInfoW(FHandle, static_cast<UINT>(i), TRUE, &entry) && entry.dwItemData)
      RemoveMenu(FHandle, static_cast<UINT>(i), MF_BYPOSITION);
  }
  TMenu* menu = GetMenu();
  bool ownerDraw = menu && menu->IsOwnerDraw();
  bool rightToLeft = menu && menu->IsRightToLeft();
  // Inserting from position 0 pushes the foreign entries back, so they end up behind the items.
  // Hidden items take no position: with the second of three hidden, the third gets position 1.
  UINT position = 0;
  for (TMenuItem* c : GetMergedItems()) {
    if (!c->FVisible) continue;
    std::u16string text = c->EntryText();
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
    info.fType = c->IsLine() ? MFT_SEPARATOR : (c->RadioItem ? MFT_RADIOCHECK : MFT_STRING);
    if (rightToLeft) info.fType |= MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
    // Owner-drawn entries hold no text: the items draw themselves from their own fields.
    if (ownerDraw && !c->IsLine())
      info.fType |= MFT_OWNERDRAW;
    else if (!c->IsLine())
      info.fMask |= MIIM_STRING;
    info.fState = (c->FEnabled ? 0 : MFS_GRAYED) | (c->FChecked ? MFS_CHECKED : 0) |
                  (c->Default ? MFS_DEFAULT : 0);
    // GetShownText and CopyHandleEntries look entries up by this number, so it has to be the
    // item's own command.
    info.wID = c->FCommand;
    // An item gets a submenu only while it has children. This is why a change to its list must
    // also mark its parent dirty, as MenuChanged does.
    info.hSubMenu = c->FItems.empty() ? nullptr : c->GetHandle();
    info.dwItemData = reinterpret_cast<ULONG_PTR>(c);
    info.dwTypeData = (info.fMask & MIIM_STRING) ? text.data() : nullptr;
    InsertMenuItemW(FHandle, position++, TRUE, &info);
  }
}

// Reads the text from the menu handle, because that may differ from the caption: CopyHandleEntries
// puts exact wide texts there. A hidden or owner-drawn item has no text in the handle, and for it
// the text is made from the fields.
std::u16string TMenuItem::GetShownText() {
  if (FParent) {
    // The entry of a merged menu's item is in the menu it is merged into.
    HMENU h = (FParent->FMergedWith ? FParent->FMergedWith : FParent)->GetHandle();
    // The first call gives the length without the closing zero, so the buffer is one longer. The
    // resize then cuts it to what was really copied.
    int n = GetMenuStringW(h, FCommand, nullptr, 0, MF_BYCOMMAND);
    if (n > 0) {
      std::u16string t(static_cast<size_t>(n) + 1, u'\0');
      t.resize(static_cast<size_t>(GetMenuStringW(h, FCommand, t.data(), n + 1, MF_BYCOMMAND)));
      return t;
    }
  }
  return EntryText();
}

TMenuItem* TMenuItem::GetItem(int32_t index) const {
  if (index < 0 || index >= GetCount()) throw EMenuError("Menu index out of range");
  return FItems[static_cast<size_t>(index)];
}

void TMenuItem::Add(TMenuItem* item) {
  Insert(GetCount(), item);
}

// The index may equal the count, which appends. An item has one parent at a time, so it has to be
// removed from its old one before it can be added here.
void TMenuItem::Insert(int32_t index, TMenuItem* item) {
  if (item->FParent) throw EMenuError("Menu inserted twice");
  if (index < 0 || index > GetCount()) throw EMenuError("Menu index out of range");
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  MenuChanged(true);
}

// Takes the item out without freeing it; from then on it belongs to the caller. An item that is
// not a direct child throws.
void TMenuItem::Remove(TMenuItem* item) {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  if (it == FItems.end()) throw EMenuError("Sub-menu is not in menu");
  FItems.erase(it);
  item->FParent = nullptr;
  MenuChanged(true);
}

void TMenuItem::Delete(int32_t index) {
  TMenuItem* item = GetItem(index);
  // Remove clears the item's parent, so the destructor that follows does not try to remove it a
  // second time.
  Remove(item);
  delete item;
}

void TMenuItem::Clear() {
  // Deletes from the end, so no remaining child has to move. Unlike the destructor, this also
  // frees children that a component owns.
  while (GetCount() > 0)
    Delete(GetCount() - 1);
}

int32_t TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

// Searches the direct children, not their submenus, without regard to case and marks: "open" finds
// "&Open". The first match wins.
TMenuItem* TMenuItem::Find(const std::string& caption) const {
  for (TMenuItem* c : FItems)
    if (UpperCase(StripHotkey(c->FCaption)) == UpperCase(StripHotkey(caption))) return c;
  return nullptr;
}

// Only the root item of a menu has FMenu set, so the way leads up to it. The answer is null for
// items in no menu, such as the foreign entries of a popup level.
TMenu* TMenuItem::GetMenu() const {
  const TMenuItem* r = this;
  while (r->FParent)
    r = r->FParent;
  return r->FMenu;
}

// Notes a change and tells the menu; nothing is built here. With rebuild, the next GetHandle of
// the items marked dirty writes their entries again. A menu merged into another is told along with
// the one it is merged into, since its entries stand there.
void TMenuItem::MenuChanged(bool rebuild) {
  if (IsDestroying()) return;
  if (rebuild) {
    // The item's own list and its entry in the parent's menu are built again when next used.
    FDirty = true;
    if (FParent) FParent->FDirty = true;
    if (FParent && FParent->FMergedWith) FParent->FMergedWith->FDirty = true;
  }
  if (TMenu* m = GetMenu()) m->MenuChanged();
  const TMenuItem* root = this;
  while (root->FParent)
    root = root->FParent;
  if (root->FMergedWith && root->FMergedWith->FMenu) root->FMergedWith->FMenu->MenuChanged();
}

void TMenuItem::InitiateAction() {
  if (FActionLink) FActionLink->Update();
}

void TMenuItem::SetCaption(const std::string& value) {
  if (value == FCaption) return;
  FCaption = value;
  MenuChanged(true);
}

void TMenuItem::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  // A radio item checked unchecks the other radio items of its group.
  if (value && RadioItem && FParent)
    for (TMenuItem* s : FParent->FItems)
      if (s != this && s->RadioItem && s->GroupIndex == GroupIndex) s->FChecked = false;
  MenuChanged(true);
}

void TMenuItem::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  MenuChanged(true);
}

void TMenuItem::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  MenuChanged(true);
}

void TMenuItem::SetShortCut(TShortCut value) {
  if (value == FShortCut) return;
  FShortCut = value;
  MenuChanged(true);
}

// Takes over the fields directly instead of through the setters, so a change of the action gives
// one notice and one rebuild rather than one for each field. An action that is no TCustomAction
// changes nothing.
void TMenuItem::ActionChange(TBasicAction* action, bool) {
  auto* a = dynamic_cast<TCustomAction*>(action);
  if (!a) return;
  FCaption = a->GetCaption();
  FHint = a->GetHint();
  FChecked = a->GetChecked();
  FEnabled = a->GetEnabled();
  FVisible = a->GetVisible();
  FShortCut = a->GetShortCut();
  ImageIndex = a->GetImageIndex();
  MenuChanged(true);
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // A plain item toggles, while a radio item stays checked when clicked again: with FChecked true,
  // "!FChecked || RadioItem" is false for the first and true for the second. An item with an
  // action leaves its check mark to that action.
  if (AutoCheck && !GetAction()) SetChecked(!FChecked || RadioItem);
  // A handler of the item's own takes the place of the action, which is then not executed from
  // here.
  if (OnClick)
    OnClick(this);
  else if (FActionLink)
    FActionLink->Execute();
}

// ---------------------------------------------------------------------------
// TMenu

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) {
  FItems->FMenu = this;
}

TMenu::~TMenu() {
  // Cut off before the delete, so that nothing reached while the tree is freed finds its way back
  // to this menu through GetMenu.
  FItems->FMenu = nullptr;
  delete FItems;
}

namespace {

// Goes through the tree depth first, an item before its children, and stops at the first match.
// The item it starts from is not tested, only what lies below it.
template <class Pred>
TMenuItem* FindIn(TMenuItem* item, const Pred& pred) {
  for (TMenuItem* c : item->GetMergedItems()) {
    if (pred(c)) return c;
    if (TMenuItem* r = FindIn(c, pred)) return r;
  }
  return nullptr;
}

} // namespace

TMenuItem* TMenu::FindItem(HMENU handle) const {
  // Items whose menu has not been made yet have a null handle, so a null argument would match the
  // first of them.
  if (!handle) return nullptr;
  return FindIn(FItems, [&](TMenuItem* c) { return c->FHandle == handle; });
}

TMenuItem* TMenu::FindItem(UINT value, TFindItemKind kind) const {
  return FindIn(FItems, [&](TMenuItem* c) {
    return kind == TFindItemKind::fkShortCut ? c->GetShortCut() == value : c->GetCommand() == value;
  });
}

bool TMenu::IsShortCut(WORD key, TShiftState shift) {
  TShortCut sc = ShortCut(key, shift);
  // A key that gives no shortcut is refused here, since it could otherwise match items that have
  // none.
  if ((sc & 0xFF) == 0) return false;
  TMenuItem* item = FindIn(FItems, [&](TMenuItem* c) {
    // Items under hidden or disabled parents do not answer.
    if (c->GetShortCut() != sc) return false;
    // The loop ends before the root, which has no parent, so the root's own state does not count.
    // A refused item does not end the search: a later one with the same shortcut can still answer.
    for (TMenuItem* p = c; p && p->GetParent(); p = p->GetParent())
      if (!p->GetVisible() || !p->GetEnabled()) return false;
    return true;
  });
  if (!item) return false;
  // The action brings its state up to date before Click, which does nothing for a disabled item.
  // The key counts as handled in either case.
  if (TBasicAction* a = item->GetAction()) a->Update();
  item->Click();
  return true;
}

// True means that an item has this command, not that it ran: Click ignores a disabled item.
bool TMenu::DispatchCommand(UINT command) {
  TMenuItem* item = FindItem(command, TFindItemKind::fkCommand);
  if (!item) return false;
  item->Click();
  return true;
}

void TMenu::MenuChanged() {
  if (OnChange) OnChange(this);
}

void TMenu::SetImages(TCustomImageList* value) {
  if (value == FImages) return;
  // A list that is being destroyed is on its way here through Notification, and is not asked to
  // take this menu off its records.
  if (FImages && !FImages->IsDestroying()) FImages->RemoveFreeNotification(this);
  FImages = value;
  if (FImages) FImages->FreeNotification(this);
  // Entries become owner-drawn (or plain again): every list is built anew.
  RebuildAll();
}

// Marks the whole tree dirty and gives one notice at the end. The submenus need it too, because
// the owner-drawn and right-to-left flags are written into the entries of each handle.
void TMenu::RebuildAll() {
  std::function<void(TMenuItem*)> dirty = [&](TMenuItem* item) {
    item->FDirty = true;
    for (TMenuItem* c : item->FItems)
      dirty(c);
  };
  dirty(FItems);
  MenuChanged();
}

// The first source that exists decides: the menu's own mode, the control a popup menu appears for,
// the control that owns the menu, then the application. A PopupComponent that is no control is
// passed over.
TBiDiMode TMenu::GetBiDiMode() const {
  if (!FParentBiDiMode) return FBiDiMode;
  auto* popup = dynamic_cast<const TPopupMenu*>(this);
  if (auto* control = dynamic_cast<TControl*>(popup ? popup->PopupComponent : nullptr))
    return control->GetBiDiMode();
  if (auto* control = dynamic_cast<TControl*>(GetOwner())) return control->GetBiDiMode();
  return Application->GetBiDiMode();
}

void TMenu::SetBiDiMode(TBiDiMode value) {
  // Compared with the mode in effect, before the fields change. Setting the mode that was
  // inherited anyway ends the inheriting but needs no rebuild.
  bool changed = value != GetBiDiMode();
  FParentBiDiMode = false;
  FBiDiMode = value;
  if (changed) RebuildAll();
}

void TMenu::SetParentBiDiMode(bool value) {
  if (value == FParentBiDiMode) return;
  TBiDiMode before = GetBiDiMode();
  FParentBiDiMode = value;
  if (GetBiDiMode() != before) RebuildAll();
}

void TMenu::ParentBiDiModeChanged() {
  if (FParentBiDiMode) RebuildAll();
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == FImages) SetImages(nullptr);
}

// The glyph width and four pixels around it: images 16 wide give 20. OpenLevel, MeasureItem and
// DrawMenuItemFace use the same number, so that measured and drawn entries agree.
int MenuGlyphColumnWidth(const TMenu* menu) {
  int glyph =
      menu && menu->GetImages() ? menu->GetImages()->GetWidth() : GetSystemMetrics(SM_CXMENUCHECK);
  return glyph + 4;
}

// The bar is repainted only if the owning form shows this very menu; a form may own several.
void TMainMenu::MenuChanged() {
  TMenu::MenuChanged();
  if (auto* f = dynamic_cast<TCustomForm*>(GetOwner());
      f && f->GetMenu() == this && f->GetMenuBar())
    f->GetMenuBar()->Invalidate();
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {
  PopupList->Add(this);
}

TPopupMenu::~TPopupMenu() {
  PopupList->Remove(this);
}

namespace {
bool ChildrenReadRightToLeft(TMenuItem* item);
} // namespace

void TPopupMenu::Popup(int x, int y) {
  // The handler runs before anything is measured, so it can still change the items, the alignment
  // or PopupComponent for this showing.
  if (OnPopup) OnPopup(this);
  // The control it pops up for may read in another order than the entries were built for.
  if (ChildrenReadRightToLeft(GetItems()) != IsRightToLeft()) RebuildAll();
  HWND owner = nullptr;
  if (auto* w = dynamic_cast<TWinControl*>(PopupComponent); w && w->HandleAllocated())
    owner = w->GetHandle();
  TPopupAlignment align = Alignment;
  // Left and right change places in a right-to-left menu: one aligned left then has its right edge
  // at x.
  if (GetBiDiMode() == TBiDiMode::bdRightToLeft && align != TPopupAlignment::paCenter)
    align = align == TPopupAlignment::paLeft ? TPopupAlignment::paRight : TPopupAlignment::paLeft;
  // Click runs after TrackMenu has returned, when the popup windows are closed, so a command may
  // open windows or another menu. The menu messages go to the popup list's window and not to the
  // control.
  if (TMenuItem* chosen = TrackMenu(GetItems(), owner, x, y, false, PopupList->GetWindow(), align))
    chosen->Click();
}

// ---------------------------------------------------------------------------
// The popup list

LRESULT PopupListWndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* list = reinterpret_cast<TPopupList*>(GetWindowLongPtrW(wnd, GWL_USERDATA));
  // The list pointer is stored after the window has been created, so messages sent during the
  // creation arrive without one.
  if (!list) return DefWindowProcW(wnd, msg, wp, lp);
  TMessage m{msg, wp, lp, 0};
  list->WndProc(m);
  return m.Result;
}

TPopupList::~TPopupList() {
  if (FWindow) DestroyWindow(FWindow);
}

void TPopupList::Remove(TPopupMenu* menu) {
  FMenus.erase(std::remove(FMenus.begin(), FMenus.end(), menu), FMenus.end());
}

HWND TPopupList::GetWindow() {
  if (FWindow) return FWindow;
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PopupListWndProc;
    wc.lpszClassName = u"VellumorPopupList";
    RegisterClassW(&wc);
  });
  // A message-only window, made on first use. It is not shown and is there to receive the messages
  // of popup menus.
  FWindow = CreateWindowExW(0, u"VellumorPopupList", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            nullptr, nullptr);
  SetWindowLongPtrW(FWindow, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  return FWindow;
}

void TPopupList::WndProc(TMessage& m) {
  m.Result = DefWindowProcW(FWindow, m.Msg, m.WParam, m.LParam);
}

TPopupList* PopupList = new TPopupList;

// ---------------------------------------------------------------------------
// Popup menu windows and their loop

namespace {

constexpr LPCSTR kPopupClass = "VellumorPopupMenu";
constexpr int kItemHeight = 20, kLineHeight = 8, kArrowWidth = 16;

// One open popup window. MenuLoop keeps the levels on the heap because the window holds the
// Level's address as a property, and that must not change when the vector of levels grows.
struct Level {
  TMenuItem* item = nullptr;     // whose children show
  std::vector<TMenuItem*> items; // the visible children, then the foreign entries
  // The entries of item's menu handle that belong to no item (an MDI window list), as
  // items of their own, with the commands they carry.
  std::unique_ptr<TMenuItem> foreign;
  // The copies have commands of their own, so the numbers from the handle are kept here; Activate
  // posts these.
  std::map<const TMenuItem*, UINT> foreignIds;
  // Runs parallel to items, one rectangle for each, in the same order.
  std::vector<RECT> rects; // their rectangles, client coordinates
  // An index into items, or -1 while nothing is highlighted.
  int selected = -1;
  HWND wnd = nullptr;
  bool rtl = false; // a right-to-left level: submenus open to its left
};

HFONT MenuFont() {
  return Screen->GetMenuFont()->GetHandle();
}

int TextWidthW(HDC dc, const std::u16string& s) {
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, s.data(), static_cast<int>(s.size()), &sz);
  return sz.cx;
}

// The item's shown text split at its tab: the caption (with "&" marks) and the shortcut.
std::pair<std::u16string, std::u16string> ShownParts(TMenuItem* item) {
  std::u16string t = item->GetShownText();
  size_t tab = t.find(u'\t');
  if (tab == std::u16string::npos) return {t, u""};
  return {t.substr(0, tab), t.substr(tab + 1)};
}

// A caption without its "&" marks ("&&" stays one "&"), for measuring.
std::u16string StripMarks(const std::u16string& caption) {
  std::u16string r;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    r += caption[i];
  }
  return r;
}

// A brush of button-face and button-highlight pixels in turn: the face behind the image of
// a checked item.
HBRUSH CheckedFaceBrush() {
  auto pixel = [](int index) {
    // A COLORREF has red in its lowest byte, while a 32-bit bitmap pixel has blue there, so the
    // two change places.
    COLORREF c = GetSysColor(index);
    return static_cast<uint32_t>(GetRValue(c)) << 16 | static_cast<uint32_t>(GetGValue(c)) << 8 |
           GetBValue(c);
  };
  uint32_t bits[64];
  for (int i = 0; i < 64; ++i)
    bits[i] = pixel((i / 8 + i % 8) % 2 ? COLOR_BTNHIGHLIGHT : COLOR_BTNFACE);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, bits);
  HBRUSH brush = CreatePatternBrush(bitmap);
  // The brush keeps its pattern without the bitmap. The caller has to delete the brush.
  DeleteObject(bitmap);
  return brush;
}

// The item's entry in its parent's menu handle is a right-to-left one (MFT_RIGHTORDER).
bool EntryReadsRightToLeft(TMenuItem* item) {
  TMenuItem* parent = item->GetParent();
  if (!parent) return false;
  HMENU h = parent->GetHandle();
  for (int i = 0, n = GetMenuItemCount(h); i < n; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_DATA;
    if (GetMenuItemInfoW(h, static_cast<UINT>(i), TRUE, &info) &&
        info.dwItemData == reinterpret_cast<ULONG_PTR>(item))
      return (info.fType & MFT_RIGHTORDER) != 0;
  }
  return false;
}

// The visible children of item are ordered from the right (their entries are right-to-left).
bool ChildrenReadRightToLeft(TMenuItem* item) {
  for (int32_t i = 0; i < item->GetCount(); ++i)
    if (item->GetItem(i)->GetVisible()) return EntryReadsRightToLeft(item->GetItem(i));
  return false;
}

// Draws an item of a popup level: the highlight of a selected item, the check mark or the
// item's image in the glyph column (on the right in a right-to-left menu; a checked item's
// image on a sunken face), the texts through drawText and a submenu's arrow.
void DrawMenuItemFace(HDC dc, TMenuItem* it, const RECT& r, bool sel,
                      const std::function<void(const std::u16string&, RECT&, UINT)>& drawText) {
  if (sel) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
  COLORREF text = !it->GetEnabled() ? GetSysColor(COLOR_GRAYTEXT)
                  : sel             ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                    : GetSysColor(COLOR_MENUTEXT);
  SetTextColor(dc, text);
  SetBkMode(dc, TRANSPARENT);
  TMenu* menu = it->GetMenu();
  bool rtl = EntryReadsRightToLeft(it);
  int column = MenuGlyphColumnWidth(menu);
  RECT glyph = rtl ? RECT{r.right - column, r.top, r.right, r.bottom}
                   : RECT{r.left, r.top, r.left + column, r.bottom};
  TCustomImageList* images = menu ? menu->GetImages() : nullptr;
  bool image = images && it->ImageIndex >= 0 && it->ImageIndex < images->GetCount();
  if (image) {
    if (it->GetChecked()) {
      RECT face = glyph;
      // On a selected item the highlight stays as the face, and only the sunken edge shows the
      // check.
      if (!sel) {
        HBRUSH pattern = CheckedFaceBrush();
        FillRect(dc, &face, pattern);
        DeleteObject(pattern);
      }
      DrawEdge(dc, &face, BDR_SUNKENOUTER, BF_RECT);
    }
    TCanvas canvas;
    canvas.SetHandle(dc);
    images->Draw(&canvas, glyph.left + (column - images->GetWidth()) / 2,
                 (r.top + r.bottom - images->GetHeight()) / 2, it->ImageIndex, it->GetEnabled());
    // The context belongs to the caller, so the borrowed canvas gives it up before it is
    // destroyed.
    canvas.SetHandle(nullptr);
  } else if (it->GetChecked()) {
    int cx = (glyph.left + glyph.right) / 2, cy = (r.top + r.bottom) / 2;
    HBRUSH b = CreateSolidBrush(text);
    if (it->RadioItem) {
      HGDIOBJ ob = SelectObject(dc, b);
      HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
      Ellipse(dc, cx - 3, cy - 3, cx + 4, cy + 4);
      SelectObject(dc, op);
      SelectObject(dc, ob);
    } else {
      HPEN pen = CreatePen(PS_SOLID, 2, text);
      HGDIOBJ op = SelectObject(dc, pen);
      MoveToEx(dc, cx - 4, cy, nullptr);
      LineTo(dc, cx - 1, cy + 3);
      LineTo(dc, cx + 4, cy - 3);
      SelectObject(dc, op);
      DeleteObject(pen);
    }
    DeleteObject(b);
  }
  // What is left between the glyph column and the arrow's place, mirrored for right-to-left. The
  // caption starts at one end and the shortcut at the other, and the 24 pixels added in OpenLevel
  // keep them apart.
  RECT area = rtl ? RECT{r.left + kArrowWidth, r.top, r.right - column, r.bottom}
                  : RECT{r.left + column, r.top, r.right - kArrowWidth, r.bottom};
  auto [cap, sc] = ShownParts(it);
  RECT t = area;
  drawText(cap, t, (rtl ? DT_RIGHT | DT_RTLREADING : DT_LEFT) | DT_VCENTER | DT_SINGLELINE);
  if (!sc.empty()) {
    t = area;
    // DT_NOPREFIX because an "&" here is the key itself and not a mark.
    drawText(sc, t, (rtl ? DT_LEFT : DT_RIGHT) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  if (it->GetCount() > 0) {
    int ax = rtl ? r.left + kArrowWidth / 2 + 2 : r.right - kArrowWidth / 2 - 2;
    // The sign of d turns the arrow round. With r.right at 100 the centre is at 90, and the points
    // lie at 88, 92 and 88, so the tip is on the right; with d at -2 the tip is on the left.
    int ay = (r.top + r.bottom) / 2, d = rtl ? -2 : 2;
    POINT tri[3] = {{ax - d, ay - 4}, {ax + d, ay}, {ax - d, ay + 4}};
    HBRUSH b = CreateSolidBrush(text);
    HGDIOBJ ob = SelectObject(dc, b);
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    Polygon(dc, tri, 3);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(b);
  }
}

// The frame around a menu's items: the classic raised edge (two pixels) and one pixel of
// the menu's colour inside it, drawn by the menu in its window (which therefore asks the
// window system for no border of its own).
constexpr int kMenuFrame = 3;
constexpr DWORD kPopupStyle = WS_POPUP;
constexpr DWORD kPopupExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// Paints the whole window, background and frame included, which is why PopupProc can skip the
// erasing.
void PaintLevel(Level& l, HDC dc) {
  RECT cr;
  GetClientRect(l.wnd, &cr);
  FillRect(dc, &cr, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &cr, EDGE_RAISED, BF_RECT);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  TMenu* menu = l.item->GetMenu();
  for (size_t i = 0; i < l.items.size(); ++i) {
    TMenuItem* it = l.items[i];
    RECT r = l.rects[i];
    // Lines are drawn here in owner-drawn menus too, just as Rebuild leaves their entries without
    // the owner-draw flag.
    if (it->IsLine()) {
      RECT line{r.left + 2, (r.top + r.bottom) / 2 - 1, r.right - 2, (r.top + r.bottom) / 2 + 1};
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    bool sel = static_cast<int>(i) == l.selected;
    if (menu && menu->IsOwnerDraw()) {
      TOwnerDrawState state = (sel ? odSelected : 0) | (it->GetChecked() ? odChecked : 0) |
                              (it->GetEnabled() ? 0 : odDisabled | odGrayed) |
                              (it->Default ? odDefault : 0);
      TCanvas canvas;
      canvas.SetHandle(dc);
      canvas.GetFont()->Assign(Screen->GetMenuFont());
      it->AdvancedDrawItem(&canvas, r, state, false);
      canvas.SetHandle(nullptr);
      // The canvas or a handler may have left another font selected; the items after this one need
      // the menu font again.
      SelectObject(dc, MenuFont());
      continue;
    }
    DrawMenuItemFace(dc, it, r, sel, [dc](const std::u16string& text, RECT& t, UINT flags) {
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, flags);
    });
  }
  SelectObject(dc, old);
}

LRESULT PopupProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Null before OpenLevel has set the property and after CloseLevel has removed it; messages at
  // those times get the default treatment.
  auto* l = static_cast<Level*>(GetPropA(wnd, kPopupClass));
  if (msg == WM_PAINT && l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(wnd, &ps);
    PaintLevel(*l, dc);
    EndPaint(wnd, &ps);
    return 0;
  }
  // A click on the popup must not activate it, so the owner's window stays the active one.
  if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(wnd, msg, wp, lp);
}

void RegisterPopupClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSA wc{};
    wc.style = CS_SAVEBITS | CS_DBLCLKS;
    wc.lpfnWndProc = PopupProc;
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = kPopupClass;
    RegisterClassA(&wc);
  });
}

void CopyHandleEntries(HMENU menu, TMenuItem* item, std::map<const TMenuItem*, UINT>& ids,
                       bool foreignOnly);

// Disabled items can be selected and highlighted; it is Activate and OpenSelected that refuse
// them.
bool Selectable(TMenuItem* it) {
  return !it->IsLine();
}

// The state of one run through a popup menu and its submenus. FLevels is a stack: the first level
// is the menu itself, and a submenu is pushed on top of the level it opens from. Input changes the
// selection or the stack, or sets FDone, and the result is left in FChosen and FExit.
class MenuLoop {
public:
  MenuLoop(HWND owner, HWND notify) : FOwner(owner), FNotify(notify) {}
  ~MenuLoop() {
    while (!FLevels.empty())
      CloseLevel();
  }

  // Opens a popup of item's visible children at (x, y) screen; false when it has none.
  // align: the first level's point is its left edge, right edge or middle.
  bool OpenLevel(TMenuItem* item, int x, int y, bool selectFirst,
                 TPopupAlignment align = TPopupAlignment::paLeft) {
    auto l = std::make_unique<Level>();
    l->item = item;
    l->rtl = ChildrenReadRightToLeft(item);
    for (TMenuItem* c : item->GetMergedItems())
      if (c->GetVisible()) l->items.push_back(c);
    l->foreign = std::make_unique<TMenuItem>(nullptr);
    CopyHandleEntries(item->GetHandle(), l->foreign.get(), l->foreignIds, true);
    for (int32_t i = 0; i < l->foreign->GetCount(); ++i)
      l->items.push_back(l->foreign->GetItem(i));
    // Leaves before a window exists, so an empty menu shows nothing.
    if (l->items.empty()) return false;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int textW = 0, scW = 0;
    for (TMenuItem* it : l->items) {
      auto [cap, sc] = ShownParts(it);
      textW = std::max(textW, TextWidthW(dc, StripMarks(cap)));
      scW = std::max(scW, TextWidthW(dc, sc));
    }
    TMenu* menu = item->GetMenu();
    // A glyph column of 20, captions up to 60 and shortcuts up to 40 give 20 + 60 + 64 + 16 + 4 =
    // 164. The widest caption and the widest shortcut count even when they belong to different
    // items.
    int width = MenuGlyphColumnWidth(menu) + textW + (scW ? scW + 24 : 0) + kArrowWidth + 4;
    // Items of an owner-drawn menu give their own sizes.
    std::vector<int> heights;
    for (TMenuItem* it : l->items) {
      int w = 0, h = it->IsLine() ? kLineHeight : kItemHeight;
      if (menu && menu->IsOwnerDraw() && !it->IsLine()) {
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.GetFont()->Assign(Screen->GetMenuFont());
        it->MeasureItem(&canvas, w, h);
        canvas.SetHandle(nullptr);
        // The canvas had the context meanwhile, so the menu font is put back for the items still
        // to be measured.
        SelectObject(dc, MenuFont());
        width = std::max(width, w);
      }
      heights.push_back(h);
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The rectangles start inside the frame. A normal item takes 3 to 23, and a line after it 23
    // to 31.
    int y0 = kMenuFrame;
    for (int h : heights) {
      l->rects.push_back(RECT{kMenuFrame, y0, kMenuFrame + width, y0 + h});
      y0 += h;
    }
    RECT wr{0, 0, width + 2 * kMenuFrame, y0 + kMenuFrame};
    AdjustWindowRectEx(&wr, kPopupStyle, FALSE, kPopupExStyle);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    if (align == TPopupAlignment::paRight)
      x -= w;
    else if (align == TPopupAlignment::paCenter)
      x -= w / 2;
    x = std::max(x, 0);
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Moved back to fit, but not past the left edge: on a screen 1024 wide, a popup of 200 asked
    // for at 900 opens at 824. One wider than the screen starts at 0.
    if (x + w > sw) x = std::max(0, sw - w);
    if (y + h > sh) y = std::max(0, sh - h);
    RegisterPopupClass();
    l->wnd = CreateWindowExA(kPopupExStyle, kPopupClass, "", kPopupStyle, x, y, w, h, FOwner,
                             nullptr, nullptr, nullptr);
    // Set before the window is shown, since UpdateWindow paints at once and PopupProc needs the
    // level for that.
    SetPropA(l->wnd, kPopupClass, l.get());
    if (selectFirst) l->selected = NextSelectable(*l, -1, 1);
    // Shown without being activated, so the focus stays where it is and the loop takes the keys
    // from the message queue.
    ShowWindow(l->wnd, SW_SHOWNA);
    UpdateWindow(l->wnd);
    FLevels.push_back(std::move(l));
    return true;
  }

  void CloseLevel() {
    Level& l = *FLevels.back();
    // The property goes first, so messages sent while the window is destroyed do not reach a level
    // about to be freed. There must be a level open.
    RemovePropA(l.wnd, kPopupClass);
    DestroyWindow(l.wnd);
    FLevels.pop_back();
  }

  // The next item that is not a line, going round at the ends: with four items, 3 and step 1 give
  // 0, and 0 and step -1 give 3. The last try is the starting item itself. The answer is -1 when
  // there are only lines.
  int NextSelectable(const Level& l, int from, int step) {
    int n = static_cast<int>(l.items.size());
    for (int k = 1; k <= n; ++k) {
      int i = ((from + step * k) % n + n) % n;
      if (Selectable(l.items[static_cast<size_t>(i)])) return i;
    }
    return -1;
  }

  void Select(size_t level, int index) {
    // Deeper levels belong to the old selection, so they close first, even when the index turns
    // out to be the same.
    while (FLevels.size() > level + 1)
      CloseLevel();
    Level& l = *FLevels[level];
    if (l.selected == index) return;
    l.selected = index;
    InvalidateRect(l.wnd, nullptr, TRUE);
    if (index < 0 || !FNotify) return;
    TMenuItem* it = l.items[static_cast<size_t>(index)];
    UINT flags = (it->GetEnabled() ? 0 : MF_GRAYED) | (it->GetChecked() ? MF_CHECKED : 0);
    // WM_MENUSELECT wants the position for an entry with a submenu and the command for a plain
    // one. The index serves as the position, because hidden children have no entry in the handle
    // either.
    WPARAM wp = it->GetCount() > 0
                    ? MAKEWPARAM(index, static_cast<int>(flags | MF_POPUP))
                    : MAKEWPARAM(static_cast<int>(it->GetCommand()), static_cast<int>(flags));
    SendMessageW(FNotify, WM_MENUSELECT, wp, reinterpret_cast<LPARAM>(l.item->GetHandle()));
  }

  // Opens the submenu of the innermost level's selected item; false when it has none.
  bool OpenSelected(bool selectFirst) {
    Level& l = *FLevels.back();
    if (l.selected < 0) return false;
    TMenuItem* it = l.items[static_cast<size_t>(l.selected)];
    if (it->GetCount() == 0 || !it->GetEnabled()) return false;
    RECT r = l.rects[static_cast<size_t>(l.selected)];
    // The submenu's frame lies beside the menu's, its first item level with this one.
    POINT p{l.rtl ? r.left - kMenuFrame : r.right + kMenuFrame, r.top - kMenuFrame};
    ClientToScreen(l.wnd, &p);
    return OpenLevel(it, p.x, p.y, selectFirst,
                     l.rtl ? TPopupAlignment::paRight : TPopupAlignment::paLeft);
  }

  // Chooses the innermost selected item: its submenu opens, or the loop ends with it.
  void Activate() {
    Level& l = *FLevels.back();
    if (l.selected < 0) return;
    TMenuItem* it = l.items[static_cast<size_t>(l.selected)];
    if (!it->GetEnabled()) return;
    if (it->GetCount() > 0) {
      OpenSelected(true);
      return;
    }
    // A foreign entry's command goes to the window the menu reports to.
    if (auto f = l.foreignIds.find(it); f != l.foreignIds.end()) {
      // The item is a copy that goes with its level, so it cannot be handed out as the chosen one.
      // The message is posted, to be handled after the loop has taken its last message.
      PostMessageW(FNotify ? FNotify : FOwner, WM_COMMAND, f->second, 0);
      FDone = true;
      return;
    }
    FChosen = it;
    FDone = true;
  }

  void Key(WPARAM vk) {
    Level& l = *FLevels.back();
    // In a right-to-left level submenus open with the left arrow and close with the right.
    if (l.rtl && (vk == VK_LEFT || vk == VK_RIGHT)) vk = vk == VK_LEFT ? VK_RIGHT : VK_LEFT;
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
      Select(FLevels.size() - 1, NextSelectable(l, l.selected, vk == VK_DOWN ? 1 : -1));
      break;
    case VK_RIGHT:
      if (!OpenSelected(true)) {
        // FExit tells TMenuBar::OpenItem which neighbour to open, 1 for the next and -1 for the
        // previous. TrackMenu drops it.
        FExit = 1;
        FDone = true;
      }
      break;
    case VK_LEFT:
      if (FLevels.size() > 1) {
        CloseLevel();
      } else {
        FExit = -1;
        FDone = true;
      }
      break;
    case VK_RETURN:
      Activate();
      break;
    case VK_ESCAPE:
      // Escape goes back one level and ends the loop from the first.
      if (FLevels.size() > 1)
        CloseLevel();
      else
        FDone = true;
      break;
    case VK_MENU:
    case kVkF10:
      FDone = true;
      break;
    default:
      break;
    }
  }

  void Char(WPARAM ch) {
    // Control characters are ignored, as Enter and Escape have already been handled as keys.
    if (ch < 32) return;
    Level& l = *FLevels.back();
    for (size_t i = 0; i < l.items.size(); ++i)
      if (IsShownAccel(ch, l.items[i]->GetShownText()) && l.items[i]->GetEnabled()) {
        // Activate works on the selected item, so the selection comes first. The first enabled
        // match is taken, even if others share its letter.
        Select(FLevels.size() - 1, static_cast<int>(i));
        Activate();
        return;
      }
  }

  // The level and item under screen point p; false when p is over no popup.
  bool HitTest(POINT p, size_t& level, int& index) {
    // The innermost level is tried first, since a submenu may overlap the menu it came from. Over
    // a frame or a line the answer is true with index -1.
    for (size_t k = FLevels.size(); k-- > 0;) {
      Level& l = *FLevels[k];
      RECT wr;
      GetWindowRect(l.wnd, &wr);
      if (!PtInRect(&wr, p)) continue;
      POINT c = p;
      ScreenToClient(l.wnd, &c);
      level = k;
      index = -1;
      for (size_t i = 0; i < l.rects.size(); ++i)
        if (PtInRect(&l.rects[i], c) && Selectable(l.items[i])) index = static_cast<int>(i);
      return true;
    }
    return false;
  }

  void Mouse(const MSG& m) {
    POINT p = m.pt;
    size_t level = 0;
    int index = -1;
    bool over = HitTest(p, level, index);
    switch (m.message) {
    case WM_MOUSEMOVE:
      // Off the items the selection and the open submenus stay, so the pointer may cross a frame
      // or leave the popup. A submenu opened this way starts with nothing selected.
      if (over && index >= 0) {
        Select(level, index);
        OpenSelected(false);
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // A press inside does nothing yet, as the item is chosen on release. That lets the button be
      // held from the menu bar down to an item.
      if (!over) {
        FDone = true;
        // A press on the menu bar is left for it (it may open another menu).
        FReplay = m;
        FHasReplay = true;
      }
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      if (over && index >= 0) {
        Select(level, index);
        Activate();
      }
      break;
    default:
      break;
    }
  }

  // Runs until an item is chosen or the menu is left; the menu is left, too, when the
  // person turns to another program or moves the window the menu belongs to away. The menu
  // holds the pointer meanwhile: a press outside every window of the program is a press
  // outside the menu, which ends it and reaches nothing else.
  void Run() {
    // The guard gives the capture back to its former holder on every way out of this method, also
    // by an exception.
    const HWND held = SetMenuCapture(FLevels.front()->wnd);
    const auto letGo = OnExit([held] { SetMenuCapture(held); });
    const HWND window = FOwner ? GetAncestor(FOwner, GA_ROOT) : GetActiveWindow();
    RECT placed{};
    if (window) GetWindowRect(window, &placed);
    // The test for another program applies only if a window of this one was in front at the start;
    // otherwise the menu would close at once.
    const bool foreground = GetForegroundWindow() != nullptr;
    const auto left = [&] {
      RECT now{};
      return (foreground && !GetForegroundWindow()) ||
             (window &&
              (!GetWindowRect(window, &now) || now.left != placed.left || now.top != placed.top));
    };
    MSG m;
    while (!FDone && !FLevels.empty() && !left()) {
      if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        CallDialogHook(FLevels.back()->wnd);
        // The hook may run code that ends the menu, so the flag is read again before waiting.
        if (FDone) break;
        // Messages may have arrived during the hook. WaitMessage is entered only when the queue is
        // empty.
        if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) WaitMessage();
        continue;
      }
      if (m.message == WM_QUIT) {
        // The quit message was taken out of the queue and is put back for the loop outside, which
        // has to see it too.
        PostQuitMessage(static_cast<int>(m.wParam));
        break;
      }
      if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
        if (m.wParam == VK_PACKET) {
          // A typed character (a UTF-16 unit) is taken whole, before it would become a
          // character message of the window with the focus.
          Char(HIWORD(static_cast<uintptr_t>(m.lParam)));
          continue;
        }
        TranslateMessage(&m); // typed letters arrive as WM_CHAR next
        Key(m.wParam);
        // Keys stop here and are not dispatched, so the window with the focus does not see them
        // while the menu is open.
        continue;
      }
      if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
        Char(m.wParam);
        continue;
      }
      if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) continue;
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) {
        Mouse(m);
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    while (!FLevels.empty())
      CloseLevel();
    // The popups are closed by now, so the press arrives as if no menu had been there. Its window
    // may have gone in the meantime, hence the test.
    if (FHasReplay && FReplay.hwnd && IsWindow(FReplay.hwnd))
      PostMessageA(FReplay.hwnd, FReplay.message, FReplay.wParam, FReplay.lParam);
  }

  // Null if the menu was left without a choice. The caller clicks the item or looks up its
  // command; the loop itself does not run it.
  TMenuItem* FChosen = nullptr;
  int FExit = 0;

private:
  HWND FOwner;
  HWND FNotify;
  std::vector<std::unique_ptr<Level>> FLevels;
  bool FDone = false;
  MSG FReplay{};
  bool FHasReplay = false;
};

TMenuItem* TrackMenuEx(TMenuItem* item, HWND owner, int x, int y, bool keyboard, int& exitDir,
                       HWND notify, TPopupAlignment align = TPopupAlignment::paLeft) {
  if (!notify) notify = owner;
  MenuLoop loop(owner, notify);
  exitDir = 0;
  // Sent before the first popup opens and matched by WM_EXITMENULOOP below, even when the menu has
  // nothing to show.
  if (notify) SendMessageW(notify, WM_ENTERMENULOOP, TRUE, 0);
  if (loop.OpenLevel(item, x, y, keyboard, align)) {
    HWND capture = GetCapture();
    // A window that held the capture, such as one in the middle of a press, gives it up before the
    // loop takes the pointer.
    if (capture) ReleaseCapture();
    loop.Run();
  }
  // The window may have been destroyed while the loop dispatched messages, so it is tested before
  // the closing messages. Flags of 0xFFFF with no menu mean that the menu has closed.
  if (notify && IsWindow(notify)) {
    SendMessageW(notify, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    SendMessageW(notify, WM_EXITMENULOOP, TRUE, 0);
  }
  exitDir = loop.FChosen ? 0 : loop.FExit;
  return loop.FChosen;
}

} // namespace

TMenuItem* TrackMenu(TMenuItem* item, HWND owner, int x, int y, bool keyboard, HWND notify,
                     TPopupAlignment align) {
  int dir = 0;
  return TrackMenuEx(item, owner, x, y, keyboard, dir, notify, align);
}

namespace {

// Copies the entries of a menu handle (with foreignOnly: those of no item) into item's
// children (their wide texts exactly, in place of the ANSI captions); ids gets each item's
// command in the handle.
void CopyHandleEntries(HMENU menu, TMenuItem* item, std::map<const TMenuItem*, UINT>& ids,
                       bool foreignOnly) {
  // The texts are collected first and written at the end, because adding a child or setting its
  // caption marks the menu dirty, and the next build would put the ANSI text back.
  std::vector<std::pair<TMenuItem*, std::u16string>> texts;
  for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    if (foreignOnly && info.dwItemData) continue;
    auto* child = new TMenuItem(nullptr);
    // The parent takes over the child, which has no owner and is therefore freed with it.
    item->Add(child);
    ids[child] = info.wID;
    if (info.fType & MFT_SEPARATOR) {
      child->SetCaption(cLineCaption);
      continue;
    }
    const int length = GetMenuStringW(menu, static_cast<UINT>(i), nullptr, 0, MF_BYPOSITION);
    std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
    text.resize(static_cast<size_t>(
        GetMenuStringW(menu, static_cast<UINT>(i), text.data(), length + 1, MF_BYPOSITION)));
    child->SetCaption(WideToAnsi(text));
    child->SetEnabled(!(info.fState & MFS_GRAYED));
    child->SetChecked(info.fState & MFS_CHECKED);
    child->RadioItem = info.fType & MFT_RADIOCHECK;
    child->Default = info.fState & MFS_DEFAULT;
    // Below a copied entry everything is copied, whether or not its entries carry item data, so
    // the flag is false here.
    if (info.hSubMenu) CopyHandleEntries(info.hSubMenu, child, ids, false);
    texts.emplace_back(child, std::move(text));
  }
  // The entries are built now; the exact texts take the place of the ANSI ones in them.
  HMENU built = item->GetHandle();
  for (auto& [child, text] : texts) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    SetMenuItemInfoW(built, child->GetCommand(), FALSE, &info);
  }
}

// The window system's popup menus of handles run in the framework's menu loop.
UINT TrackHandleMenu(HMENU menu, UINT flags, int x, int y, HWND owner) {
  TPopupMenu shown(nullptr);
  std::map<const TMenuItem*, UINT> ids;
  CopyHandleEntries(menu, shown.GetItems(), ids, false);
  const TPopupAlignment align = (flags & TPM_RIGHTALIGN)    ? TPopupAlignment::paRight
                                : (flags & TPM_CENTERALIGN) ? TPopupAlignment::paCenter
                                                            : TPopupAlignment::paLeft;
  TMenuItem* chosen = TrackMenu(shown.GetItems(), owner, x, y, false, owner, align);
  return chosen ? ids[chosen] : 0;
}

// The initializer registers the tracker while the program starts; the constant's value has no
// other use.
const bool gHandleMenusTracked = (SetPopupMenuTracker(TrackHandleMenu), true);

} // namespace

// ---------------------------------------------------------------------------
// TMenuBar

TMenuBar::TMenuBar(TComponent* owner, TMainMenu* menu) : TCustomControl(owner), FMenu(menu) {
  FAlign = TAlign::alTop;
  FHeight = GetSystemMetrics(SM_CYMENU);
  FColor = clMenu;
  FBrush.SetColor(FColor);
  ControlStyle &= static_cast<TControlStyle>(~csClickEvents);
}

void TMenuBar::SetMenu(TMainMenu* menu) {
  FMenu = menu;
  Invalidate();
}

// Gives one rectangle for each merged item, hidden ones included, so that an index means the same
// in the rectangles and in the items. Widths of 40 and 50 give 0 to 40 and 40 to 90. Right-to-left
// in a bar 300 wide, they give 260 to 300 and 210 to 260.
void TMenuBar::Measure(std::vector<RECT>& rects) {
  rects.clear();
  if (!FMenu) return;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  TMenuItem* root = FMenu->GetItems();
  // Right-to-left entries stand in a row from the right edge; a maximized document
  // window's icon comes first.
  const bool rtl = ChildrenReadRightToLeft(root);
  int x = rtl ? GetClientWidth() : (MaximizedMDIChild() ? FHeight : 0);
  for (TMenuItem* it : root->GetMergedItems()) {
    if (!it->GetVisible()) {
      // An empty rectangle keeps the hidden item's place in the list; with left equal to right,
      // ItemAtX cannot hit it.
      rects.push_back(RECT{x, 0, x, 0});
      continue;
    }
    int w = TextWidthW(dc, StripMarks(it->GetShownText())) + 14;
    rects.push_back(rtl ? RECT{x - w, 0, x, FHeight} : RECT{x, 0, x + w, FHeight});
    x += rtl ? -w : w;
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
}

int32_t TMenuBar::ItemAtX(int x) {
  std::vector<RECT> rects;
  Measure(rects);
  for (size_t i = 0; i < rects.size(); ++i)
    if (x >= rects[i].left && x < rects[i].right) return static_cast<int32_t>(i);
  return -1;
}

void TMenuBar::Paint() {
  HDC dc = GetCanvas()->GetHandle();
  RECT cr = GetClientRect();
  FillRect(dc, &cr, GetSysColorBrush(COLOR_MENU));
  if (!FMenu) return;
  std::vector<RECT> rects;
  Measure(rects);
  HGDIOBJ old = SelectObject(dc, MenuFont());
  SetBkMode(dc, TRANSPARENT);
  const std::vector<TMenuItem*> items = FMenu->GetItems()->GetMergedItems();
  for (size_t i = 0; i < rects.size(); ++i) {
    TMenuItem* it = items[i];
    if (!it->GetVisible()) continue;
    // FOpen is set while OpenItem runs the item's popup, and is what makes the bar show it
    // highlighted.
    bool open = static_cast<int32_t>(i) == FOpen;
    if (open) FillRect(dc, &rects[i], GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, !it->GetEnabled() ? GetSysColor(COLOR_GRAYTEXT)
                     : open            ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                       : GetSysColor(COLOR_MENUTEXT));
    std::u16string cap = it->GetShownText();
    RECT r = rects[i];
    DrawTextW(dc, cap.c_str(), static_cast<int>(cap.size()), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  SelectObject(dc, old);
  // Drawn after the items, so the maximized window's buttons lie on top where the two meet.
  if (HWND child = MaximizedMDIChild()) PaintMDIButtons(dc, child);
}

// Opens the item's popup and goes on to its neighbour for as long as the arrow keys leave a popup
// sideways. The command chosen is run at the end, after the bar is back in its normal state.
void TMenuBar::OpenItem(int32_t index, bool keyboard) {
  if (!FMenu) return;
  const std::vector<TMenuItem*> items = FMenu->GetItems()->GetMergedItems();
  const auto n = static_cast<int32_t>(items.size());
  if (n == 0) return;
  TMenuItem* chosen = nullptr;
  // The count bounds the loop, which would otherwise not end when all items are hidden.
  for (int guard = 0; guard <= n * 4; ++guard) {
    // Brings the index back into range at both ends: with five items, 5 becomes 0 and -1 becomes
    // 4.
    index = ((index % n) + n) % n;
    TMenuItem* it = items[static_cast<size_t>(index)];
    if (!it->GetVisible()) {
      ++index;
      continue;
    }
    std::vector<RECT> rects;
    Measure(rects);
    FOpen = index;
    Repaint();
    if (it->GetCount() == 0) {
      // A top-level item without children is a command of its own.
      if (!keyboard) chosen = it;
      break;
    }
    // A right-to-left menu opens with its right edge under the item's right edge.
    const bool rtl = EntryReadsRightToLeft(it);
    const RECT& at = rects[static_cast<size_t>(index)];
    POINT p = ClientToScreen(POINT{rtl ? at.right : at.left, FHeight});
    int dir = 0;
    TCustomForm* form = GetParentForm(this);
    chosen = TrackMenuEx(it, GetHandle(), p.x, p.y, keyboard, dir,
                         form && form->HandleAllocated() ? form->GetHandle() : nullptr,
                         rtl ? TPopupAlignment::paRight : TPopupAlignment::paLeft);
    // Zero means that an item was chosen or the menu was left for good. Otherwise the next popup
    // opens with its first item selected, since the keyboard brought it there.
    if (dir == 0) break;
    index += dir;
    keyboard = true;
  }
  FOpen = -1;
  Repaint();
  if (chosen) chosen->Click();
}

// Answers whether the key belonged to a top-level item, so the caller knows if it has been used.
// Hidden and disabled items do not answer, and their letter may serve a later item.
bool TMenuBar::OpenByHotkey(WPARAM key) {
  if (!FMenu) return false;
  const std::vector<TMenuItem*> items = FMenu->GetItems()->GetMergedItems();
  for (size_t i = 0; i < items.size(); ++i) {
    TMenuItem* it = items[i];
    if (it->GetVisible() && it->GetEnabled() && IsShownAccel(key, it->GetShownText())) {
      OpenItem(static_cast<int32_t>(i), true);
      return true;
    }
  }
  return false;
}

void TMenuBar::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != TMouseButton::mbLeft) return;
  // The popup loop needs the pointer for itself, so a capture the bar took for this press ends
  // here.
  if (GetCapture() == FHandle) ReleaseCapture();
  if (HWND child = MaximizedMDIChild(); child && MDIButtonDown(child, x)) return;
  int32_t i = ItemAtX(x);
  // A bar without a menu does not get this far: Measure gives no rectangles then, and ItemAtX
  // answers -1.
  if (i >= 0 && FMenu->GetItems()->GetMergedItems()[static_cast<size_t>(i)]->GetEnabled())
    OpenItem(i, false);
}

// ---------------------------------------------------------------------------
// Owner-drawn items

void TMenuItem::DoDrawText(TCanvas* canvas, const std::u16string& text, RECT& rect, bool,
                           UINT flags) {
  HDC dc = canvas->GetHandle();
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, flags);
}

// The first handler that is set draws the item alone: OnAdvancedDrawItem before OnDrawItem, which
// learns only whether the item is selected. Without either, the item looks like one of a plain
// menu, with its text passing through DoDrawText.
void TMenuItem::AdvancedDrawItem(TCanvas* canvas, const RECT& rect, TOwnerDrawState state, bool) {
  bool selected = state & odSelected;
  if (OnAdvancedDrawItem) {
    OnAdvancedDrawItem(this, canvas, rect, state);
    return;
  }
  if (OnDrawItem) {
    OnDrawItem(this, canvas, rect, selected);
    return;
  }
  canvas->RequiredState(csHandleValid | csFontValid);
  DrawMenuItemFace(canvas->GetHandle(), this, rect, selected,
                   [&](const std::u16string& text, RECT& r, UINT flags) {
                     DoDrawText(canvas, text, r, selected, flags);
                   });
}

// Works out the default size and lets OnMeasureItem change it last. The width passed in is
// replaced, and OpenLevel takes the largest; the height passed in is the least the default gives.
void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  canvas->RequiredState(csHandleValid | csFontValid);
  HDC dc = canvas->GetHandle();
  std::u16string shown = GetShownText();
  size_t tab = shown.find(u'\t');
  SIZE cap{0, 0}, sc{0, 0};
  std::u16string caption = shown.substr(0, tab);
  GetTextExtentPoint32W(dc, caption.data(), static_cast<int>(caption.size()), &cap);
  if (tab != std::u16string::npos)
    GetTextExtentPoint32W(dc, shown.data() + tab + 1, static_cast<int>(shown.size() - tab - 1),
                          &sc);
  TMenu* menu = GetMenu();
  width = MenuGlyphColumnWidth(menu) + cap.cx + (sc.cx ? sc.cx + 24 : 0) + kArrowWidth + 4;
  // From a height of 20, text 13 high needs 19 and leaves it at 20, while images 32 high raise it
  // to 36.
  height = std::max(height, static_cast<int>(cap.cy) + 6);
  if (menu && menu->GetImages()) height = std::max(height, menu->GetImages()->GetHeight() + 4);
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}
